/*
 * Two tests share one server fixture, started once in initTestCase(), and each brings the server
 * back before it ends. The first steps a FakeClock, so the session's retry pauses can be checked
 * to the millisecond. The second runs in real time: it feeds a generated tone to the playback and
 * counts microphone tags before and after the outage. It then records the sink with a separate
 * process and measures the pitch, so recovery is proved by sound as well as by state.
 */
#include "AudioTestSupport.h"

#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioPlayback.h"
#include "platform/audio/MicrophoneList.h"
#include "platform/audio/PulseContext.h"
#include "platform/time/SystemClock.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PulseAudioFixture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace audiotest;

// A private PulseAudio server killed mid-run and started again at the same address: the
// session with it, the playback and the capture come back by themselves.
class TestSoundServerRestart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sessionTriesAgainOnTheClock();
    void playbackAndCaptureComeBack();

private:
    static QByteArray pcmMessage(int ms, int hz, qint64 firstFrame);
    QProcess* recordSink();

    PulseAudioFixture _pulse;
};

// Builds one header byte followed by 16-bit little-endian samples, one per frame. The phase comes
// from the absolute frame number, so consecutive messages join without a jump as long as the
// caller passes a running count. 20 ms gives 22050 * 20 / 1000 = 441 frames, a body of 883 bytes.
QByteArray TestSoundServerRestart::pcmMessage(int ms, int hz, qint64 firstFrame)
{
    QByteArray body(
        1, static_cast<char>(
               FlvAudioHeader::make(FlvAudioHeader::PcmLittleEndian, 22050, true, false).byte()));
    const int frames = 22050 * ms / 1000;
    for (qint64 i = firstFrame; i < firstFrame + frames; ++i) {
        const auto sample = static_cast<qint16>(12000 * std::sin(2 * M_PI * hz * i / 22050.0));
        body.append(static_cast<char>(sample & 0xff));
        body.append(static_cast<char>((sample >> 8) & 0xff));
    }
    return body;
}

// PULSE_SERVER points the recorder at the fixture's server instead of the user's own. The process
// belongs to the test object; the caller checks that it started and ends it.
QProcess* TestSoundServerRestart::recordSink()
{
    auto* recorder = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), _pulse.serverAddress());
    recorder->setProcessEnvironment(environment);
    recorder->start(QStringLiteral("parec"),
                    {QStringLiteral("-d"), PulseAudioFixture::SINK + QStringLiteral(".monitor"),
                     QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                     QStringLiteral("--channels=1"), QStringLiteral("--rate=44100"),
                     QStringLiteral("--latency-msec=20")});
    return recorder;
}

void TestSoundServerRestart::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so they can rely on a running server.
    QVERIFY2(_pulse.start(440), qPrintable(_pulse.error()));
}

void TestSoundServerRestart::sessionTriesAgainOnTheClock()
{
    // The connection's sockets go quietly with it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSocketNotifier")));
    FakeClock clock;
    const std::shared_ptr<PulseContext> session = PulseContext::shared(clock);
    // A second request with the same clock must give the same session while the first is held.
    QCOMPARE(PulseContext::shared(clock), session);
    QTRY_VERIFY_WITH_TIMEOUT(session->isReady(), 10000);
    QSignalSpy lost(session.get(), &PulseContext::lost);
    QSignalSpy ready(session.get(), &PulseContext::ready);

    _pulse.kill();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
    QVERIFY(session->isLost());
    QCOMPARE(session->retryDelayMs(), PulseContext::RETRY_FIRST_MS);

    // While the server is away each attempt fails and the pause doubles, up to its bound;
    // the loss is told once.
    for (qint64 pause : {250, 500, 1000, 2000, 4000, 4000}) {
        QCOMPARE(session->retryDelayMs(), pause);
        // Read before the clock moves, so that the step is shown to cause exactly one new attempt.
        const int attempts = session->attempts();
        clock.advance(pause);
        QCOMPARE(session->attempts(), attempts + 1);
        // The outcome of an attempt comes through the event loop. A positive delay shows that the
        // next pause is set, which the next round compares at once.
        QTRY_VERIFY_WITH_TIMEOUT(session->retryDelayMs() > 0, 10000);
    }
    QCOMPARE(session->retryDelayMs(), PulseContext::RETRY_MAX_MS);

    // Back, the server is found at the next attempt, and not before it.
    QVERIFY2(_pulse.restart(), qPrintable(_pulse.error()));
    // The fake clock has not moved since the restart, so no attempt is due although the server is
    // up.
    QVERIFY(!session->isReady());
    QCOMPARE(ready.count(), 0);
    clock.advance(PulseContext::RETRY_MAX_MS);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 10000);
    QVERIFY(session->isReady());
    QVERIFY(!session->isLost());
    QCOMPARE(lost.count(), 1);
    QCOMPARE(session->retryDelayMs(), 0);
}

void TestSoundServerRestart::playbackAndCaptureComeBack()
{
    SystemClock clock;
    // A tone arrives as a live stream would, 20 ms at a time.
    AudioPlayback playback(clock, [&clock] { return std::make_unique<AudioOutput>(clock); });
    const qint64 start = clock.monotonicMs();
    qint64 sent = 0;
    QTimer feed;
    feed.setInterval(20);
    connect(&feed, &QTimer::timeout, this, [&] {
        // The loop makes up for late timer ticks. At 45 ms with nothing sent, messages for 0, 20
        // and 40 ms go out, and the one for 60 ms waits.
        while (sent * 1000 / 22050 <= clock.monotonicMs() - start) {
            playback.pushAudio(quint32(sent * 1000 / 22050), pcmMessage(20, 880, sent));
            sent += 22050 * 20 / 1000;
        }
    });
    feed.start();
    QTRY_VERIFY_WITH_TIMEOUT(playback.output() != nullptr, 10000);
    // This pointer is kept through the outage, so the later checks require the same output object
    // to open again.
    const auto* output = dynamic_cast<const AudioOutput*>(playback.output());
    QVERIFY(output);
    QTRY_VERIFY_WITH_TIMEOUT(output->isOpen(), 10000);

    // The cue's microphone hears the server's tone source.
    MicrophoneList microphones(clock);
    Microphone* microphone = microphones.microphone(0);
    QVERIFY(microphone);
    int tags = 0;
    connect(microphone, &IMicrophone::audioTag, this, [&tags] { ++tags; });
    microphone->setSilenceLevel(0);
    microphone->addTagConsumer();
    QTRY_VERIFY_WITH_TIMEOUT(tags > 0, 10000);

    _pulse.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!output->isOpen(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(playback.activityLevel(), 0.0, 10000);
    QVERIFY(microphone->isAvailable());

    QVERIFY2(_pulse.restart(), qPrintable(_pulse.error()));
    // Within the first pauses of the session's attempts.
    QTRY_VERIFY_WITH_TIMEOUT(output->isOpen(), 5000);
    // Counted from after the output is back; more than ten new tags are asked for, so a single
    // straggler is not enough.
    const int tagsBack = tags;
    QTRY_VERIFY_WITH_TIMEOUT(tags > tagsBack + 10, 5000);
    QVERIFY(microphone->isCapturing());

    // And the tone is heard on the sink again.
    QProcess* recorder = recordSink();
    QVERIFY2(recorder->waitForStarted(), "parec is needed (scripts/install-deps)");
    // One second of 16-bit mono at 44100 Hz.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->bytesAvailable() >= 44100 * 2, 10000);
    const QByteArray bytes = recorder->readAll();
    recorder->terminate();
    recorder->waitForFinished(5000);
    const std::vector<qint16> heard = longestUnbroken(samplesOf(bytes));
    QVERIFY2(heard.size() > 44100 / 2, qPrintable(QString::number(heard.size())));
    // The tolerance is 1% of 880 Hz.
    QVERIFY2(std::abs(pitchOf(heard, 44100) - 880) < 8.8,
             qPrintable(QString::number(pitchOf(heard, 44100))));
    microphone->removeTagConsumer();
}

QTEST_GUILESS_MAIN(TestSoundServerRestart)
#include "tst_soundserverrestart.moc"
