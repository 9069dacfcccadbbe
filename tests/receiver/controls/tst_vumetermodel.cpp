/*
 * Checks the meter's needle geometry for fixed levels, and its sampling of a fake microphone on a
 * fake clock. Time moves only when a test advances it, so a sample is taken at a known moment and
 * no test has to wait.
 */
#include "receiver/controls/VUMeterModel.h"
#include "shared/utils/ProgrammingError.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeMicrophone.h"

#include <QTest>

class TestVUMeterModel : public QObject
{
    Q_OBJECT

private slots:
    void needleFollowsTheLevel_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("angle");
        QTest::newRow("silence") << 0.0 << -1.41529;
        // The angle follows one straight line through 0 at level 53, about 0.0267 radians a unit:
        // 53 units down give -1.415, 47 units up give 1.255.
        QTest::newRow("vertical at 53") << 53.0 << 0.0;
        QTest::newRow("loudest") << 100.0 << 1.25506;
        QTest::newRow("above 100 clamps") << 250.0 << 1.25506;
    }
    void needleFollowsTheLevel()
    {
        QFETCH(double, level);
        QFETCH(double, angle);
        FakeClock clock;
        VUMeterModel meter(clock);
        meter.setMeterHeight(100);
        meter.setVolume(level);
        QVERIFY2(qAbs(meter.angle() - angle) < 1e-4, qPrintable(QString::number(meter.angle())));
        // Base length 75 at three quarters of the height, longer by half of it per radian.
        QVERIFY(qAbs(meter.needleLength() - (75 + 37.5 * qAbs(angle))) < 1e-3);
    }

    void sampledLevelIsScaledByTheMultiplier()
    {
        FakeClock clock;
        FakeMicrophone microphone;
        VUMeterModel meter(clock);
        meter.setVuMultiplier(2);
        meter.setMicrophone(&microphone);
        meter.start();
        microphone.setActivityLevel(30);
        // One interval of fake time lets a sample be taken: 30 times the multiplier 2 is 60.
        clock.advance(VUMeterModel::SAMPLE_INTERVAL_MS);
        QCOMPARE(meter.volume(), 60.0);
        meter.stop();
        QCOMPARE(meter.volume(), 0.0);
    }

    void startWithoutMicrophoneFails()
    {
        FakeClock clock;
        VUMeterModel meter(clock);
        try {
            meter.start();
            QFAIL("start without a microphone went through");
        } catch (const ProgrammingError& error) {
            QCOMPARE(error.message(), QStringLiteral("[VUMeter] No microphone was set!"));
        }
        QVERIFY(!meter.isSampling());
        // A failed start must leave no timer behind, or sampling would go on with no microphone.
        QCOMPARE(clock.activeTimerCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestVUMeterModel)
#include "tst_vumetermodel.moc"
