// tessavo-receiver --headless records the reporter on air against tessavo-sandbox: killed
// mid-file, it leaves what ffmpeg decodes at the reporter's pitch and length; on a full disk it
// stops recording with one alert while the reporter goes on playing on the sound device.
#include "tests/support/PulseAudioFixture.h"
#include "tests/support/sandbox/HeadlessProgram.h"
#include "tests/support/sandbox/SandboxFixture.h"

#include "receiver/NewsroomPreferences.h"
#include "receiver/Preferences.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <cstring>
#include <sys/mount.h>
#include <vector>

namespace {

// A ceiling, not a delay: each wait that uses it ends as soon as its condition holds, so a larger
// value lengthens failing runs only.
constexpr int WAIT_MS = 60000;
constexpr int RATE = 44100;
// At RATE this is 4500 * 44100 / 1000 = 198450 samples, the least that listen() has to bring back.
constexpr qint64 ON_AIR_MS = 4500;

// Mono 16-bit samples at RATE as ffmpeg decodes the file; empty with the reason in error.
std::vector<qint16> decodeWithFfmpeg(const QString& path, QString* error)
{
    QProcess ffmpeg;
    // Mono at RATE whatever the recording holds, so the number of samples divided by RATE is its
    // length in seconds. The lone "-" sends the samples to standard output, and "-v error" keeps
    // standard error down to the reason for a failure.
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", path, "-f", "s16le", "-ac", "1", "-ar",
                            QString::number(RATE), "-"});
    // Also false when ffmpeg could not be started at all; the reason after "ffmpeg: " is then
    // empty.
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
        *error = "ffmpeg: " + QString::fromUtf8(ffmpeg.readAllStandardError());
        return {};
    }
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    // The division drops an odd last byte, which is why the copy below is sized by the samples and
    // not by the bytes.
    std::vector<qint16> samples(size_t(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Pitch by upward zero crossings over the middle of the samples.
double pitchOf(const std::vector<qint16>& samples)
{
    // The outer quarters are left out so that a start or a cut at the end does not count. For 4.5
    // s of a 440 Hz tone the span is 99225 samples with about 990 crossings, and 990 * 44100 /
    // 99225 = 440.
    const size_t begin = samples.size() / 4;
    const size_t end = samples.size() * 3 / 4;
    int crossings = 0;
    for (size_t i = begin + 1; i < end; ++i) {
        // A zero sample counts as positive, so the run -1, 0, 1 is one crossing and not two.
        if (samples[i - 1] < 0 && samples[i] >= 0)
            ++crossings;
    }
    // With no samples begin equals end, and 0 is returned instead of a division by zero.
    return end > begin ? crossings * double(RATE) / double(end - begin) : 0;
}

} // namespace

class TestOnAirRecording : public QObject
{
    Q_OBJECT

private:
    PulseAudioFixture pulse;

    // A sandbox with one reporter and a receiver recording format into recordings.
    struct Run
    {
        SandboxFixture sandbox;
        HeadlessProgram program;
        QProcess& receiver = program.process;
        const QStringList& log = program.lines;
        double pitch = 0;
        QString profile() const { return program.profileFolder(); }
        QString recordings() const { return program.filePath("recordings"); }
    };

    bool start(Run& run, const QString& format, QString* error)
    {
        SandboxFixture::Options options;
        options.mode = SandboxFixture::Mode::ChildProcess;
        options.reporters = 1;
        if (!run.sandbox.start(options)) {
            *error = run.sandbox.errorString();
            return false;
        }
        run.pitch = run.sandbox.reporterPitch(1);
        if (run.pitch <= 0) {
            *error = "the sandbox named no pitch";
            return false;
        }
        QDir().mkpath(run.profile());
        QDir().mkpath(run.recordings());
        Preferences::setProfileFolder(run.profile());
        NewsroomPreferences::setRecordingEnabled(true);
        NewsroomPreferences::setRecordingFolder(run.recordings());
        NewsroomPreferences::setRecordingFormat(format);
        Preferences::setProfileFolder(run.program.filePath("unused")); // closes the store
        if (!run.program.start(run.sandbox)) {
            *error = run.program.errorString();
            return false;
        }
        return true;
    }

private slots:
    void initTestCase() { QVERIFY2(pulse.start(440), qPrintable(pulse.error())); }

    // Killed, the receiver leaves what reached the disk; ended, it completes the file first.
    void aKilledReceiverLeavesAPlayableFile_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("killed");
        QTest::newRow("flac") << NewsroomPreferences::FORMAT_FLAC << true;
        QTest::newRow("wav") << NewsroomPreferences::FORMAT_WAV << true;
        QTest::newRow("flac, ended") << NewsroomPreferences::FORMAT_FLAC << false;
    }

    void aKilledReceiverLeavesAPlayableFile()
    {
        QFETCH(QString, format);
        QFETCH(bool, killed);
        Run run;
        QString error;
        QVERIFY2(start(run, format, &error), qPrintable(error));
        const QString recordings = run.recordings();
        QProcess& receiver = run.receiver;
        const double pitch = run.pitch;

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
                 qPrintable(run.log.join('\n')));
        QVERIFY2(file.endsWith('.' + format), qPrintable(file));
        QElapsedTimer onAir;
        onAir.start();
        // On air until the sound device has played that stretch.
        QVERIFY(pulse.listen(ON_AIR_MS).size() >= size_t(ON_AIR_MS * RATE / 1000));
        const double heardSeconds = double(onAir.elapsed()) / 1000;
        if (!killed) {
            // The exit sequence: the program ends once the file is complete.
            receiver.terminate();
            QVERIFY(receiver.waitForFinished(30000));
            QCOMPARE(receiver.exitStatus(), QProcess::NormalExit);
            QCOMPARE(receiver.exitCode(), 0);
            QProcess probe;
            probe.start("ffprobe", {"-v", "error", "-show_entries", "format_tags", "-of",
                                    "default=noprint_wrappers=1", file});
            QVERIFY(probe.waitForFinished(30000));
            const QString tags = QString::fromUtf8(probe.readAllStandardOutput());
            QVERIFY2(tags.contains("TAG:LOUDNESS_LUFS="), qPrintable(tags));
        } else {
            receiver.kill(); // SIGKILL: nothing is finished or flushed on the way out
            QVERIFY(receiver.waitForFinished(10000));
            QCOMPARE(receiver.exitStatus(), QProcess::CrashExit);
        }

        const std::vector<qint16> samples = decodeWithFfmpeg(file, &error);
        QVERIFY2(!samples.empty(), qPrintable(error));
        const double seconds = double(samples.size()) / RATE;
        // Killed: everything up to the last second is there, and nothing that was not heard.
        // Ended: everything heard, and what the exit sequence still played.
        QVERIFY2(
            seconds >= heardSeconds - (killed ? 1.6 : 0.5) &&
                (!killed || seconds <= heardSeconds + 0.5),
            qPrintable(QString("%1 s recorded of %2 s on air").arg(seconds).arg(heardSeconds)));
        const double recordedPitch = pitchOf(samples);
        QVERIFY2(std::abs(recordedPitch - pitch) < pitch * 0.03,
                 qPrintable(QString("%1 Hz recorded, %2 Hz sent").arg(recordedPitch).arg(pitch)));
    }

    // Killed on air, the receiver leaves its open as-run entry beside the log; the next start
    // writes it as ended "unknown", with the file that was being recorded, and the day's log
    // prints it.
    void aKilledReceiverLeavesItsOpenEntryAsUnknown()
    {
        Run run;
        QString error;
        QVERIFY2(start(run, NewsroomPreferences::FORMAT_FLAC, &error), qPrintable(error));
        const QString asRun = run.profile() + "/as-run";
        const QString openEntry = asRun + "/open-entry.json";
        const auto openEntryText = [&] {
            QFile file(openEntry);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        QVERIFY2(QTest::qWaitFor([&] { return openEntryText().contains(".flac"); }, WAIT_MS),
                 qPrintable(run.log.join('\n')));
        run.receiver.kill();
        QVERIFY(run.receiver.waitForFinished(10000));
        QVERIFY(QFile::exists(openEntry));

        const QString dayFile = asRun + '/' + QDate::currentDate().toString(Qt::ISODate) + ".jsonl";
        const auto dayText = [&] {
            QFile file(dayFile);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        QVERIFY(!dayText().contains("\"kind\":\"on-air\""));
        run.receiver.start(run.receiver.program(), run.receiver.arguments());
        QVERIFY(run.receiver.waitForStarted());
        QVERIFY2(
            QTest::qWaitFor([&] { return dayText().contains("\"ended\":\"unknown\""); }, WAIT_MS),
            qPrintable(dayText()));
        // On air again, then ended by the exit sequence.
        QVERIFY(QTest::qWaitFor([&] { return openEntryText().contains(".flac"); }, WAIT_MS));
        run.receiver.terminate();
        QVERIFY(run.receiver.waitForFinished(20000));

        QProcess print;
        print.start(run.receiver.program(), {"--profile", run.profile(), "--as-run-log",
                                             QDate::currentDate().toString(Qt::ISODate)});
        QVERIFY(print.waitForFinished(20000));
        QCOMPARE(print.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(print.readAllStandardOutput()).split("\r\n", Qt::SkipEmptyParts);
        QVERIFY(lines.first().startsWith("kind,user_id,user_name,slot,start_local"));
        // The killed entry, and the one the second run ended when it was stopped.
        const QStringList unknown = lines.filter(",unknown,");
        QCOMPARE(unknown.size(), 1);
        QVERIFY2(unknown.first().startsWith("on-air,") && unknown.first().endsWith(".flac"),
                 qPrintable(unknown.first()));
        QCOMPARE(lines.filter(QRegularExpression("^on-air,.*,exit,")).size(), 1);
    }

    void aFullDiskStopsRecordingButNotTheAudio()
    {
        Run run;
        QVERIFY(QDir().mkpath(run.recordings()));
        if (::mount("tmpfs", QFile::encodeName(run.recordings()).constData(), "tmpfs", 0,
                    "size=48k") != 0)
            QSKIP("mounting a small tmpfs needs the right to mount");
        struct Unmount
        {
            QString at;
            ~Unmount() { ::umount2(QFile::encodeName(at).constData(), MNT_DETACH); }
        } unmount{run.recordings()};
        QString error;
        QVERIFY2(start(run, NewsroomPreferences::FORMAT_WAV, &error), qPrintable(error));

        const auto alerts = [&run] {
            return run.log.filter(QRegularExpression("^.*alert: Recording stopped")).size();
        };
        QVERIFY2(QTest::qWaitFor([&] { return alerts() > 0; }, WAIT_MS),
                 qPrintable(run.log.join('\n')));
        // The reporter still plays, at their pitch, and no second alert comes.
        // Three seconds played on the device are the later marker for the alert.
        const std::vector<qint16> heard = pulse.listen(3000);
        QVERIFY2(heard.size() > RATE * 2, qPrintable(QString::number(heard.size())));
        const double heardPitch = pitchOf(heard);
        QVERIFY2(std::abs(heardPitch - run.pitch) < run.pitch * 0.03,
                 qPrintable(QString("%1 Hz heard, %2 Hz sent").arg(heardPitch).arg(run.pitch)));
        QCOMPARE(alerts(), 1);
        QCOMPARE(run.receiver.state(), QProcess::Running);
        run.receiver.terminate();
        QVERIFY(run.receiver.waitForFinished(20000));
    }
};

QTEST_GUILESS_MAIN(TestOnAirRecording)
#include "tst_onair_recording.moc"
