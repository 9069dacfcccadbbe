// tessavo-receiver --headless against tessavo-sandbox with one reporter on air and hearing the
// cue, while the sound server is killed and started again: one alert, and the reporter is
// heard on the sound device and hears the cue (at the window's 44 kHz) again without anyone
// doing anything.
#include "tests/support/PulseAudioFixture.h"
#include "tests/support/sandbox/HeadlessProgram.h"
#include "tests/support/sandbox/SandboxFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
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
    HeadlessProgram receiver;
    double pitch = 0;

    int count(const QString& pattern) const { return receiver.count(pattern); }
    QString tail() const { return receiver.tail(); }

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

    bool hearsTheReporter()
    {
        const double heard = pitchOf(pulse.listen(1000));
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
        pitch = sandbox.reporterPitch(1);
        QVERIFY(pitch > 0);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_LOGGING_RULES", "tessavo.*.debug=false");
        receiver.process.setProcessEnvironment(environment);
        QVERIFY2(receiver.start(sandbox), qPrintable(receiver.errorString()));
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
        QCOMPARE(receiver.process.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestHeadlessSoundServer)
#include "tst_headless_soundserver.moc"
