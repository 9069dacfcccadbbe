/*
 * Checks the receiver's stored settings from both sides: what the getters make of an empty,
 * correct or wrongly typed store, and what the setters leave on disk. Preferences is used through
 * static calls, so its store and listeners outlive a single test; init() gives it a new folder and
 * cleanup() drops the listeners. The data-driven tests name a setting by key and find its getter
 * in one shared table. To see the disk and not values held in memory, a test opens a second
 * LocalStore or sets the profile folder again.
 */
#include "platform/store/LocalStore.h"
#include "receiver/Preferences.h"
#include "receiver/events/PreferencesEvent.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

using Getter = std::function<QVariant()>;

// Every accessor by its key, read as a QVariant.
const std::map<QString, Getter>& getters()
{
    // Built on the first call and not at start-up, so it does not depend on the order in which
    // globals of different source files are initialised.
    static const std::map<QString, Getter> table{
        {Preferences::SAVE_ACCOUNT_CHECKED,
         [] { return QVariant(Preferences::saveAccountInfoChecked()); }},
        {Preferences::AUTO_LOGIN, [] { return QVariant(Preferences::autoLogin()); }},
        {Preferences::TIMEOUT_ENABLED, [] { return QVariant(Preferences::timeoutEnabled()); }},
        {Preferences::KEEPALIVE_FREQUENCY,
         [] { return QVariant(Preferences::keepaliveFrequency()); }},
        {Preferences::KEEPALIVE_TIMEOUT, [] { return QVariant(Preferences::keepaliveTimeout()); }},
        {Preferences::DAILY_RESET_ENABLED,
         [] { return QVariant(Preferences::dailyResetEnabled()); }},
        {Preferences::DAILY_RESET_TIME, [] { return QVariant(Preferences::dailyResetTime()); }},
        {Preferences::IDLE_RESET_ENABLED, [] { return QVariant(Preferences::idleResetEnabled()); }},
        {Preferences::IDLE_RESET_HOURS, [] { return QVariant(Preferences::idleResetHours()); }},
        {Preferences::AUTO_ACTIVATE_NEXT_SLOT,
         [] { return QVariant(Preferences::autoActivateNextSlot()); }},
        {Preferences::ENABLE_MUTE_CHANNEL,
         [] { return QVariant(Preferences::enableMuteChannel()); }},
        {Preferences::LAST_MICROPHONE_SELECTED,
         [] { return QVariant(Preferences::lastMicrophoneSelected()); }},
        {Preferences::SEND_LATENCY, [] { return QVariant(Preferences::sendLatency()); }},
        {Preferences::LATENCY_UPDATE_PERIOD,
         [] { return QVariant(Preferences::latencyUpdatePeriod()); }},
        {Preferences::PROGRAMME_OUTPUT_DEVICE,
         [] { return QVariant(Preferences::programmeOutputDevice()); }},
        {Preferences::PREVIEW_OUTPUT_DEVICE,
         [] { return QVariant(Preferences::previewOutputDevice()); }},
    };
    return table;
}

// The default reset time, and also the answer when the stored value is no valid date and time.
const QDateTime MIDNIGHT(QDate(2000, 2, 1), QTime(0, 0), Qt::LocalTime);

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test and every data row, so no row sees what another one stored.
    void init()
    {
        // emplace() removes the previous folder before it makes the new one. If that fails, QtTest
        // skips the test function, so nothing is written to an unusable path.
        QVERIFY(_profile.emplace().isValid());
        Preferences::setProfileFolder(_profile->path());
    }

    // Listeners capture local variables of their test by reference. One left behind would touch
    // dead variables when a later test sets the mute option.
    void cleanup() { Preferences::removeEventListeners(); }

    // One row for each of the 16 entries in getters(); a new setting needs a line in both. Among
    // the on/off settings only autoActivateNextSlot starts as true.
    void aFreshStoreGivesTheDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("saveAccountChecked") << Preferences::SAVE_ACCOUNT_CHECKED << QVariant(false);
        QTest::newRow("autoLogin") << Preferences::AUTO_LOGIN << QVariant(false);
        QTest::newRow("timeoutEnabled") << Preferences::TIMEOUT_ENABLED << QVariant(false);
        QTest::newRow("keepaliveFrequency") << Preferences::KEEPALIVE_FREQUENCY << QVariant(15);
        QTest::newRow("keepaliveTimeout") << Preferences::KEEPALIVE_TIMEOUT << QVariant(45);
        QTest::newRow("dailyResetEnabled") << Preferences::DAILY_RESET_ENABLED << QVariant(false);
        QTest::newRow("dailyResetTime") << Preferences::DAILY_RESET_TIME << QVariant(MIDNIGHT);
        QTest::newRow("idleResetEnabled") << Preferences::IDLE_RESET_ENABLED << QVariant(false);
        QTest::newRow("idleResetHours") << Preferences::IDLE_RESET_HOURS << QVariant(12);
        QTest::newRow("autoActivateNextSlot")
            << Preferences::AUTO_ACTIVATE_NEXT_SLOT << QVariant(true);
        QTest::newRow("enableMuteChannel") << Preferences::ENABLE_MUTE_CHANNEL << QVariant(false);
        QTest::newRow("lastMicrophoneSelected")
            << Preferences::LAST_MICROPHONE_SELECTED << QVariant(QString());
        QTest::newRow("sendLatency") << Preferences::SEND_LATENCY << QVariant(false);
        QTest::newRow("latencyUpdatePeriod") << Preferences::LATENCY_UPDATE_PERIOD << QVariant(0.5);
        QTest::newRow("programmeOutputDevice")
            << Preferences::PROGRAMME_OUTPUT_DEVICE << QVariant(QByteArray());
        QTest::newRow("previewOutputDevice")
            << Preferences::PREVIEW_OUTPUT_DEVICE << QVariant(QByteArray());
    }

    void aFreshStoreGivesTheDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        // at() throws for a key that is not in the table, so a forgotten entry cannot pass as an
        // empty value.
        const QVariant value = getters().at(key)();
        QCOMPARE(value, expected);
        // A null and an empty string compare as equal, so this is checked apart. A
        // lastMicrophoneSelected() that returned "" instead of a null string would pass the line
        // above and fail here.
        QCOMPARE(value.toString().isNull(), expected.toString().isNull());
    }

    // The rule behind the rows: a value of the fitting type is returned, any other gives the
    // default and is not converted. Numbers are judged by value, so a whole-valued double serves
    // as an integer and an integer as a double.
    void storedValuesAreReadByType_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("expected");
        const QDateTime noon(QDate(2024, 5, 6), QTime(12, 30), Qt::LocalTime);

        QTest::newRow("autoLogin true")
            << Preferences::AUTO_LOGIN << QVariant(true) << QVariant(true);
        QTest::newRow("autoLogin as text")
            << Preferences::AUTO_LOGIN << QVariant(u"true"_s) << QVariant(false);
        QTest::newRow("saveAccountChecked as number")
            << Preferences::SAVE_ACCOUNT_CHECKED << QVariant(1) << QVariant(false);
        QTest::newRow("autoActivateNextSlot false")
            << Preferences::AUTO_ACTIVATE_NEXT_SLOT << QVariant(false) << QVariant(false);
        // Converted to a boolean, 0 would be false; true shows that the default was used.
        QTest::newRow("autoActivateNextSlot as number")
            << Preferences::AUTO_ACTIVATE_NEXT_SLOT << QVariant(0) << QVariant(true);
        QTest::newRow("keepaliveTimeout")
            << Preferences::KEEPALIVE_TIMEOUT << QVariant(60) << QVariant(60);
        QTest::newRow("keepaliveTimeout as text")
            << Preferences::KEEPALIVE_TIMEOUT << QVariant(u"60"_s) << QVariant(45);
        // Reading is stricter than setting: a stored 30.5 is rejected and gives 45, while the
        // setters cut a fraction off. The next row shows that 30.0 is accepted as 30.
        QTest::newRow("keepaliveTimeout with fraction")
            << Preferences::KEEPALIVE_TIMEOUT << QVariant(30.5) << QVariant(45);
        QTest::newRow("keepaliveTimeout as whole-valued number")
            << Preferences::KEEPALIVE_TIMEOUT << QVariant(30.0) << QVariant(30);
        // Two to the power of 40 does not fit an int. Keeping just its low 32 bits would give 0,
        // so the range must be checked before narrowing.
        QTest::newRow("keepaliveTimeout beyond int")
            << Preferences::KEEPALIVE_TIMEOUT << QVariant(qint64(1) << 40) << QVariant(45);
        // Qt would convert true to 1 hour; the default of 12 shows that a boolean does not count
        // as a number.
        QTest::newRow("idleResetHours as bool")
            << Preferences::IDLE_RESET_HOURS << QVariant(true) << QVariant(12);
        QTest::newRow("latencyUpdatePeriod")
            << Preferences::LATENCY_UPDATE_PERIOD << QVariant(1.25) << QVariant(1.25);
        QTest::newRow("latencyUpdatePeriod whole")
            << Preferences::LATENCY_UPDATE_PERIOD << QVariant(2) << QVariant(2.0);
        QTest::newRow("latencyUpdatePeriod as text")
            << Preferences::LATENCY_UPDATE_PERIOD << QVariant(u"2"_s) << QVariant(0.5);
        QTest::newRow("dailyResetTime")
            << Preferences::DAILY_RESET_TIME << QVariant(noon) << QVariant(noon);
        // The type is right here but the date is not valid, so the getter has to check both.
        QTest::newRow("dailyResetTime invalid")
            << Preferences::DAILY_RESET_TIME << QVariant(QDateTime()) << QVariant(MIDNIGHT);
        QTest::newRow("dailyResetTime as text")
            << Preferences::DAILY_RESET_TIME << QVariant(u"12:30"_s) << QVariant(MIDNIGHT);
        QTest::newRow("lastMicrophoneSelected") << Preferences::LAST_MICROPHONE_SELECTED
                                                << QVariant(u"USB Mic"_s) << QVariant(u"USB Mic"_s);
        QTest::newRow("lastMicrophoneSelected as number")
            << Preferences::LAST_MICROPHONE_SELECTED << QVariant(5) << QVariant(QString());
        QTest::newRow("sendLatency as text")
            << Preferences::SEND_LATENCY << QVariant(u"yes"_s) << QVariant(false);
        // Device ids are stored as text but returned as bytes.
        QTest::newRow("programmeOutputDevice")
            << Preferences::PROGRAMME_OUTPUT_DEVICE << QVariant(u"alsa_output.usb-desk.analog"_s)
            << QVariant(QByteArray("alsa_output.usb-desk.analog"));
        QTest::newRow("previewOutputDevice as number")
            << Preferences::PREVIEW_OUTPUT_DEVICE << QVariant(3) << QVariant(QByteArray());
    }

    void storedValuesAreReadByType()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);
        // Written by another hand, then read by the preferences from disk.
        QVERIFY(LocalStore(_profile->path(), Preferences::STORE_NAME).setValue(key, stored));
        Preferences::setProfileFolder(_profile->path());
        QCOMPARE(getters().at(key)(), expected);
    }

    // Each value differs from its default, for example 20 against 15 or false against true for
    // autoActivateNextSlot, so a setter that did nothing would be noticed.
    void everySetterWritesTheDiskAtOnce()
    {
        const QDateTime at(QDate(2000, 2, 1), QTime(3, 0), Qt::LocalTime);
        Preferences::setSaveAccountInfoChecked(true);
        Preferences::setAutoLogin(true);
        Preferences::setTimeoutEnabled(true);
        Preferences::setKeepaliveFrequency(20);
        Preferences::setKeepaliveTimeout(50);
        Preferences::setDailyResetEnabled(true);
        Preferences::setDailyResetTime(at);
        Preferences::setIdleResetEnabled(true);
        Preferences::setIdleResetHours(3);
        Preferences::setAutoActivateNextSlot(false);
        Preferences::setEnableMuteChannel(true);
        Preferences::setLastMicrophoneSelected(u"USB Mic"_s);
        Preferences::setSendLatency(true);
        Preferences::setLatencyUpdatePeriod(1.5);

        // Another reader of the file sees every value under its key, the store still open.
        const LocalStore disk(_profile->path(), Preferences::STORE_NAME);
        // The keys are spelled out here instead of taken from the constants. Changing the text of
        // one of these constants would orphan values in existing profiles, and this makes it fail.
        QCOMPARE(disk.value(u"saveAccountChecked"_s), QVariant(true));
        QCOMPARE(disk.value(u"keepaliveTimeout"_s), QVariant(qint64(50)));
        QCOMPARE(disk.value(u"dailyResetTime"_s), QVariant(at));
        QCOMPARE(disk.value(u"lastMicrophoneSelected"_s), QVariant(u"USB Mic"_s));
        // One key for each of the 14 setters called above. Settings nobody has set, such as the
        // output devices, are not written with their defaults.
        QCOMPARE(disk.keys().size(), 14);

        Preferences::setProfileFolder(_profile->path()); // as after a restart
        QCOMPARE(Preferences::saveAccountInfoChecked(), true);
        QCOMPARE(Preferences::autoLogin(), true);
        QCOMPARE(Preferences::timeoutEnabled(), true);
        QCOMPARE(Preferences::keepaliveFrequency(), 20);
        QCOMPARE(Preferences::keepaliveTimeout(), 50);
        QCOMPARE(Preferences::dailyResetEnabled(), true);
        QCOMPARE(Preferences::dailyResetTime(), at);
        QCOMPARE(Preferences::idleResetEnabled(), true);
        QCOMPARE(Preferences::idleResetHours(), 3);
        QCOMPARE(Preferences::autoActivateNextSlot(), false);
        QCOMPARE(Preferences::enableMuteChannel(), true);
        QCOMPARE(Preferences::lastMicrophoneSelected(), u"USB Mic"_s);
        QCOMPARE(Preferences::sendLatency(), true);
        QCOMPARE(Preferences::latencyUpdatePeriod(), 1.5);

        // A null string takes the choice back: the getter then answers as it does for a fresh
        // store.
        Preferences::setLastMicrophoneSelected(QString());
        QVERIFY(Preferences::lastMicrophoneSelected().isNull());
    }

    // Fractions are cut towards zero, so -1.5 becomes -1 and not -2. Negative results are kept as
    // they are, and a value above the int range is limited to the largest int instead of wrapping.
    void wholeNumberSettersCutTheFraction_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("stored");
        QTest::newRow("20.9") << 20.9 << 20;
        QTest::newRow("-1.5") << -1.5 << -1;
        QTest::newRow("0.999") << 0.999 << 0;
        QTest::newRow("beyond int") << 1e12 << std::numeric_limits<int>::max();
    }

    // The three whole-number settings must follow the same rule, so each row goes through all of
    // them.
    void wholeNumberSettersCutTheFraction()
    {
        QFETCH(double, value);
        QFETCH(int, stored);
        Preferences::setKeepaliveFrequency(value);
        Preferences::setKeepaliveTimeout(value);
        Preferences::setIdleResetHours(value);
        QCOMPARE(Preferences::keepaliveFrequency(), stored);
        QCOMPARE(Preferences::keepaliveTimeout(), stored);
        QCOMPARE(Preferences::idleResetHours(), stored);
        QCOMPARE(LocalStore(_profile->path(), Preferences::STORE_NAME).value(u"idleResetHours"_s),
                 QVariant(qint64(stored)));
    }

    // NaN and infinity are refused with a warning that names the key, and the earlier value stays:
    // 60 where one was stored, the default 0.5 where none was.
    void noNumberIsStoredForNotANumber()
    {
        Preferences::setKeepaliveTimeout(60);
        // Must come before the call that warns. QtTest also fails the test if the announced
        // message never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"keepaliveTimeout"_s));
        Preferences::setKeepaliveTimeout(qQNaN());
        QCOMPARE(Preferences::keepaliveTimeout(), 60);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"latencyUpdatePeriod"_s));
        Preferences::setLatencyUpdatePeriod(qInf());
        QCOMPARE(Preferences::latencyUpdatePeriod(), 0.5);
    }

    // The event is raised at every set, even when the value stays the same: on, on, off gives
    // three entries. It carries no data, so a listener has to ask the getter.
    void theMuteSettingRaisesAnEventAtEverySet()
    {
        QStringList seen;
        Preferences::addEventListener(
            PreferencesEvent::CHANNEL_MUTE_SETTING_CHANGED, [&seen](const Event& event) {
                // Inside the lambda a failed QVERIFY leaves only the lambda, but the test is still
                // marked as failed.
                QVERIFY(!event.bubbles());
                QVERIFY(!event.data().isValid());
                // Reading the setting here proves the order: the new value is in place before the
                // listeners are called.
                seen << (Preferences::enableMuteChannel() ? u"on"_s : u"off"_s);
            });
        Preferences::setEnableMuteChannel(true);
        Preferences::setEnableMuteChannel(true);
        Preferences::setEnableMuteChannel(false);
        // No other setter raises it.
        Preferences::setSendLatency(true);
        Preferences::setAutoActivateNextSlot(false);
        QCOMPARE(seen, (QStringList{u"on"_s, u"on"_s, u"off"_s}));

        // Removing by type alone takes away all listeners of that type, so the next set leaves the
        // count at 3.
        Preferences::removeEventListeners(PreferencesEvent::CHANNEL_MUTE_SETTING_CHANGED);
        Preferences::setEnableMuteChannel(true);
        QCOMPARE(seen.size(), 3);
    }

    // The two listeners add 1 and 10, so the sum tells which of them ran: 10 means only the
    // second, 11 both, and 1 that the wrong one was removed.
    void listenersAreRemovedOneByOne()
    {
        int calls = 0;
        const ListenerHandle handle = Preferences::addEventListener(
            PreferencesEvent::CHANNEL_MUTE_SETTING_CHANGED, [&calls](const Event&) { ++calls; });
        Preferences::addEventListener(PreferencesEvent::CHANNEL_MUTE_SETTING_CHANGED,
                                      [&calls](const Event&) { calls += 10; });
        Preferences::removeEventListener(PreferencesEvent::CHANNEL_MUTE_SETTING_CHANGED, handle);
        // False is already the default, yet the event still comes, as it does not depend on a
        // change.
        Preferences::setEnableMuteChannel(false);
        QCOMPARE(calls, 10);
    }

private:
    // Optional so that init() can replace the folder for each test. The folder is deleted together
    // with the object, so it has to live as long as Preferences uses it.
    std::optional<QTemporaryDir> _profile;
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
