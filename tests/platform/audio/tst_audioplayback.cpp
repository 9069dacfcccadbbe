#include "FilledDeviceOutput.h"

#include "platform/audio/AudioPlayback.h"
#include "platform/audio/SimulatedAudioOutput.h"
#include "tests/support/FakeClock.h"

#include <QBuffer>
#include <QTest>

#include <cmath>

// The playback of one stream on a simulated device driven by the fake clock.
class TestAudioPlayback : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reportsDelayOfAKnownBacklog();
    void reportsBufferEmptyAndFull();
    void playsUndecodableAudioAsSilence();
    void appliesVolumeAndMeasuresLevel();
    void stopsHearingWhenAudioIsOff();
    void comesBackToItsDelayAfterAStall();
    void topsUpAFullDeviceOncePerPeriod();
    void theDelayEndsWithTheAudioOnAFedDevice();
    void handsEachMessageOverOnArrival_data();
    void handsEachMessageOverOnArrival();
    void settlesAtTheJitterAfterALateStart();
    void drainsAQueueAMessageAtATime();
    void isBackToItsDelayOneMessageAfterAStall();

private:
    static constexpr int RATE = 44100;
    static constexpr int PERIOD_MS = 5;

    // A message of linear PCM: ms of a 1 kHz tone at the given amplitude.
    static QByteArray pcmMessage(int ms, int amplitude = 16000);
    // 20 ms messages, each on time, for ms; timestamp follows.
    void playOnTime(const QByteArray& message, quint32& timestamp, int ms);
    std::vector<qint16> written() const;
    double writtenPeak(qint64 fromByte) const;

    std::unique_ptr<FakeClock> _clock;
    std::unique_ptr<QBuffer> _sink;
    SimulatedAudioOutput* _output = nullptr;
    qint64 _deviceBufferMs = 0;          // what the device may hold beyond its period
    FilledDeviceOutput* _card = nullptr; // set: play on a sound card of that size and period
    qint64 _cardPeriodMs = 0;
    std::unique_ptr<AudioPlayback> _playback;
};

QByteArray TestAudioPlayback::pcmMessage(int ms, int amplitude)
{
    QByteArray body(
        1, static_cast<char>(
               FlvAudioHeader::make(FlvAudioHeader::PcmLittleEndian, RATE, true, false).byte()));
    const int frames = RATE * ms / 1000;
    for (int i = 0; i < frames; ++i) {
        const auto sample = static_cast<qint16>(amplitude * std::sin(2 * M_PI * 1000 * i / RATE));
        body.append(static_cast<char>(sample & 0xff));
        body.append(static_cast<char>((sample >> 8) & 0xff));
    }
    return body;
}

void TestAudioPlayback::playOnTime(const QByteArray& message, quint32& timestamp, int ms)
{
    for (int t = 0; t < ms; t += 20) {
        _playback->pushAudio(timestamp, message);
        timestamp += 20;
        _clock->advance(20);
    }
}

void TestAudioPlayback::init()
{
    _clock = std::make_unique<FakeClock>();
    _sink = std::make_unique<QBuffer>();
    _sink->open(QIODevice::WriteOnly);
    _playback = std::make_unique<AudioPlayback>(*_clock, [this]() -> std::unique_ptr<IAudioOutput> {
        if (_cardPeriodMs > 0) {
            auto card = std::make_unique<FilledDeviceOutput>(*_clock, RATE, 2 * _cardPeriodMs,
                                                             _cardPeriodMs);
            _card = card.get();
            return card;
        }
        auto output = std::make_unique<SimulatedAudioOutput>(*_clock, RATE, 1, PERIOD_MS,
                                                             _sink.get(), _deviceBufferMs);
        _output = output.get();
        return output;
    });
}

void TestAudioPlayback::cleanup()
{
    _playback.reset();
    _output = nullptr;
    _card = nullptr;
    _cardPeriodMs = 0;
}

std::vector<qint16> TestAudioPlayback::written() const
{
    const QByteArray& bytes = _sink->data();
    std::vector<qint16> samples(static_cast<size_t>(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

double TestAudioPlayback::writtenPeak(qint64 fromByte) const
{
    const std::vector<qint16> samples = written();
    int peak = 0;
    for (size_t i = static_cast<size_t>(fromByte / 2); i < samples.size(); ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

void TestAudioPlayback::reportsDelayOfAKnownBacklog()
{
    // Half a second arrives at once and reliable audio keeps it all: that is the delay, with
    // what the device holds on top, and it runs down as the device plays.
    _playback->setReliable(true);
    QCOMPARE(_playback->liveDelay(), 0.0);
    _playback->pushAudio(0, pcmMessage(500));
    QVERIFY(_output && _output->isRunning());
    const double period = double(RATE * PERIOD_MS / 1000) / RATE;
    QCOMPARE(_output->bufferedSeconds(), 0.0);
    QCOMPARE(_playback->bufferLength(), 0.5);
    QCOMPARE(_playback->liveDelay(), 0.5);

    // Playing starts once a device period is queued beyond the message: from 5 ms on.
    _clock->advance(200);
    QVERIFY2(std::abs(_playback->liveDelay() - 0.305) < 0.0015,
             qPrintable(QString::number(_playback->liveDelay())));
    QVERIFY2(std::abs(_playback->bufferLength() - 0.3) < 0.0015,
             qPrintable(QString::number(_playback->bufferLength())));
    _clock->advance(400);
    QCOMPARE(_playback->bufferLength(), 0.0);
    QVERIFY(_playback->liveDelay() <= period);
    // Only the audio was written: a device that waits needs no silence.
    QCOMPARE(_output->framesWritten(), qint64(RATE * 0.5));
}

void TestAudioPlayback::reportsBufferEmptyAndFull()
{
    QStringList codes;
    _playback->setStatusHandler([&codes](const QString& code) { codes << code; });
    _playback->setBufferTime(0.1);
    _playback->pushAudio(0, pcmMessage(60));
    _clock->advance(20);
    QVERIFY(codes.isEmpty());
    _playback->pushAudio(60, pcmMessage(60));
    _clock->advance(PERIOD_MS);
    QCOMPARE(codes, QStringList{QStringLiteral("NetStream.Buffer.Full")});
    _clock->advance(200);
    QCOMPARE(codes, (QStringList{QStringLiteral("NetStream.Buffer.Full"),
                                 QStringLiteral("NetStream.Buffer.Empty")}));
}

void TestAudioPlayback::playsUndecodableAudioAsSilence()
{
    // Reserved format 9: logged once however often it comes, played as silence.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("undecodable audio")));
    const QByteArray reserved("\x92\x11\x22\x33", 4);
    for (quint32 t = 0; t <= 400; t += 20)
        _playback->pushAudio(t, reserved);
    QVERIFY(_output && _output->isRunning());
    const auto silent = qint64(_playback->bufferLength() * RATE);
    QVERIFY(silent > RATE * 0.015);
    _clock->advance(1000);
    QCOMPARE(writtenPeak(0), 0.0);
    QVERIFY(_output->framesWritten() >= silent);
    // Then good audio plays, stamped at the stream's pace: the second that passed.
    const qint64 from = _sink->pos();
    _playback->pushAudio(1400, pcmMessage(100));
    _clock->advance(100);
    QVERIFY(writtenPeak(from) > 15000);
}

void TestAudioPlayback::appliesVolumeAndMeasuresLevel()
{
    QCOMPARE(_playback->activityLevel(), -1.0);
    _playback->setVolume(0.25);
    _playback->setReliable(true);
    _playback->pushAudio(0, pcmMessage(300, 20000));
    _clock->advance(200);
    // The meter shows the stream's level; the device hears a quarter of it.
    QVERIFY(std::abs(_playback->activityLevel() - 20000 * 100.0 / 32767) < 1);
    QVERIFY(std::abs(writtenPeak(0) - 5000) < 10);
    _clock->advance(200);
    QCOMPARE(_playback->activityLevel(), 0.0);
}

void TestAudioPlayback::stopsHearingWhenAudioIsOff()
{
    _playback->setReliable(true);
    _playback->pushAudio(0, pcmMessage(500));
    _clock->advance(100);
    _playback->setReceiveAudio(false);
    QCOMPARE(_playback->bufferLength(), 0.0);
    const qint64 from = _sink->pos();
    _playback->pushAudio(500, pcmMessage(500));
    _clock->advance(300);
    QCOMPARE(writtenPeak(from), 0.0);
    QCOMPARE(_playback->bufferLength(), 0.0);

    _playback->setReceiveAudio(true);
    _playback->pushAudio(1000, pcmMessage(100));
    _clock->advance(50);
    QVERIFY(writtenPeak(from) > 15000);
}

void TestAudioPlayback::comesBackToItsDelayAfterAStall()
{
    // 20 ms messages on time, then nothing for 2 s and the backlog in one burst: the device
    // must not keep what the jitter buffer would drop, and the publisher's backlog must not
    // teach the buffer a jitter it then waits for.
    _deviceBufferMs = 30;
    QStringList codes;
    _playback->setStatusHandler([&codes](const QString& code) { codes << code; });
    const QByteArray message = pcmMessage(20);
    quint32 timestamp = 0;
    const auto playFor = [&](int ms) { playOnTime(message, timestamp, ms); };
    playFor(3000);
    const double before = _playback->liveDelay();
    QVERIFY2(before <= 0.030, qPrintable(QString::number(before)));
    QCOMPARE(codes, QStringList{QStringLiteral("NetStream.Buffer.Full")});

    _clock->advance(2000);
    for (int i = 0; i < 100; ++i) {
        _playback->pushAudio(timestamp, message);
        timestamp += 20;
        if (i % 10 == 9)
            _clock->advance(1); // encoded as fast as the publisher can
    }
    playFor(20);
    const double rightAfter = _playback->liveDelay();
    QVERIFY2(rightAfter <= before + 0.025,
             qPrintable(QStringLiteral("%1 %2").arg(before).arg(rightAfter)));
    playFor(2000);
    const double after = _playback->liveDelay();
    QVERIFY2(after <= before + 0.005, qPrintable(QStringLiteral("%1 %2").arg(before).arg(after)));
    QVERIFY2(_output->bufferedSeconds() <= 0.025,
             qPrintable(QString::number(_output->bufferedSeconds())));
}

void TestAudioPlayback::topsUpAFullDeviceOncePerPeriod()
{
    // A card kept full is topped up a period at a time: 20 ms messages that arrive half-way
    // between top-ups, written on arrival, would leave the buffer short at the next top-up
    // (an underrun on a steady stream) and wake the sound server twice a period.
    _cardPeriodMs = 20;
    QStringList codes;
    _playback->setStatusHandler([&codes](const QString& code) { codes << code; });
    const QByteArray message = pcmMessage(20);
    quint32 timestamp = 0;
    const auto playFor = [&](int ms) { playOnTime(message, timestamp, ms); };
    playFor(1000);
    QVERIFY(_card);
    _clock->advance(10); // from now on each message comes half-way between two top-ups
    const int writesBefore = _card->writes();
    playFor(2000);
    const int writes = _card->writes() - writesBefore;
    QVERIFY2(writes <= 2000 / 20 + 2, qPrintable(QString::number(writes)));
    QCOMPARE(_card->timesDry(), 0);
    QCOMPARE(codes, QStringList{QStringLiteral("NetStream.Buffer.Full")});
}

void TestAudioPlayback::theDelayEndsWithTheAudioOnAFedDevice()
{
    // A card kept fed with silence always holds some: the delay counts only the audio in it,
    // so it stays above 0 while audio comes and is 0 once it stops.
    _cardPeriodMs = 20;
    const QByteArray message = pcmMessage(20);
    quint32 timestamp = 0;
    playOnTime(message, timestamp, 500);
    double lowest = 1;
    for (int ms = 0; ms < 1000; ms += 5) {
        if (ms % 20 == 0) {
            _playback->pushAudio(timestamp, message);
            timestamp += 20;
        }
        _clock->advance(5);
        lowest = std::min(lowest, _playback->liveDelay());
    }
    QVERIFY2(lowest > 0, qPrintable(QString::number(lowest)));
    _clock->advance(300);
    QVERIFY(_card->bufferedSeconds() > 0);
    QCOMPARE(_playback->liveDelay(), 0.0);
    QCOMPARE(_card->timesDry(), 0);
    // Audio again is delay again.
    playOnTime(message, timestamp, 200);
    QVERIFY(_playback->liveDelay() > 0);
}

void TestAudioPlayback::handsEachMessageOverOnArrival_data()
{
    QTest::addColumn<int>("lateEvery");
    QTest::addColumn<int>("lateMs");
    QTest::newRow("steady") << 1 << 0;
    QTest::newRow("every other message 8 ms late") << 2 << 8;
    QTest::newRow("every third message 15 ms late") << 3 << 15;
}

void TestAudioPlayback::handsEachMessageOverOnArrival()
{
    // A simulated device is written only when audio arrives: a message held back in part
    // costs a wake-up of its own between arrivals, and the device must not run dry either.
    QFETCH(int, lateEvery);
    QFETCH(int, lateMs);
    _deviceBufferMs = 60;
    QStringList codes;
    _playback->setStatusHandler([&codes](const QString& code) { codes << code; });
    const QByteArray message = pcmMessage(20);
    quint32 timestamp = 0;
    const auto play = [&](int messages, bool check) {
        for (int i = 0; i < messages; ++i) {
            const int late = i % lateEvery == lateEvery - 1 ? lateMs : 0;
            _clock->advance(late);
            _playback->pushAudio(timestamp, message);
            timestamp += 20;
            const qint64 handed = _sink->size();
            for (int ms = late; ms < 20; ++ms) {
                _clock->advance(1);
                if (check && ms < 19)
                    QVERIFY2(
                        _sink->size() == handed,
                        qPrintable(QStringLiteral("message %1, %2 ms after it").arg(i).arg(ms)));
            }
        }
    };
    play(150, false); // the jitter is learnt
    QVERIFY(!codes.isEmpty());
    codes.clear();
    play(150, true);
    QCOMPARE(codes, QStringList());
}

void TestAudioPlayback::settlesAtTheJitterAfterALateStart()
{
    // Every fourth message comes late: 40 ms in the first second, 15 ms from then on. What the
    // first second made the buffer start with must not stay as delay: a message on time finds
    // the jitter and a device period queued, no more.
    _deviceBufferMs = 100;
    QStringList codes;
    _playback->setStatusHandler([&codes](const QString& code) { codes << code; });
    const QByteArray message = pcmMessage(20);
    quint32 timestamp = 0;
    double highest = 0;
    const auto play = [&](int messages, int lateMs) {
        for (int i = 0; i < messages; ++i) {
            const int late = i % 4 == 3 ? lateMs : 0;
            if (late == 0)
                highest = std::max(highest, _playback->liveDelay());
            _clock->advance(late);
            _playback->pushAudio(timestamp, message);
            timestamp += 20;
            _clock->advance(20 - late);
        }
    };
    play(50, 40);
    play(250, 15);
    codes.clear();
    highest = 0;
    play(100, 15);
    QVERIFY2(highest * 1000 <= 15 + PERIOD_MS + 2 + 1, qPrintable(QString::number(highest)));
    QCOMPARE(codes, QStringList());
}

namespace {

// Counts the writes a device makes to its sink.
class CountingSink final : public QIODevice
{
public:
    CountingSink() { open(QIODevice::WriteOnly); }
    int writes = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override
    {
        ++writes;
        return size;
    }
};

} // namespace

void TestAudioPlayback::drainsAQueueAMessageAtATime()
{
    // Every fourth message 15 ms late, on a device that holds 30 ms: jitter, message and
    // period do not fit in it at once, so part of a message waits in the queue. It goes over
    // when it fits whole, not a period at a time as the device frees room.
    CountingSink sink;
    AudioPlayback playback(*_clock, [this, &sink]() -> std::unique_ptr<IAudioOutput> {
        return std::make_unique<SimulatedAudioOutput>(*_clock, RATE, 1, PERIOD_MS, &sink, 30);
    });
    QStringList codes;
    playback.setStatusHandler([&codes](const QString& code) { codes << code; });
    const QByteArray message = pcmMessage(20);
    quint32 timestamp = 0;
    for (int i = 0; i < 300; ++i) {
        if (i == 200) {
            sink.writes = 0;
            codes.clear();
        }
        const int late = i % 4 == 3 ? 15 : 0;
        _clock->advance(late);
        playback.pushAudio(timestamp, message);
        timestamp += 20;
        for (int ms = late; ms < 20; ++ms)
            _clock->advance(1);
    }
    QVERIFY2(sink.writes <= 100 * 3 / 2, qPrintable(QString::number(sink.writes)));
    QCOMPARE(codes, QStringList());
}

void TestAudioPlayback::isBackToItsDelayOneMessageAfterAStall()
{
    // 20 ms messages on time; the publisher stops for 2 s and then sends what it held back
    // as fast as it encodes, a message every 3 ms, until it is on time again. The message
    // that ends the burst comes 9 ms late, and the level is cut at it: the messages after it
    // must find the level they found before the stall, not 9 ms more.
    _deviceBufferMs = 100;
    const QByteArray message = pcmMessage(20);
    const qint64 stallAt = 3011;
    const qint64 resumeAt = stallAt + 2007;
    const qint64 firstHeld = (stallAt + 19) / 20;
    const auto arrival = [&](qint64 k) {
        const qint64 due = 20 * k;
        return due < stallAt ? due : std::max(due, resumeAt + 3 * (k - firstHeld));
    };
    double before = 0;
    double worstAfter = 0;
    for (qint64 k = 0; 20 * k < resumeAt + 3000; ++k) {
        _clock->advance(qMax<qint64>(0, arrival(k) - _clock->monotonicMs()));
        const qint64 due = 20 * k;
        if (due >= 2000 && due < stallAt)
            before = std::max(before, _playback->liveDelay());
        if (due >= resumeAt + 500)
            worstAfter = std::max(worstAfter, _playback->liveDelay());
        _playback->pushAudio(static_cast<quint32>(due), message);
    }
    QVERIFY2(before > 0, qPrintable(QString::number(before)));
    QVERIFY2(worstAfter <= before + 0.003,
             qPrintable(QStringLiteral("%1 %2").arg(before).arg(worstAfter)));
}

QTEST_GUILESS_MAIN(TestAudioPlayback)
#include "tst_audioplayback.moc"
