/*
 * Checks the model behind the advanced settings against the stored Preferences. load copies the
 * stored values into the model, the setters change the model, save writes it back, and cancel
 * leaves the store alone; save and cancel both end with the closed signal. The recording folder is
 * different: it belongs to the model's newsroom() part and is checked at the moment it is chosen.
 * Preferences is static, so init points it at a new folder before each test and data row.
 */
#include "receiver/Preferences.h"
#include "receiver/controls/AdvancedSettingsModel.h"
#include "receiver/events/PreferencesEvent.h"
#include "tests/support/RecordingAlertPresenter.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

class TestAdvancedSettingsModel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        _profile = std::make_unique<QTemporaryDir>();
        Preferences::setProfileFolder(_profile->path());
    }

    void timeoutFollowsFrequency_data()
    {
        QTest::addColumn<int>("storedFrequency");
        QTest::addColumn<int>("storedTimeout");
        QTest::addColumn<double>("shownMinimum");
        QTest::addColumn<double>("shownTimeout");
        // The expected minimum is the larger of 30 and the frequency plus 5: 15 + 5 = 20 gives 30,
        // and 28 + 5 = 33 gives 33. A stored timeout below the minimum is shown raised to it, a
        // longer one as it is.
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
        AdvancedSettingsModel settings(_alerts);
        settings.load();
        QCOMPARE(settings.keepAliveTimeoutMinimum(), shownMinimum);
        QCOMPARE(settings.keepAliveTimeout(), shownTimeout);
        // The raised value is stored only on Ok.
        settings.cancel();
        QCOMPARE(Preferences::keepaliveTimeout(), storedTimeout);
        // cancel does not reset the model, so this save still writes the raised value: in the
        // second row 33 replaces the stored 30.
        settings.save();
        QCOMPARE(Preferences::keepaliveTimeout(), static_cast<int>(shownTimeout));
    }

    void loweringTheFrequencyKeepsTheTimeout()
    {
        Preferences::setKeepaliveFrequency(15);
        Preferences::setKeepaliveTimeout(30);
        AdvancedSettingsModel settings(_alerts);
        settings.load();
        // 40 + 5 = 45 pushes the timeout up from 30. Going back to 15 lowers the minimum to 30
        // again but does not pull the timeout down with it.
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
        AdvancedSettingsModel settings(_alerts);
        settings.load();
        QSignalSpy closed(&settings, &AdvancedSettingsModel::closed);
        settings.setProperty("keepAliveEnabled", true);
        // Whole-number settings lose their fraction on save and are not rounded: 20.9 is stored as
        // 20, 50.7 as 50, and the 6.8 hours below as 6. The latency period keeps its 1.5.
        settings.setKeepAliveFrequency(20.9);
        settings.setKeepAliveTimeout(50.7);
        settings.setProperty("dailyResetEnabled", true);
        // Counted in minutes from midnight: 4 * 60 + 30 = 270, read back below as 04:30.
        settings.setDailyResetMinutes(4 * 60 + 30);
        settings.setProperty("idleResetEnabled", true);
        settings.setProperty("idleResetHours", 6.8);
        settings.setProperty("autoSwitch", true);
        settings.setProperty("sendLatency", true);
        settings.setProperty("latencyPeriod", 1.5);
        int muteEvents = 0;
        // The listener refers to a local variable while Preferences outlives the test, so it has
        // to be removed by its handle before the function returns.
        const auto handle = Preferences::addEventListener(
            PreferencesEvent::CHANNEL_MUTE_SETTING_CHANGED, [&](const Event&) { ++muteEvents; });
        settings.save();
        Preferences::removeEventListener(PreferencesEvent::CHANNEL_MUTE_SETTING_CHANGED, handle);
        QCOMPARE(closed.size(), 1);
        // Unchanged, the mute setting still tells the rows.
        QCOMPARE(muteEvents, 1);
        QVERIFY(Preferences::timeoutEnabled());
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

        AdvancedSettingsModel again(_alerts);
        again.load();
        QSignalSpy closedAgain(&again, &AdvancedSettingsModel::closed);
        // The store holds true from the save above, so finding true after cancel proves that this
        // change stayed in the model.
        again.setProperty("sendLatency", false);
        again.cancel();
        QCOMPARE(closedAgain.size(), 1);
        QVERIFY(Preferences::sendLatency());
    }

    // A folder where no recording can be written is refused with the storage alert; the
    // stored folder stays.
    void aRecordingFolderMustTakeRecordings_data()
    {
        // Holds a key into the test's table of paths, not a path. Qt Test calls the data function
        // before init, when this run's profile folder does not exist yet.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a folder") << "folder" << true;
        QTest::newRow("as the dialog's file URL") << "url" << true;
        QTest::newRow("a file, no folder") << "file" << false;
        QTest::newRow("not there") << "missing" << false;
        QTest::newRow("relative") << "relative" << false;
    }
    void aRecordingFolderMustTakeRecordings()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, taken);
        const QString folder = _profile->filePath("recordings");
        QVERIFY(QDir().mkpath(folder));
        QFile file(_profile->filePath("a-file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QHash<QString, QString> paths{{"folder", folder},
                                            {"url", QUrl::fromLocalFile(folder).toString()},
                                            {"file", file.fileName()},
                                            {"missing", _profile->filePath("nowhere/deeper")},
                                            {"relative", "recordings"}};
        // A presenter of its own, so that titles() holds just what this row raised. The member
        // _alerts is shared by all tests of the object.
        RecordingAlertPresenter alerts;
        AdvancedSettingsModel settings(alerts);
        // A refusal must leave whatever folder was set before, so the test does not need to know
        // the default.
        const QString before = settings.newsroom()->recordingFolder();
        settings.chooseRecordingFolder(paths.value(chosen));
        QCOMPARE(settings.newsroom()->recordingFolder(), taken ? folder : before);
        // A relative path is refused without an alert; the plain file and the missing folder are
        // refused with one.
        const bool alerted = !taken && chosen != "relative";
        QCOMPARE(alerts.titles(),
                 alerted ? QStringList{PermissionUtils::ALERT_TITLE} : QStringList());
        if (alerted)
            QCOMPARE(alerts.alerts().at(0).request.text, PermissionUtils::STORAGE_MESSAGE);
    }

private:
    std::unique_ptr<QTemporaryDir> _profile;
    RecordingAlertPresenter _alerts;
};

QTEST_GUILESS_MAIN(TestAdvancedSettingsModel)
#include "tst_advancedsettingsmodel.moc"
