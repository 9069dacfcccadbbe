// tessavo-receiver --headless against tessavo-sandbox with one reporter on air and hearing the
// cue, while the sound server is killed and started again: one alert, and the reporter is
// heard on the sound device and hears the cue (at the window's 44 kHz) again without anyone
// doing anything.
#include "tests/support/PulseAudioFixture.h"
#include "tests/support/ReceiverProgram.h"
#include "tests/support/sandbox/SandboxFixture.h"
#include "tests/support/sandbox/SandboxWebApiFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int WAIT_MS = 60000;
// The session's attempts come at most this far apart, and a new stream starts within a moment.
constexpr int BACK_WITHIN_MS = 10000;
constexpr int RATE = 44100;

// The pitch of a tone, from its rising zero crossings.
double pitchOf(const std::vector<qint16>& samples)
{
    int crossings = 0;
    qsizetype first = -1;
    qsizetype last = -1;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0)
                first = qsizetype(i);
            last = qsizetype(i);
            ++crossings;
        }
    }
    return crossings < 2 ? 0 : double(crossings - 1) * RATE / double(last - first);
}

} // namespace

class TestHeadlessSoundServer : public QObject
{
    Q_OBJECT

private:
    PulseAudioFixture pulse;
    SandboxFixture sandbox;
    QTemporaryDir folder;
    QProcess receiver;
    QStringList log;
    double pitch = 0;

    int count(const QString& pattern) const
    {
        return int(log.filter(QRegularExpression(pattern)).size());
    }
    QString tail() const { return log.mid(qMax(0, log.size() - 15)).join('\n'); }

    int cueLevel()
    {
        static const QRegularExpression level("cue level (-?\\d+)");
        const auto m = level.match(sandbox.command("reporter 1 status").join('\n'));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    // The rate of the cue the reporter hears; 0 while it hears none.
    int cueRate()
    {
        static const QRegularExpression rate("cue level -?\\d+, delay [0-9.]+ s, (\\d+) Hz");
        const auto m = rate.match(sandbox.command("reporter 1 status").join('\n'));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }

    // What the sound device plays, once it has played that long, as mono samples.
    std::vector<qint16> listen(qint64 ms)
    {
        QProcess parec;
        parec.start("parec", {"-d", PulseAudioFixture::SINK + ".monitor", "--raw", "--format=s16le",
                              "--channels=1", "--rate=44100"});
        if (!parec.waitForStarted())
            return {};
        const qint64 bytes = ms * RATE / 1000 * 2;
        const bool played =
            QTest::qWaitFor([&] { return parec.bytesAvailable() >= bytes; }, WAIT_MS);
        parec.terminate();
        parec.waitForFinished(5000);
        if (!played)
            return {};
        const QByteArray heard = parec.readAllStandardOutput();
        std::vector<qint16> samples(size_t(heard.size()) / 2);
        std::memcpy(samples.data(), heard.constData(), samples.size() * 2);
        return samples;
    }

    bool hearsTheReporter()
    {
        const double heard = pitchOf(listen(1000));
        if (std::abs(heard - pitch) < pitch * 0.03)
            return true;
        qWarning("heard %.1f Hz, the reporter sends %.1f Hz", heard, pitch);
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(pulse.start(440), qPrintable(pulse.error())); // the cue microphone hears a tone
        SandboxFixture::Options options;
        options.mode = SandboxFixture::Mode::ChildProcess;
        options.reporters = 1;
        QVERIFY2(sandbox.start(options), qPrintable(sandbox.errorString()));
        static const QRegularExpression reporterLine("^  reporter 1: .*, ([0-9.]+) Hz");
        for (const QString& line : sandbox.output()) {
            const auto m = reporterLine.match(line);
            if (m.hasMatch())
                pitch = m.captured(1).toDouble();
        }
        QVERIFY(pitch > 0);

        const QString program = receiverProgram();
        QVERIFY2(!program.isEmpty(), "the tessavo-receiver program was not found");
        QFile password(folder.filePath("password"));
        QVERIFY(password.open(QIODevice::WriteOnly));
        QVERIFY(password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        password.write(SandboxWebApiFixture::PRIMARY_PASSWORD.toUtf8() + '\n');
        password.close();
        QObject::connect(&receiver, &QProcess::readyReadStandardOutput, &receiver, [this] {
            while (receiver.canReadLine())
                log << QString::fromUtf8(receiver.readLine()).trimmed();
        });
        receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_LOGGING_RULES", "tessavo.*.debug=false");
        receiver.setProcessEnvironment(environment);
        receiver.start(program, {"--headless", "--config", sandbox.configFile(), "--profile",
                                 folder.filePath("receiver"), "--user",
                                 SandboxWebApiFixture::PRIMARY_USERNAME, "--password-file",
                                 password.fileName()});
        QVERIFY2(receiver.waitForStarted(), qPrintable(receiver.errorString()));
    }

    void audioOnAirAndTheCueComeBackAfterARestart()
    {
        QVERIFY2(
            QTest::qWaitFor([&] { return count("status: Connected & Streaming!") > 0; }, WAIT_MS),
            qPrintable(tail()));
        QVERIFY2(QTest::qWaitFor([&] { return cueLevel() > 0; }, WAIT_MS), qPrintable(tail()));
        // The cue goes out as from the window's home screen.
        QCOMPARE(cueRate(), 44100);
        QVERIFY(hearsTheReporter());

        pulse.kill();
        QVERIFY2(QTest::qWaitFor([&] { return count("audio: sound server lost") > 0; }, WAIT_MS),
                 qPrintable(tail()));
        QCOMPARE(count("alert: Audio device lost: "), 1);
        // The reporter stops hearing the cue while the server is away.
        QVERIFY2(QTest::qWaitFor([&] { return cueLevel() <= 0; }, WAIT_MS), qPrintable(tail()));

        QElapsedTimer sinceRestart;
        sinceRestart.start();
        QVERIFY2(pulse.restart(), qPrintable(pulse.error()));
        QVERIFY2(
            QTest::qWaitFor([&] { return count("audio: sound server back") > 0; }, BACK_WITHIN_MS),
            qPrintable(tail()));
        QVERIFY2(QTest::qWaitFor([&] { return cueLevel() > 0; }, BACK_WITHIN_MS),
                 qPrintable(tail()));
        const qint64 cueBackMs = sinceRestart.elapsed();
        QVERIFY(hearsTheReporter());
        qInfo("cue heard again %lld ms after the restart began", cueBackMs);

        // Both back, the one alert stands alone; the receiver never stopped streaming.
        QCOMPARE(count("alert: Audio device lost: "), 1);
        QCOMPARE(count("alert: "), 1);
        QCOMPARE(receiver.state(), QProcess::Running);
    }

    void cleanupTestCase()
    {
        receiver.terminate();
        receiver.waitForFinished(20000);
    }
};

QTEST_GUILESS_MAIN(TestHeadlessSoundServer)
#include "tst_headless_soundserver.moc"
