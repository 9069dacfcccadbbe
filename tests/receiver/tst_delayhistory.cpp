#include "receiver/models/DelayHistory.h"

#include <QTest>

#include <cmath>
#include <limits>

// One user's delay over the last minute, as the row's number and graph show it.
class TestDelayHistory : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheHighestOfEachHalfSecondForAMinute();
    void leavesGapsForWhatIsNotADelay_data();
    void leavesGapsForWhatIsNotADelay();
};

void TestDelayHistory::keepsTheHighestOfEachHalfSecondForAMinute()
{
    // Measured every 50 ms for 70 s: 0.1 s, with one 0.4 s spike at 30 s.
    DelayHistory history;
    for (qint64 t = 0; t < 70000; t += 50)
        history.add(t, t == 30000 ? 0.4 : 0.1);
    const qint64 now = 70000;
    const QList<QPointF> points = history.points(now);
    QCOMPARE(points.size(), 120);
    QCOMPARE(points.first().x(), -59500.0);
    QCOMPARE(points.last().x(), 0.0);
    QCOMPARE(history.currentMs(), 100);
    QCOMPARE(history.peakMs(now), 400.0);
    int spikes = 0;
    for (const QPointF& point : points)
        spikes += point.y() > 100.5 ? 1 : 0;
    QCOMPARE(spikes, 1);
    // A minute later without measurements the spike is gone with the rest.
    QCOMPARE(history.points(now + 61000).size(), 0);
    QCOMPARE(history.peakMs(now + 61000), 0.0);
}

void TestDelayHistory::leavesGapsForWhatIsNotADelay_data()
{
    QTest::addColumn<double>("bad");
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("negative: nothing measured") << -1.0;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
}

void TestDelayHistory::leavesGapsForWhatIsNotADelay()
{
    QFETCH(double, bad);
    DelayHistory history;
    history.add(0, 0.25);
    history.add(500, bad);
    QCOMPARE(history.currentMs(), -1);
    history.add(1000, bad);
    history.add(1500, 0.05);
    QCOMPARE(history.currentMs(), 50);
    const QList<QPointF> points = history.points(2000);
    QCOMPARE(points.size(), 2);
    QCOMPARE(points.at(0), QPointF(-1500, 250));
    QCOMPARE(points.at(1), QPointF(0, 50));
    QCOMPARE(history.peakMs(2000), 250.0);
}

QTEST_GUILESS_MAIN(TestDelayHistory)
#include "tst_delayhistory.moc"
