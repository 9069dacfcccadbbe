/*
 * Checks the hand-driven clock that stands in for real time in tests. Nothing waits: advance runs
 * the due callbacks inside the call, and each sees the clock at its own due time, not at the end
 * of the step. The callbacks note monotonicMs to show this.
 */
#include "tests/support/FakeClock.h"

#include <QObject>
#include <QTest>

class TestFakeClock : public QObject
{
    Q_OBJECT
private slots:
    void dueTimersFireInDueOrder()
    {
        FakeClock clock;
        QStringList fired;
        auto slow = clock.createTimer(300, false);
        auto fast = clock.createTimer(100, true);
        slow->setCallback([&] { fired << QStringLiteral("slow@%1").arg(clock.monotonicMs()); });
        fast->setCallback([&] { fired << QStringLiteral("fast@%1").arg(clock.monotonicMs()); });
        slow->start();
        fast->start();
        clock.advance(350);
        // At 300 both timers are due, and slow, created and started first, fires first. The next
        // fast tick would be at 400, past the 350 reached.
        QCOMPARE(fired, (QStringList{"fast@100", "fast@200", "slow@300", "fast@300"}));
        QCOMPARE(clock.monotonicMs(), 350);
    }

    void timerRestartedInItsOwnCallback()
    {
        FakeClock clock;
        auto timer = clock.createTimer(100, false);
        QList<qint64> at;
        timer->setCallback([&] {
            at << clock.monotonicMs();
            if (at.size() < 3) {
                // The size is 1 after the first firing and 2 after the second, so the waits are 50
                // and 100: 100, 100 + 50 = 150, 150 + 100 = 250.
                timer->setInterval(50 * at.size());
                timer->restart();
            }
        });
        timer->start();
        clock.advance(1000);
        QCOMPARE(at, (QList<qint64>{100, 150, 250}));
        QCOMPARE(timer->currentCount(), 1); // restart clears the count
    }

    void timerCreatedByCallbackFiresInSameAdvance()
    {
        FakeClock clock;
        QList<qint64> at;
        clock.callLater(100, nullptr, [&] {
            at << clock.monotonicMs();
            clock.callLater(100, nullptr, [&] { at << clock.monotonicMs(); });
        });
        clock.advance(250);
        // The inner call counts from 100, the time its callback saw, and not from 250, so it is
        // due at 200 and still falls into this advance.
        QCOMPARE(at, (QList<qint64>{100, 200}));
        QCOMPARE(clock.activeTimerCount(), 0);
    }

    void startOnRunningTimerChangesNothing()
    {
        FakeClock clock;
        auto timer = clock.createTimer(100);
        int ticks = 0;
        timer->setCallback([&] { ++ticks; });
        timer->start();
        clock.advance(60);
        // If this began a new period at 60, the first tick would come at 160 and ticks would still
        // be 0 at 100.
        timer->start();
        clock.advance(40);
        QCOMPARE(ticks, 1);
    }

    void destroyedTimerAndContextNeverFire()
    {
        FakeClock clock;
        int calls = 0;
        auto timer = clock.createTimer(10);
        timer->setCallback([&] { ++calls; });
        timer->start();
        timer.reset();
        auto* context = new QObject;
        clock.callLater(10, context, [&] { ++calls; });
        delete context;
        clock.advance(100);
        QCOMPARE(calls, 0);
    }

    void wallTimeIsSettableWithoutMovingTimers()
    {
        FakeClock clock;
        auto timer = clock.createTimer(1000, false);
        int ticks = 0;
        timer->setCallback([&] { ++ticks; });
        timer->start();
        const QDateTime tenOClock(QDate(2026, 3, 2), QTime(10, 0));
        // Set after the start, yet the timer fires after exactly 1000 ms of advance, which also
        // moves the wall time on by one second.
        clock.setWallTime(tenOClock);
        QCOMPARE(clock.currentDateTime(), tenOClock);
        clock.advance(999);
        QCOMPARE(ticks, 0);
        clock.advance(1);
        QCOMPARE(ticks, 1);
        QCOMPARE(clock.currentDateTime(), tenOClock.addSecs(1));
    }
};

QTEST_GUILESS_MAIN(TestFakeClock)
#include "tst_fakeclock.moc"
