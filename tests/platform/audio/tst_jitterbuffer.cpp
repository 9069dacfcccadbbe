#include "platform/audio/JitterBuffer.h"
#include "platform/time/FakeClock.h"

#include <QTest>

#include <deque>
#include <functional>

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

QTEST_GUILESS_MAIN(TestJitterBuffer)
#include "tst_jitterbuffer.moc"
