#include "AudioTestSupport.h"
#include "tests/support/NginxRtmpServer.h"

#include "platform/audio/MediaRtmpFactory.h"
#include "platform/audio/SimulatedAudioOutput.h"
#include "platform/audio/StreamPlayer.h"
#include "platform/rtmp/IAudioTagSource.h"
#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/INetStream.h"
#include "platform/time/SystemClock.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace audiotest;

namespace {

// The stream: a tone before the stall, another for what the stall holds back, a third after.
constexpr int BEFORE_HZ = 440;
constexpr int HELD_HZ = 880;
constexpr int AFTER_HZ = 660;
constexpr qint64 STALL_AT_MS = 3000;
constexpr qint64 STALL_MS = 2000;
constexpr qint64 LENGTH_MS = 8000;
// After the stall the publisher sends its backlog this many times faster than real time.
constexpr qint64 CATCH_UP = 4;
constexpr int RATE = 44100;

// Tags of a file, sent as a publisher that stalls and then catches up would send them.
class StallingPublisher final : public IAudioTagSource
{
public:
    explicit StallingPublisher(std::vector<AudioTag> tags) : _tags(std::move(tags))
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        connect(&_timer, &QTimer::timeout, this, &StallingPublisher::sendDue);
    }
    void addTagConsumer() override { ++_consumers; }
    void removeTagConsumer() override { --_consumers; }
    int consumers() const { return _consumers; }

    void start()
    {
        _clock.start();
        _timer.start();
    }
    bool done() const { return _next >= _tags.size(); }
    qint64 elapsedMs() const { return _clock.elapsed(); }

private:
    static qint64 dueAt(qint64 timestampMs)
    {
        if (timestampMs < STALL_AT_MS)
            return timestampMs;
        return qMax(timestampMs, STALL_AT_MS + STALL_MS + (timestampMs - STALL_AT_MS) / CATCH_UP);
    }
    void sendDue()
    {
        while (_next < _tags.size() && dueAt(_tags[_next].timestampMs) <= _clock.elapsed())
            emitTag(_tags[_next++]);
        if (done())
            _timer.stop();
    }
    void emitTag(const AudioTag& tag) { emit audioTag(tag.timestampMs, tag.body); }

    std::vector<AudioTag> _tags;
    size_t _next = 0;
    int _consumers = 0;
    QTimer _timer;
    QElapsedTimer _clock;
};

// What the simulated device takes, with the moment it took it.
class StampedSink final : public QIODevice
{
public:
    explicit StampedSink(const QElapsedTimer& clock) : _clock(clock) { open(WriteOnly); }
    struct Piece
    {
        qint64 atMs;
        std::vector<qint16> samples;
    };
    std::vector<Piece> pieces;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        Piece piece{_clock.elapsed(), std::vector<qint16>(size_t(size / 2))};
        std::memcpy(piece.samples.data(), data, piece.samples.size() * 2);
        pieces.push_back(std::move(piece));
        return size;
    }

private:
    const QElapsedTimer& _clock;
};

// The strength of one frequency in the samples (Goertzel), about half the tone's amplitude.
double strengthAt(const qint16* samples, size_t count, double hz)
{
    const double coefficient = 2 * std::cos(2 * M_PI * hz / RATE);
    double previous = 0;
    double beforePrevious = 0;
    for (size_t i = 0; i < count; ++i) {
        const double value = samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = value;
    }
    const double power = previous * previous + beforePrevious * beforePrevious -
                         coefficient * previous * beforePrevious;
    return count == 0 ? 0 : std::sqrt(std::max(power, 0.0)) / double(count);
}

} // namespace

// A publisher that stalls for 2 s and then sends what it held back faster than real time,
// through nginx-rtmp, for each codec: what arrives already late is not heard, what comes on time
// after it is.
class TestRtmpStall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dropsWhatTheStallHeldBack_data();
    void dropsWhatTheStallHeldBack();

private:
    NginxRtmpServer _nginx;
    SystemClock _clock;
    QTemporaryDir _dir;
};

void TestRtmpStall::initTestCase()
{
    QVERIFY2(!ffmpegPath().isEmpty(), "ffmpeg is needed (scripts/install-deps)");
    QVERIFY2(_nginx.start(), qPrintable(_nginx.error()));
}

void TestRtmpStall::dropsWhatTheStallHeldBack_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("rate");
    QTest::newRow("AAC") << QStringLiteral("aac") << 44100;
    QTest::newRow("Nellymoser") << QStringLiteral("nellymoser") << 44100;
    QTest::newRow("Speex") << QStringLiteral("libspeex") << 16000;
}

void TestRtmpStall::dropsWhatTheStallHeldBack()
{
    QFETCH(QString, codec);
    QFETCH(int, rate);
    const QString file = _dir.filePath(codec + QStringLiteral(".flv"));
    // Commas escaped for the filter's options.
    const QString tone =
        QStringLiteral("0.5*sin(2*PI*t*if(lt(t\\,%1)\\,%2\\,if(lt(t\\,%3)\\,%4\\,%5)))")
            .arg(double(STALL_AT_MS) / 1000)
            .arg(BEFORE_HZ)
            .arg(double(STALL_AT_MS + STALL_MS) / 1000)
            .arg(HELD_HZ)
            .arg(AFTER_HZ);
    QVERIFY(runFfmpeg({QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                       QStringLiteral("-i"),
                       QStringLiteral("aevalsrc='%1':s=%2:d=%3")
                           .arg(tone)
                           .arg(rate)
                           .arg(double(LENGTH_MS) / 1000),
                       QStringLiteral("-c:a"), codec, QStringLiteral("-ac"), QStringLiteral("1"),
                       QStringLiteral("-f"), QStringLiteral("flv"), file}));
    StallingPublisher publisher(readFlvAudioTags(file));
    QVERIFY(!publisher.done());

    MediaRtmpFactory factory(_clock);
    std::unique_ptr<INetConnection> connection = factory.createConnection();
    QSignalSpy connected(connection.get(), &INetConnection::netStatus);
    connection->connect(_nginx.url());
    QVERIFY(QTest::qWaitFor([&] { return connected.count() > 0; }, 10000));
    std::unique_ptr<INetStream> published = factory.createStream(connection.get());
    published->attachAudio(&publisher);
    const QString name = QStringLiteral("stall-") + codec;
    published->publish(name);
    QVERIFY(QTest::qWaitFor([&] { return publisher.consumers() > 0; }, 10000));

    QElapsedTimer heardClock;
    StampedSink heard(heardClock);
    MediaRtmpFactory playing(_clock, [this, &heard] {
        return std::make_unique<SimulatedAudioOutput>(_clock, RATE, 1, 5, &heard);
    });
    StreamPlayer player(playing);
    bool started = false;
    connect(&player, &StreamPlayer::status, this, [&started](const QString& code) {
        started = started || code == QLatin1String("NetStream.Play.Start");
    });
    QVERIFY(player.play(_nginx.url(name)));
    QVERIFY(QTest::qWaitFor([&] { return started; }, 10000));
    heardClock.start();
    publisher.start();
    QVERIFY(QTest::qWaitFor([&] { return publisher.done(); }, LENGTH_MS + STALL_MS + 5000));
    QTest::qWait(300); // the last of it plays out
    player.stop();
    published->close();
    connection->close();

    // The device plays each piece from when it took it, after what it took before.
    std::vector<qint16> timeline(size_t(RATE) * (LENGTH_MS + STALL_MS + 2000) / 1000);
    qint64 end = 0;
    for (const StampedSink::Piece& piece : heard.pieces) {
        const qint64 start = qMax(piece.atMs * RATE / 1000, end);
        for (size_t i = 0; i < piece.samples.size() && size_t(start) + i < timeline.size(); ++i)
            timeline[size_t(start) + i] = piece.samples[i];
        end = start + qint64(piece.samples.size());
    }
    const auto window = [&](qint64 fromMs, double hz) {
        const size_t from = size_t(fromMs * RATE / 1000);
        return strengthAt(timeline.data() + from, size_t(RATE / 50), hz);
    };
    // The mean over 20 ms windows from..to: a break in the sound weighs little.
    const auto mean = [&](qint64 fromMs, qint64 toMs, double hz) {
        double sum = 0;
        int windows = 0;
        for (qint64 at = fromMs; at < toMs; at += 20, ++windows)
            sum += window(at, hz);
        return windows ? sum / windows : 0;
    };
    // Heard before the stall, as a reference for strength.
    const double reference = mean(STALL_AT_MS - 1500, STALL_AT_MS - 100, BEFORE_HZ);
    QVERIFY2(reference > 1000, qPrintable(QString::number(reference)));
    // Nothing of what the stall held back is heard once the publisher is back, 20 ms at a time.
    // (A tone that starts inside a window leaks into its neighbours: what was held back is
    // heard where its tone stands out, above the one that follows it.) The timeline is built
    // from when the device took each piece, so one late piece on a loaded machine can shift a
    // single window; held-back audio would stand out for longer than that.
    bool heldBefore = false;
    for (qint64 at = STALL_AT_MS + STALL_MS; at < LENGTH_MS + STALL_MS; at += 20) {
        const double held = window(at, HELD_HZ);
        const bool heardHeld = held >= reference / 4 && held >= window(at, AFTER_HZ);
        QVERIFY2(!(heardHeld && heldBefore),
                 qPrintable(QStringLiteral("%1 ms after the stall: %2 Hz at %3 of %4")
                                .arg(at - STALL_AT_MS - STALL_MS)
                                .arg(HELD_HZ)
                                .arg(held)
                                .arg(reference)));
        heldBefore = heardHeld;
    }
    // The publisher is on time again after a second, and heard so.
    const double after = mean(STALL_AT_MS + STALL_MS + 1000, LENGTH_MS - 200, AFTER_HZ);
    QVERIFY2(
        after > reference / 2,
        qPrintable(QStringLiteral("%1 Hz at %2 of %3").arg(AFTER_HZ).arg(after).arg(reference)));
}

QTEST_GUILESS_MAIN(TestRtmpStall)
#include "tst_rtmpstall.moc"
