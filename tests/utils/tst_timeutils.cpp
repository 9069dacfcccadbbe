/*
 * Checks the hour to millisecond conversion; Qt Test runs hoursToMS() once for each row
 * hoursToMS_data() adds.
 */
#include "utils/TimeUtils.h"

#include <QTest>

class TestTimeUtils : public QObject
{
    Q_OBJECT
private slots:
    void hoursToMS_data()
    {
        QTest::addColumn<double>("hours");
        QTest::addColumn<double>("ms");
        QTest::newRow("a day") << 24.0 << 86400000.0;
        QTest::newRow("default idle period") << 12.0 << 43200000.0;
        // Fractions must survive: 0.5 * 3600000 = 1800000, whereas truncating to whole hours would
        // give 0.
        QTest::newRow("half an hour") << 0.5 << 1800000.0;
        QTest::newRow("none") << 0.0 << 0.0;
    }

    void hoursToMS()
    {
        QFETCH(double, hours);
        QTEST(TimeUtils::hoursToMS(hours), "ms");
    }
};

QTEST_GUILESS_MAIN(TestTimeUtils)
#include "tst_timeutils.moc"
