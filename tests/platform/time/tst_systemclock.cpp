#include "platform/time/SystemClock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTest>

// The real clock's own timers; everything that uses timers is tested on the fake clock.
class TestSystemClock : public QObject
{
    Q_OBJECT
private slots:
    // A period past what an int of milliseconds holds (an idle reset of 600 hours) is kept.
    void keepsPeriodsLongerThanAnInt()
    {
        SystemClock clock;
        const qint64 period = qint64(600) * 3600 * 1000;
        auto timer = clock.createTimer(period);
        timer->start();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), period);
        timer->setInterval(period + 1);
        QCOMPARE(timer->interval(), period + 1);
        QVERIFY(timer->isActive());
    }

    // A long period is waited for in parts, and fires once at its end, not at a part's end.
    void longPeriodFiresAtItsEnd_data()
    {
        QTest::addColumn<bool>("repeating");
        QTest::newRow("single shot") << false;
        QTest::newRow("repeating") << true;
    }

    void longPeriodFiresAtItsEnd()
    {
        QFETCH(bool, repeating);
        SystemClock clock(5);
        auto timer = clock.createTimer(30, repeating);
        QElapsedTimer elapsed;
        QList<qint64> firedAt;
        timer->setCallback([&] { firedAt.append(elapsed.elapsed()); });
        elapsed.start();
        timer->start();
        QTRY_VERIFY_WITH_TIMEOUT(firedAt.size() >= (repeating ? 2 : 1), 5000);
        QVERIFY(firedAt.at(0) >= 30);
        if (repeating)
            QVERIFY(firedAt.at(1) - firedAt.at(0) >= 30);
        else
            QVERIFY(!timer->isActive());
        timer->stop();
    }
};

QTEST_GUILESS_MAIN(TestSystemClock)
#include "tst_systemclock.moc"
