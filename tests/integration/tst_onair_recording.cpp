// tessavo-receiver --headless records the reporter on air against tessavo-sandbox; it is
// killed mid-file, and ffmpeg must decode what it left at the reporter's pitch and length.
#include "tests/support/PulseAudioFixture.h"
#include "tests/support/sandbox/SandboxFixture.h"
#include "tests/support/sandbox/SandboxWebApiFixture.h"

#include "receiver/NewsroomPreferences.h"
#include "receiver/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <vector>

namespace {

constexpr int WAIT_MS = 60000;
constexpr int RATE = 44100;
constexpr qint64 ON_AIR_MS = 4500;

QString receiverProgram()
{
    const QString given = qEnvironmentVariable("TESSAVO_RECEIVER_PROGRAM");
    if (!given.isEmpty())
        return given;
    QDir dir(QCoreApplication::applicationDirPath());
    for (int level = 0; level < 6; ++level) {
        const QString candidate = dir.filePath("apps/tessavo-receiver/tessavo-receiver");
        if (QFileInfo(candidate).isExecutable())
            return candidate;
        if (!dir.cdUp())
            break;
    }
    return {};
}

// Mono 16-bit samples at RATE as ffmpeg decodes the file; empty with the reason in error.
std::vector<qint16> decodeWithFfmpeg(const QString& path, QString* error)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", path, "-f", "s16le", "-ac", "1", "-ar",
                            QString::number(RATE), "-"});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
        *error = "ffmpeg: " + QString::fromUtf8(ffmpeg.readAllStandardError());
        return {};
    }
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    std::vector<qint16> samples(size_t(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Pitch by upward zero crossings over the middle of the samples.
double pitchOf(const std::vector<qint16>& samples)
{
    const size_t begin = samples.size() / 4;
    const size_t end = samples.size() * 3 / 4;
    int crossings = 0;
    for (size_t i = begin + 1; i < end; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0)
            ++crossings;
    }
    return end > begin ? crossings * double(RATE) / double(end - begin) : 0;
}

} // namespace

class TestOnAirRecording : public QObject
{
    Q_OBJECT

private:
    PulseAudioFixture pulse;

private slots:
    void initTestCase() { QVERIFY2(pulse.start(440), qPrintable(pulse.error())); }

    void aKilledReceiverLeavesAPlayableFile_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("flac") << NewsroomPreferences::FORMAT_FLAC;
        QTest::newRow("wav") << NewsroomPreferences::FORMAT_WAV;
    }

    void aKilledReceiverLeavesAPlayableFile()
    {
        QFETCH(QString, format);
        SandboxFixture sandbox;
        SandboxFixture::Options options;
        options.mode = SandboxFixture::Mode::ChildProcess;
        options.reporters = 1;
        QVERIFY2(sandbox.start(options), qPrintable(sandbox.errorString()));
        static const QRegularExpression reporterLine("^  reporter 1: .*, ([0-9.]+) Hz");
        double pitch = 0;
        for (const QString& line : sandbox.output()) {
            const auto m = reporterLine.match(line);
            if (m.hasMatch())
                pitch = m.captured(1).toDouble();
        }
        QVERIFY2(pitch > 0, qPrintable(sandbox.output().join('\n')));

        QTemporaryDir folder;
        const QString profile = folder.filePath("receiver");
        const QString recordings = folder.filePath("recordings");
        QVERIFY(QDir().mkpath(profile));
        Preferences::setProfileFolder(profile);
        NewsroomPreferences::setRecordingEnabled(true);
        NewsroomPreferences::setRecordingFolder(recordings);
        NewsroomPreferences::setRecordingFormat(format);
        Preferences::setProfileFolder(folder.filePath("unused")); // closes the store

        QFile password(folder.filePath("password"));
        QVERIFY(password.open(QIODevice::WriteOnly));
        QVERIFY(password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        password.write(SandboxWebApiFixture::PRIMARY_PASSWORD.toUtf8() + '\n');
        password.close();

        const QString program = receiverProgram();
        QVERIFY2(!program.isEmpty(), "the tessavo-receiver program was not found");
        QProcess receiver;
        receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        receiver.start(program, {"--headless", "--config", sandbox.configFile(), "--profile",
                                 profile, "--user", SandboxWebApiFixture::PRIMARY_USERNAME,
                                 "--password-file", password.fileName()});
        QVERIFY2(receiver.waitForStarted(), qPrintable(receiver.errorString()));

        // The file appears with the first audio on air.
        QString file;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QStringList files = QDir(recordings).entryList(QDir::Files);
                         if (!files.isEmpty())
                             file = QDir(recordings).filePath(files.first());
                         return !file.isEmpty();
                     },
                     WAIT_MS),
                 qPrintable(QString::fromUtf8(receiver.readAllStandardOutput())));
        QVERIFY2(file.endsWith('.' + format), qPrintable(file));
        QElapsedTimer onAir;
        onAir.start();
        QTest::qWait(int(ON_AIR_MS));
        const double heardSeconds = double(onAir.elapsed()) / 1000;
        receiver.kill(); // SIGKILL: nothing is finished or flushed on the way out
        QVERIFY(receiver.waitForFinished(10000));
        QCOMPARE(receiver.exitStatus(), QProcess::CrashExit);

        QString error;
        const std::vector<qint16> samples = decodeWithFfmpeg(file, &error);
        QVERIFY2(!samples.empty(), qPrintable(error));
        const double seconds = double(samples.size()) / RATE;
        // Everything up to the last second is there, and nothing that was not heard.
        QVERIFY2(
            seconds >= heardSeconds - 1.6 && seconds <= heardSeconds + 0.5,
            qPrintable(QString("%1 s recorded of %2 s on air").arg(seconds).arg(heardSeconds)));
        const double recordedPitch = pitchOf(samples);
        QVERIFY2(std::abs(recordedPitch - pitch) < pitch * 0.03,
                 qPrintable(QString("%1 Hz recorded, %2 Hz sent").arg(recordedPitch).arg(pitch)));
    }
};

QTEST_GUILESS_MAIN(TestOnAirRecording)
#include "tst_onair_recording.moc"
