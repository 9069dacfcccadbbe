#include "platform/audio/JitterBuffer.h"
#include "tests/support/FakeClock.h"

#include <QTest>

#include <deque>
#include <functional>
#include <map>

// A publisher sends 20 ms messages in real time; a device takes 10 ms every 10 ms. Between
// them the network can stall and deliver what it held back in one burst, or the publisher can
// skip ahead in its timestamps.
class TestJitterBuffer : public QObject
{
    Q_OBJECT

private slots:
    void keepsDelayBoundedAfterAStall_data();
    void keepsDelayBoundedAfterAStall();
    void startsOnceTheBufferTimeIsQueued();
    void playsSteadyAudioWithoutBreaks();
    void learnsNoJitterFromWhatIsNotJitter_data();
    void learnsNoJitterFromWhatIsNotJitter();
    void toleratesMessagesGroupedInPairs();
    void saysWhenItWillStart();
    void dropsWhatArrivesLateAfterAStall_data();
    void dropsWhatArrivesLateAfterAStall();

private:
    static constexpr int RATE = 8000;
    static constexpr int MESSAGE_MS = 20;
    static constexpr int PERIOD_MS = 10;

    struct Run
    {
        FakeClock clock;
        JitterBuffer buffer{clock, RATE, 1};
        qint64 nextTimestamp = 0;
        // How late each message arrives, by its timestamp.
        std::function<qint64(qint64)> lateness = [](qint64) { return 0; };
        std::deque<std::pair<qint64, qint64>> inFlight; // arrival time, timestamp
        std::vector<qint16> message = std::vector<qint16>(RATE * MESSAGE_MS / 1000, 1000);
        std::vector<qint16> out = std::vector<qint16>(RATE * PERIOD_MS / 1000);
        qint64 heardFrames = 0;

        Run() { buffer.setDevicePeriod(RATE * PERIOD_MS / 1000); }

        // Plays ms of time; while stalled, the network holds every message back.
        void play(qint64 ms, bool stalled = false)
        {
            for (qint64 t = 0; t < ms; ++t) {
                clock.advance(1);
                const qint64 now = clock.monotonicMs();
                if (now % MESSAGE_MS == 0) {
                    inFlight.emplace_back(now + lateness(nextTimestamp), nextTimestamp);
                    nextTimestamp += MESSAGE_MS;
                }
                while (!stalled && !inFlight.empty() && inFlight.front().first <= now) {
                    buffer.push(message.data(), qint64(message.size()), inFlight.front().second);
                    inFlight.pop_front();
                }
                if (now % PERIOD_MS == 0)
                    heardFrames += buffer.pull(out.data(), qint64(out.size()));
            }
        }
        double queuedMs() const { return buffer.queuedSeconds() * 1000; }
    };
};

void TestJitterBuffer::keepsDelayBoundedAfterAStall_data()
{
    QTest::addColumn<double>("bufferTime");
    QTest::addColumn<bool>("reliable");
    QTest::addColumn<bool>("burst"); // the network stalls; otherwise the publisher skips
    QTest::addColumn<double>("maxMsRightAfter");
    QTest::addColumn<double>("maxMsLater");

    // Without reliability the delay comes back to what it was before the stall.
    QTest::newRow("live, burst after a stall") << 0.0 << false << true << 150.0 << 60.0;
    QTest::newRow("live, timestamps jump") << 0.0 << false << false << 60.0 << 60.0;
    QTest::newRow("1 s buffer, burst after a stall") << 1.0 << false << true << 1650.0 << 1060.0;
    // Reliable audio keeps every sample: the stall becomes lasting delay.
    QTest::newRow("reliable, burst after a stall") << 0.0 << true << true << 3100.0 << 3100.0;
}

void TestJitterBuffer::keepsDelayBoundedAfterAStall()
{
    QFETCH(double, bufferTime);
    QFETCH(bool, reliable);
    QFETCH(bool, burst);
    QFETCH(double, maxMsRightAfter);
    QFETCH(double, maxMsLater);

    Run run;
    run.buffer.setBufferTime(bufferTime);
    run.buffer.setReliable(reliable);
    run.play(5000);
    const double before = run.queuedMs();
    QVERIFY2(before <= bufferTime * 1000 + 60, qPrintable(QString::number(before)));

    if (burst) {
        run.play(3000, true);
    } else {
        // The publisher was gone for 3 s and carries on with its clock.
        run.clock.advance(3000);
        run.nextTimestamp += 3000;
    }
    run.play(MESSAGE_MS);
    const double rightAfter = run.queuedMs();
    QVERIFY2(rightAfter <= maxMsRightAfter, qPrintable(QString::number(rightAfter)));
    if (reliable)
        QCOMPARE(run.buffer.droppedFrames(), 0);
    else if (burst)
        QVERIFY(run.buffer.droppedFrames() >= RATE);

    run.play(3000);
    const double later = run.queuedMs();
    QVERIFY2(later <= maxMsLater, qPrintable(QString::number(later)));
    if (!reliable)
        QVERIFY2(later <= before + 25, qPrintable(QStringLiteral("%1 %2").arg(before).arg(later)));
}

void TestJitterBuffer::startsOnceTheBufferTimeIsQueued()
{
    Run run;
    run.buffer.setBufferTime(0.5);
    run.play(400);
    QVERIFY(!run.buffer.isPlaying());
    QCOMPARE(run.heardFrames, 0);
    run.play(200);
    QVERIFY(run.buffer.isPlaying());
    QVERIFY(run.heardFrames > 0);
}

void TestJitterBuffer::playsSteadyAudioWithoutBreaks()
{
    // Every fourth message comes 15 ms late: after the first breaks the buffer has learnt the
    // jitter and plays on without more, at a delay close to that jitter.
    Run run;
    run.lateness = [](qint64 timestamp) { return (timestamp / MESSAGE_MS) % 4 == 0 ? 15 : 0; };
    run.play(3000);
    const int learnt = run.buffer.underruns();
    run.play(10000);
    QCOMPARE(run.buffer.underruns(), learnt);
    QVERIFY2(run.buffer.jitterFrames() >= RATE * 15 / 1000,
             qPrintable(QString::number(run.buffer.jitterFrames())));
    QVERIFY2(run.queuedMs() < 15 + MESSAGE_MS + PERIOD_MS + 10,
             qPrintable(QString::number(run.queuedMs())));
}

void TestJitterBuffer::learnsNoJitterFromWhatIsNotJitter_data()
{
    QTest::addColumn<bool>("stall");
    // The burst behind a 2 s stall: every message of it is late, none of it is jitter.
    QTest::newRow("burst after a stall") << true;
    // One message 60 ms late once, as when this machine was busy for a moment.
    QTest::newRow("one late message") << false;
}

void TestJitterBuffer::learnsNoJitterFromWhatIsNotJitter()
{
    QFETCH(bool, stall);
    Run run;
    run.play(3000);
    const qint64 steady = run.buffer.jitterFrames();
    if (stall) {
        run.play(2000, true);
    } else {
        const qint64 late = run.nextTimestamp + 5 * MESSAGE_MS;
        run.lateness = [late](qint64 timestamp) { return timestamp == late ? 60 : 0; };
    }
    run.play(500);
    QCOMPARE(run.buffer.jitterFrames(), steady);
    run.play(500);
    QVERIFY2(run.queuedMs() <= MESSAGE_MS + PERIOD_MS, qPrintable(QString::number(run.queuedMs())));
}

void TestJitterBuffer::toleratesMessagesGroupedInPairs()
{
    // A relay that sends two messages at a time: the first of each pair waits for the second.
    // After learning that, playback neither breaks nor flips between full and empty.
    Run run;
    run.lateness = [](qint64 timestamp) { return (timestamp / MESSAGE_MS) % 2 == 0 ? 20 : 0; };
    run.play(3000);
    const int learnt = run.buffer.underruns();
    run.play(10000);
    QCOMPARE(run.buffer.underruns(), learnt);
    QVERIFY2(run.queuedMs() <= 2 * MESSAGE_MS + PERIOD_MS + 5,
             qPrintable(QString::number(run.queuedMs())));
}

void TestJitterBuffer::saysWhenItWillStart()
{
    FakeClock clock;
    JitterBuffer buffer(clock, RATE, 1);
    buffer.setDevicePeriod(RATE * PERIOD_MS / 1000);
    QCOMPARE(buffer.msUntilStart(), -1);
    std::vector<qint16> message(RATE * MESSAGE_MS / 1000, 1000);
    buffer.push(message.data(), qint64(message.size()), 0);
    // One message must last until the next is due, with a device period on top.
    QCOMPARE(buffer.msUntilStart(), PERIOD_MS);
    clock.advance(PERIOD_MS - 1);
    buffer.update();
    QVERIFY(!buffer.isPlaying());
    clock.advance(1);
    buffer.update();
    QVERIFY(buffer.isPlaying());
    QCOMPARE(buffer.msUntilStart(), 0);
}

namespace {

// How the messages made at each moment reach the buffer, around a 2 s stall from 5 s on.
enum class Delivery
{
    BacklogAtOnce,      // the network held them back and lets them go together
    PublisherCatchesUp, // the publisher stalled and sends its backlog at 5 times real time
    TimestampsJumpBack, // no stall: the publisher's timestamps go back 3 s, at its usual pace
    // The publisher makes nothing during the stall and goes on stamping from where it stopped.
    PausedWithoutBacklog
};
constexpr qint64 STALL_AT = 5000;
constexpr qint64 STALL_MS = 2000;

// Every sample says when it was made (its frame, plus one: 0 is silence), so what is heard
// says how late it plays.
struct TaggedRun
{
    static constexpr int RATE = 8000;
    static constexpr int MESSAGE_MS = 20;
    static constexpr int PERIOD_MS = 10;
    static constexpr qint64 TAGS = 32000;

    FakeClock clock;
    JitterBuffer buffer{clock, RATE, 1};
    Delivery delivery = Delivery::BacklogAtOnce;
    int codecDelay = 0; // messages a decoder holds before it gives their samples
    struct Sent
    {
        qint64 arrival, timestamp, made;
    };
    std::deque<Sent> inFlight;
    std::deque<qint64> inDecoder; // made times
    std::vector<qint16> message = std::vector<qint16>(RATE * MESSAGE_MS / 1000);
    std::vector<qint16> out = std::vector<qint16>(RATE * PERIOD_MS / 1000);
    // Per heard moment: how late its samples played at most (ms), and how many were audio.
    std::map<qint64, std::pair<double, int>> heard;

    TaggedRun() { buffer.setDevicePeriod(RATE * PERIOD_MS / 1000); }

    qint64 arrival(qint64 made) const
    {
        switch (delivery) {
        case Delivery::BacklogAtOnce:
            return made >= STALL_AT && made < STALL_AT + STALL_MS ? STALL_AT + STALL_MS : made;
        case Delivery::PublisherCatchesUp:
            return made >= STALL_AT ? qMax(made, STALL_AT + STALL_MS + (made - STALL_AT) / 5)
                                    : made;
        case Delivery::TimestampsJumpBack:
        case Delivery::PausedWithoutBacklog:
            break;
        }
        return made;
    }
    qint64 timestamp(qint64 made) const
    {
        if (delivery == Delivery::TimestampsJumpBack && made >= STALL_AT)
            return made - 3000;
        if (delivery == Delivery::PausedWithoutBacklog && made >= STALL_AT)
            return made - STALL_MS;
        return made;
    }
    bool made(qint64 at) const
    {
        return delivery != Delivery::PausedWithoutBacklog || at < STALL_AT ||
               at >= STALL_AT + STALL_MS;
    }
    void deliver(const Sent& sent)
    {
        inDecoder.push_back(sent.made);
        if (qsizetype(inDecoder.size()) <= codecDelay)
            return;
        // A message carries what was made in its length before it was sent.
        const qint64 first = (inDecoder.front() - MESSAGE_MS) * RATE / 1000;
        inDecoder.pop_front();
        for (size_t i = 0; i < message.size(); ++i)
            message[i] = qint16(1 + (first + qint64(i)) % TAGS);
        buffer.push(message.data(), qint64(message.size()), sent.timestamp);
    }
    void play(qint64 ms)
    {
        for (qint64 t = 0; t < ms; ++t) {
            clock.advance(1);
            const qint64 now = clock.monotonicMs();
            if (now % MESSAGE_MS == 0 && made(now))
                inFlight.push_back({arrival(now), timestamp(now), now});
            while (!inFlight.empty() && inFlight.front().arrival <= now) {
                deliver(inFlight.front());
                inFlight.pop_front();
            }
            if (now % PERIOD_MS != 0)
                continue;
            buffer.pull(out.data(), qint64(out.size()));
            double late = 0;
            int audio = 0;
            for (size_t i = 0; i < out.size(); ++i) {
                if (out[i] == 0)
                    continue;
                const qint64 playedFrame = now * RATE / 1000 + qint64(i);
                const qint64 lateFrames = ((playedFrame - (out[i] - 1)) % TAGS + TAGS) % TAGS;
                late = qMax(late, double(lateFrames) * 1000 / RATE);
                ++audio;
            }
            heard[now] = {late, audio};
        }
    }
    // The latest any sample heard from..to played, and the share of that time that was audio.
    std::pair<double, double> heardBetween(qint64 from, qint64 to) const
    {
        double late = 0;
        qint64 audio = 0;
        for (auto it = heard.lower_bound(from); it != heard.end() && it->first < to; ++it) {
            late = qMax(late, it->second.first);
            audio += it->second.second;
        }
        return {late, double(audio) / double((to - from) * RATE / 1000)};
    }
};

} // namespace

void TestJitterBuffer::dropsWhatArrivesLateAfterAStall_data()
{
    QTest::addColumn<Delivery>("delivery");
    QTest::addColumn<int>("codecDelay");
    QTest::addColumn<double>("bufferTime");
    QTest::addColumn<bool>("reliable");
    // How much later than before the stall a sample heard after it may play (ms): the buffer
    // starts again at its start level, a message and a period above the lowest it settles at.
    QTest::addColumn<double>("maxLaterMs");
    constexpr double START = TaggedRun::MESSAGE_MS + TaggedRun::PERIOD_MS;

    QTest::newRow("backlog at once") << Delivery::BacklogAtOnce << 0 << 0.0 << false << START;
    QTest::newRow("publisher catches up")
        << Delivery::PublisherCatchesUp << 0 << 0.0 << false << START;
    QTest::newRow("publisher catches up, decoder a message behind")
        << Delivery::PublisherCatchesUp << 1 << 0.0 << false << START;
    QTest::newRow("1 s buffer, backlog at once")
        << Delivery::BacklogAtOnce << 0 << 1.0 << false << START;
    // Not late, only restamped: every sample is heard, at the delay it had.
    QTest::newRow("timestamps jump back")
        << Delivery::TimestampsJumpBack << 0 << 0.0 << false << START;
    QTest::newRow("paused without a backlog")
        << Delivery::PausedWithoutBacklog << 0 << 0.0 << false << START;
    QTest::newRow("timestamps jump back, decoder a message behind")
        << Delivery::TimestampsJumpBack << 1 << 0.0 << false << START;
    // Reliable audio keeps what the stall held back, and plays it late.
    QTest::newRow("reliable, publisher catches up")
        << Delivery::PublisherCatchesUp << 0 << 0.0 << true << double(STALL_MS);
}

void TestJitterBuffer::dropsWhatArrivesLateAfterAStall()
{
    QFETCH(Delivery, delivery);
    QFETCH(int, codecDelay);
    QFETCH(double, bufferTime);
    QFETCH(bool, reliable);
    QFETCH(double, maxLaterMs);

    TaggedRun run;
    run.delivery = delivery;
    run.codecDelay = codecDelay;
    run.buffer.setBufferTime(bufferTime);
    run.buffer.setReliable(reliable);
    run.play(STALL_AT + STALL_MS + 3000);

    const auto [before, steady] = run.heardBetween(3000, STALL_AT);
    QCOMPARE(steady, 1.0);
    QVERIFY2(before <= bufferTime * 1000 + 45, qPrintable(QString::number(before)));
    // From the moment the stall ends, whenever the audio heard was made.
    const auto [after, share] = run.heardBetween(STALL_AT + STALL_MS, STALL_AT + STALL_MS + 3000);
    const QString figures = QStringLiteral("%1 ms late before, %2 after").arg(before).arg(after);
    if (reliable) {
        QVERIFY2(after >= before + maxLaterMs - 50, qPrintable(figures));
        QCOMPARE(run.buffer.droppedFrames(), 0);
        return;
    }
    QVERIFY2(after <= before + maxLaterMs, qPrintable(figures));
    // And once caught up it plays on.
    const double playing =
        run.heardBetween(STALL_AT + STALL_MS + 1000, STALL_AT + STALL_MS + 3000).second;
    QVERIFY2(playing > 0.99, qPrintable(QString::number(playing)));
    // Restamped audio that comes late is taken for a backlog until it has come at real pace
    // for a moment (100 ms), and is heard from then on.
    if (delivery == Delivery::TimestampsJumpBack || delivery == Delivery::PausedWithoutBacklog) {
        const qint64 jump =
            delivery == Delivery::TimestampsJumpBack ? STALL_AT : STALL_AT + STALL_MS;
        const double fromJump = run.heardBetween(jump, jump + 3000).second;
        QVERIFY2(fromJump > 0.95, qPrintable(QString::number(fromJump)));
        if (delivery == Delivery::TimestampsJumpBack)
            QVERIFY2(share > 0.99, qPrintable(QString::number(share)));
    }
}

QTEST_GUILESS_MAIN(TestJitterBuffer)
#include "tst_jitterbuffer.moc"
