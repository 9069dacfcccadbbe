#include "AudioTestSupport.h"

#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioPlayback.h"
#include "platform/audio/OutputDeviceChoice.h"
#include "platform/time/SystemClock.h"
#include "tests/support/PulseAudioFixture.h"

#include <QMediaDevices>
#include <QSignalSpy>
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
    void followsTheChosenDevice();

private:
    static QByteArray pcmMessage(int ms, int hz);
    // Records what a sink plays, from its monitor, until stopped.
    void record(QProcess& recorder, const QString& sink);
    // The monitor of a running sink gives samples, silence too: these show the recording is on.
    static bool waitForSamples(QProcess& recorder);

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

void TestAudioOutput::record(QProcess& recorder, const QString& sink)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), _pulse.serverAddress());
    recorder.setProcessEnvironment(environment);
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), sink + QStringLiteral(".monitor"),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--channels=1"), QStringLiteral("--rate=44100"),
                    QStringLiteral("--latency-msec=20")});
    QVERIFY2(recorder.waitForStarted(), "parec is needed (scripts/install-deps)");
}

bool TestAudioOutput::waitForSamples(QProcess& recorder)
{
    return QTest::qWaitFor([&recorder] { return recorder.bytesAvailable() > 0; }, 10000);
}

void TestAudioOutput::initTestCase()
{
    QVERIFY2(_pulse.start(), qPrintable(_pulse.error()));
}

void TestAudioOutput::opensTheSystemsDefaultOutput()
{
    // The server sets the stream up a moment after start and then asks for the whole buffer;
    // the output says so itself, so whoever plays needs no timer for it.
    SystemClock clock;
    AudioOutput output(clock);
    QCOMPARE(output.device().id(), PulseAudioFixture::SINK.toUtf8());
    QCOMPARE(output.sampleRate(), 44100);
    QCOMPARE(output.channelCount(), 2);
    int asked = 0;
    qint64 wantedWhenAsked = 0;
    output.setWantedHandler([&] {
        ++asked;
        wantedWhenAsked = output.framesWanted();
    });
    QVERIFY2(output.start(), qPrintable(output.error()));
    QCOMPARE(output.msUntilFree(output.periodFrames()), -1);
    QVERIFY(QTest::qWaitFor([&asked] { return asked > 0; }, 10000));
    QVERIFY(output.isOpen());
    QVERIFY2(wantedWhenAsked >= output.periodFrames(),
             qPrintable(QString::number(wantedWhenAsked)));
    QCOMPARE(output.framesWanted(), wantedWhenAsked);
    QCOMPARE(output.bufferedSeconds(), 0.0);
    // Taken in full, it holds the buffer and asks again only once a period has played.
    std::vector<qint16> silence(size_t(wantedWhenAsked * output.channelCount()), 0);
    output.write(silence.data(), wantedWhenAsked);
    QCOMPARE(output.framesWanted(), 0);
    QVERIFY2(std::abs(output.bufferedSeconds() - 0.030) < 0.002,
             qPrintable(QString::number(output.bufferedSeconds())));
    const int askedBefore = asked;
    QVERIFY(QTest::qWaitFor([&] { return asked > askedBefore; }, 10000));
    QVERIFY2(wantedWhenAsked >= output.periodFrames(),
             qPrintable(QString::number(wantedWhenAsked)));
    output.stop();
    QVERIFY(!output.isOpen());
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
    QVERIFY(waitForSamples(recorder));

    SystemClock clock;
    AudioPlayback playback(clock, [&clock] { return std::make_unique<AudioOutput>(clock); });
    playback.setReliable(true);
    playback.pushAudio(0, pcmMessage(1000, 880));
    QVERIFY(playback.output());
    // The device's own buffer counts as delay, beside what waits in ours, once it takes audio.
    double delay = 0;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     delay = playback.liveDelay();
                     return delay > playback.bufferLength();
                 },
                 10000),
             qPrintable(QString::number(delay)));
    QVERIFY2(delay < 1.1, qPrintable(QString::number(delay)));
    // A null sink of this server takes a second or two to start a new stream.
    QVERIFY(QTest::qWaitFor([&playback] { return playback.bufferLength() == 0; }, 10000));
    // Then the device plays out what it holds.
    QVERIFY2(QTest::qWaitFor([&playback] { return playback.liveDelay() < 0.2; }, 5000),
             qPrintable(QString::number(playback.liveDelay())));
    playback.stop();
    recorder.terminate();
    QVERIFY(recorder.waitForFinished(5000));

    const std::vector<qint16> heard = longestUnbroken(samplesOf(recorder.readAllStandardOutput()));
    QVERIFY2(heard.size() > 44100 * 9 / 10, qPrintable(QString::number(heard.size())));
    const double pitch = pitchOf(heard, 44100);
    QVERIFY2(std::abs(pitch - 880) < 8.8, qPrintable(QString::number(pitch)));
    QVERIFY2(peakOf(heard) > 10000, qPrintable(QString::number(peakOf(heard))));
}

void TestAudioOutput::followsTheChosenDevice()
{
    // A second sink is chosen by its id: the tone plays there and not on the default. When
    // it goes away the audio moves to the default, and back when it returns.
    const QString programme = QStringLiteral("tessavo_programme");
    const QStringList sinkArguments{QStringLiteral("sink_name=") + programme,
                                    QStringLiteral("rate=44100")};
    int module = _pulse.loadModule(QStringLiteral("module-null-sink"), sinkArguments);
    QVERIFY2(module >= 0, qPrintable(_pulse.error()));

    SystemClock clock;
    OutputDeviceChoice choice(clock);
    // Qt hears of a new sink from the server a moment later.
    QVERIFY(QTest::qWaitFor(
        [&] {
            choice.refresh();
            return choice.ids().contains(programme.toUtf8());
        },
        5000));
    QSignalSpy fallback(&choice, &OutputDeviceChoice::fallbackChanged);
    choice.setChosenId(programme.toUtf8());
    QCOMPARE(choice.device().id(), programme.toUtf8());
    QVERIFY(!choice.isFallingBack());

    QProcess onProgramme;
    QProcess onDefault;
    record(onProgramme, programme);
    record(onDefault, PulseAudioFixture::SINK);
    QVERIFY(waitForSamples(onProgramme) && waitForSamples(onDefault));
    AudioPlayback playback(clock, [&choice] { return std::make_unique<AudioOutput>(choice); });
    playback.setReliable(true);
    playback.pushAudio(0, pcmMessage(1500, 660));
    QVERIFY(QTest::qWaitFor([&playback] { return playback.bufferLength() == 0; }, 10000));
    // The tail still in the device is played before the recorders stop.
    QVERIFY(QTest::qWaitFor([&playback] { return playback.liveDelay() < 0.05; }, 5000));
    onProgramme.terminate();
    onDefault.terminate();
    QVERIFY(onProgramme.waitForFinished(5000) && onDefault.waitForFinished(5000));
    const std::vector<qint16> heard =
        longestUnbroken(samplesOf(onProgramme.readAllStandardOutput()));
    QVERIFY2(heard.size() > 44100 / 2, qPrintable(QString::number(heard.size())));
    QVERIFY2(std::abs(pitchOf(heard, 44100) - 660) < 6.6,
             qPrintable(QString::number(pitchOf(heard, 44100))));
    const std::vector<qint16> elsewhere = samplesOf(onDefault.readAllStandardOutput());
    QVERIFY2(peakOf(elsewhere) < 100, qPrintable(QString::number(peakOf(elsewhere))));

    const auto* output = dynamic_cast<const AudioOutput*>(playback.output());
    QVERIFY(output);
    QVERIFY(_pulse.unloadModule(module));
    QVERIFY(QTest::qWaitFor(
        [&choice] {
            choice.refresh();
            return choice.isFallingBack();
        },
        5000));
    QCOMPARE(fallback.count(), 1);
    QCOMPARE(fallback.last().first().toBool(), true);
    QCOMPARE(output->device().id(), PulseAudioFixture::SINK.toUtf8());

    module = _pulse.loadModule(QStringLiteral("module-null-sink"), sinkArguments);
    QVERIFY(module >= 0);
    QVERIFY(QTest::qWaitFor(
        [&choice] {
            choice.refresh();
            return !choice.isFallingBack();
        },
        5000));
    QCOMPARE(fallback.last().first().toBool(), false);
    QCOMPARE(output->device().id(), programme.toUtf8());
    playback.stop();
    _pulse.unloadModule(module);
}

QTEST_GUILESS_MAIN(TestAudioOutput)
#include "tst_audiooutput.moc"
