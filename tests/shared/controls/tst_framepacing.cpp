/*
 * Checks a pure calculation: how many milliseconds to wait before the next frame, given the time
 * since the last one and the screen's refresh period.
 */
#include "shared/controls/FramePacing.h"

#include <QTest>

// A display without vsync must not draw back to back; one with vsync must keep its rate.
class TestFramePacing : public QObject
{
    Q_OBJECT

private slots:
    void delayBeforeTheNextFrame_data()
    {
        QTest::addColumn<qint64>("sinceLastNs");
        QTest::addColumn<qint64>("periodNs");
        QTest::addColumn<int>("delayMs");
        const qint64 hz60 = 16'666'667;
        // The expected delays fit a lead of 4 ms before the refresh: 16.67 - 0 - 4 = 12.67, given
        // as 13 whole milliseconds. Half way it is 16.67 - 8 - 4 = 4.67, so 5, and at 144 Hz 6.94
        // - 4 = 2.94, so 3.
        QTest::newRow("just drawn, 60 Hz: held to the rate") << qint64(0) << hz60 << 13;
        QTest::newRow("half way") << qint64(8'000'000) << hz60 << 5;
        QTest::newRow("lead reached: asked before the refresh") << qint64(12'666'667) << hz60 << 0;
        QTest::newRow("late frame") << qint64(40'000'000) << hz60 << 0;
        QTest::newRow("144 Hz") << qint64(0) << qint64(6'944'444) << 3;
        // A period of 3 ms less the 4 ms lead would be negative, so the delay stops at 0.
        QTest::newRow("fast screen, lead longer than its period")
            << qint64(0) << qint64(3'000'000) << 0;
        // A negative elapsed time counts as 0 and gives 13; taken as it stands, it would stretch
        // the wait to about 18 ms.
        QTest::newRow("clock went back") << qint64(-5'000'000) << hz60 << 13;
    }

    void delayBeforeTheNextFrame()
    {
        QFETCH(qint64, sinceLastNs);
        QFETCH(qint64, periodNs);
        QFETCH(int, delayMs);
        QCOMPARE(FramePacing::delayMs(sinceLastNs, periodNs), delayMs);
    }
};

QTEST_APPLESS_MAIN(TestFramePacing)
#include "tst_framepacing.moc"
