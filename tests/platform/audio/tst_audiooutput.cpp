#include "AudioTestSupport.h"

#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioPlayback.h"
#include "platform/time/SystemClock.h"
#include "tests/support/PulseAudioFixture.h"

#include <QMediaDevices>
#include <QTest>

using namespace audiotest;

// Playback on a real device: the null sink of a private PulseAudio server, whose monitor is
// recorded to hear what was played.
class TestAudioOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensTheSystemsDefaultOutput();
    void playsOnTheDevice();

private:
    static QByteArray pcmMessage(int ms, int hz);

    PulseAudioFixture _pulse;
};

QByteArray TestAudioOutput::pcmMessage(int ms, int hz)
{
    QByteArray body(
        1, static_cast<char>(
               FlvAudioHeader::make(FlvAudioHeader::PcmLittleEndian, 22050, true, false).byte()));
    const int frames = 22050 * ms / 1000;
    for (int i = 0; i < frames; ++i) {
        const auto sample = static_cast<qint16>(12000 * std::sin(2 * M_PI * hz * i / 22050.0));
        body.append(static_cast<char>(sample & 0xff));
        body.append(static_cast<char>((sample >> 8) & 0xff));
    }
    return body;
}

void TestAudioOutput::initTestCase()
{
    QVERIFY2(_pulse.start(), qPrintable(_pulse.error()));
}

void TestAudioOutput::opensTheSystemsDefaultOutput()
{
    AudioOutput output;
    QCOMPARE(output.device().id(), PulseAudioFixture::SINK.toUtf8());
    QCOMPARE(output.sampleRate(), 44100);
    QCOMPARE(output.channelCount(), 2);
    QVERIFY2(output.start(), qPrintable(output.error()));
    QVERIFY(output.framesWanted() > 0);
    output.stop();
    QCOMPARE(output.framesWanted(), 0);
}

void TestAudioOutput::playsOnTheDevice()
{
    // What the sink plays is recorded from its monitor while a second of tone plays.
    QProcess recorder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), _pulse.serverAddress());
    recorder.setProcessEnvironment(environment);
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), PulseAudioFixture::SINK + QStringLiteral(".monitor"),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--channels=1"), QStringLiteral("--rate=44100"),
                    QStringLiteral("--latency-msec=20")});
    QVERIFY2(recorder.waitForStarted(), "parec is needed (scripts/install-deps)");
    QTest::qWait(300);

    SystemClock clock;
    AudioPlayback playback(clock, [] { return std::make_unique<AudioOutput>(); });
    playback.setReliable(true);
    playback.pushAudio(0, pcmMessage(1000, 880));
    QVERIFY(playback.output());
    QTest::qWait(100);
    // The device's own buffer counts as delay, beside what waits in ours.
    const double delay = playback.liveDelay();
    QVERIFY2(delay > playback.bufferLength(), qPrintable(QString::number(delay)));
    QVERIFY2(delay < 1.1, qPrintable(QString::number(delay)));
    // A null sink of this server takes a second or two to start a new stream.
    QVERIFY(QTest::qWaitFor([&playback] { return playback.bufferLength() == 0; }, 10000));
    QTest::qWait(500);
    QVERIFY(playback.liveDelay() < 0.2);
    playback.stop();
    recorder.terminate();
    QVERIFY(recorder.waitForFinished(5000));

    const std::vector<qint16> heard = longestUnbroken(samplesOf(recorder.readAllStandardOutput()));
    QVERIFY2(heard.size() > 44100 * 9 / 10, qPrintable(QString::number(heard.size())));
    const double pitch = pitchOf(heard, 44100);
    QVERIFY2(std::abs(pitch - 880) < 8.8, qPrintable(QString::number(pitch)));
    QVERIFY2(peakOf(heard) > 10000, qPrintable(QString::number(peakOf(heard))));
}

QTEST_GUILESS_MAIN(TestAudioOutput)
#include "tst_audiooutput.moc"
