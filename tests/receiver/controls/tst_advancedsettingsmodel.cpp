/*
 * Checks how the advanced settings model passes values between its own fields and the stored
 * Preferences. Each test fills the store or the model, calls load, and then follows the values
 * through save or cancel. The keep-alive timeout gets most attention because its minimum depends
 * on the keep-alive frequency. The tests share the static Preferences, so each starts with a new
 * profile folder.
 */
#include "receiver/Preferences.h"
#include "receiver/controls/AdvancedSettingsModel.h"
#include "receiver/events/PreferencesEvent.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestAdvancedSettingsModel : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so a value stored by one can't reach the next. The
    // folder has to be set before a model loads.
    void init()
    {
        _profile = std::make_unique<QTemporaryDir>();
        Preferences::setProfileFolder(_profile->path());
    }

    // The rows fit a minimum of frequency plus 5, but no less than 30: 15 gives 20 and so 30,
    // while 28 gives 33. A stored timeout under the minimum is shown raised to it, and a longer
    // one such as 90 stays.
    void timeoutFollowsFrequency_data()
    {
        QTest::addColumn<int>("storedFrequency");
        QTest::addColumn<int>("storedTimeout");
        QTest::addColumn<double>("shownMinimum");
        QTest::addColumn<double>("shownTimeout");
        QTest::newRow("default frequency") << 15 << 30 << 30.0 << 30.0;
        QTest::newRow("timeout too short") << 28 << 30 << 33.0 << 33.0;
        QTest::newRow("long timeout kept") << 15 << 90 << 30.0 << 90.0;
    }
    void timeoutFollowsFrequency()
    {
        QFETCH(int, storedFrequency);
        QFETCH(int, storedTimeout);
        QFETCH(double, shownMinimum);
        QFETCH(double, shownTimeout);
        Preferences::setKeepaliveFrequency(storedFrequency);
        Preferences::setKeepaliveTimeout(storedTimeout);
        AdvancedSettingsModel settings;
        settings.load();
        QCOMPARE(settings.keepAliveTimeoutMinimum(), shownMinimum);
        QCOMPARE(settings.keepAliveTimeout(), shownTimeout);
        // The raised value is stored only on Ok.
        settings.cancel();
        QCOMPARE(Preferences::keepaliveTimeout(), storedTimeout);
        // Saving the same model after a cancel still writes what it shows. In the second row the
        // store holds 30 after the cancel and 33 after the save.
        settings.save();
        QCOMPARE(Preferences::keepaliveTimeout(), static_cast<int>(shownTimeout));
    }

    // A higher frequency pushes the timeout up, but a lower one doesn't pull it back: 40 lifts it
    // from 30 to 45, and returning to 15 lowers just the minimum to 30.
    void loweringTheFrequencyKeepsTheTimeout()
    {
        Preferences::setKeepaliveFrequency(15);
        Preferences::setKeepaliveTimeout(30);
        AdvancedSettingsModel settings;
        settings.load();
        settings.setKeepAliveFrequency(40);
        QCOMPARE(settings.keepAliveTimeout(), 45.0);
        settings.setKeepAliveFrequency(15);
        QCOMPARE(settings.keepAliveTimeout(), 45.0);
        QCOMPARE(settings.keepAliveTimeoutMinimum(), 30.0);
        settings.setKeepAliveTimeout(10); // below the minimum: held at it
        QCOMPARE(settings.keepAliveTimeout(), 30.0);
    }

    void okWritesEverySettingAndClosesLikeCancel()
    {
        AdvancedSettingsModel settings;
        settings.load();
        QSignalSpy closed(&settings, &AdvancedSettingsModel::closed);
        // Properties set by name are looked up at run time, so a misspelt name still compiles and
        // shows up just in the stored values below.
        settings.setProperty("keepAliveEnabled", true);
        settings.setKeepAliveFrequency(20.9);
        settings.setKeepAliveTimeout(50.7);
        settings.setProperty("dailyResetEnabled", true);
        settings.setDailyResetMinutes(4 * 60 + 30);
        settings.setProperty("idleResetEnabled", true);
        settings.setProperty("idleResetHours", 6.8);
        settings.setProperty("autoSwitch", true);
        settings.setProperty("sendLatency", true);
        settings.setProperty("latencyPeriod", 1.5);
        int muteEvents = 0;
        // The listener counts into a local variable by reference, so it is removed before the test
        // returns.
        const auto handle = Preferences::addEventListener(
            PreferencesEvent::CHANNEL_MUTE_SETTING_CHANGED, [&](const Event&) { ++muteEvents; });
        settings.save();
        Preferences::removeEventListener(PreferencesEvent::CHANNEL_MUTE_SETTING_CHANGED, handle);
        QCOMPARE(closed.size(), 1);
        // Unchanged, the mute setting still tells the rows.
        QCOMPARE(muteEvents, 1);
        QVERIFY(Preferences::timeoutEnabled());
        // Fractions are cut off, not rounded: 20.9 is stored as 20, 50.7 as 50 and 6.8 hours as 6.
        // The latency period keeps its fraction.
        QCOMPARE(Preferences::keepaliveFrequency(), 20);
        QCOMPARE(Preferences::keepaliveTimeout(), 50);
        QVERIFY(Preferences::dailyResetEnabled());
        QCOMPARE(Preferences::dailyResetTime().time(), QTime(4, 30));
        QVERIFY(Preferences::idleResetEnabled());
        QCOMPARE(Preferences::idleResetHours(), 6);
        QVERIFY(Preferences::autoActivateNextSlot());
        QVERIFY(!Preferences::enableMuteChannel());
        QVERIFY(Preferences::sendLatency());
        QCOMPARE(Preferences::latencyUpdatePeriod(), 1.5);

        // A second model starts from the saved values. Its cancel also raises closed, but the
        // changed latency switch doesn't reach the store.
        AdvancedSettingsModel again;
        again.load();
        QSignalSpy closedAgain(&again, &AdvancedSettingsModel::closed);
        again.setProperty("sendLatency", false);
        again.cancel();
        QCOMPARE(closedAgain.size(), 1);
        QVERIFY(Preferences::sendLatency());
    }

private:
    std::unique_ptr<QTemporaryDir> _profile;
};

QTEST_GUILESS_MAIN(TestAdvancedSettingsModel)
#include "tst_advancedsettingsmodel.moc"
