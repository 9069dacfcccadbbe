/*
 * Reads and writes the receiver's settings through one store, which is opened on first use and
 * held in a shared state together with the chosen folder and the event dispatcher. The typed
 * getters check the type of what is stored and give a default when it does not fit, so a damaged
 * or missing entry does not reach the caller. The setters end in a common write, those for numbers
 * after refusing values that are not finite. Choosing another profile folder drops the open store,
 * and the next access opens one there.
 */
#include "Preferences.h"

#include "platform/store/LocalStore.h"
#include "receiver/events/PreferencesEvent.h"
#include "shared/interfaces/EventDispatcher.h"

#include <QDebug>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace {

struct State
{
    // Without a value the platform's own data folder applies.
    std::optional<QString> folder;
    std::unique_ptr<LocalStore> store;
    EventDispatcher events;
};

// The one instance is built on the first call and lives until the program ends.
State& state()
{
    static State instance;
    return instance;
}

// Opens the store if need be, so the pointer is set when it is followed. The reference is good
// only until setProfileFolder() drops the store; fetch it anew for each access.
LocalStore& store()
{
    Preferences::init();
    return *state().store;
}

QVariant stored(const QString& key)
{
    return store().value(key);
}

// A missing entry and one of any other type, such as the number 1, both count as false.
bool readTrue(const QString& key)
{
    const QVariant value = stored(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

bool readBool(const QString& key, bool fallback)
{
    const QVariant value = stored(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

// A number with a fraction, or one out of range, is no whole number.
int readWhole(const QString& key, int fallback)
{
    const QVariant value = stored(key);
    // A whole number may be held as an integer or as a double, so both are accepted: 30 and 30.0
    // give 30, while 30.5 and 3000000000 give the fallback.
    if (value.typeId() == QMetaType::LongLong) {
        const qint64 whole = value.toLongLong();
        if (whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max())
            return int(whole);
    } else if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        // NaN fails the first test because it equals nothing, and the infinities fail the range,
        // so the cast only sees values that an int can hold.
        if (std::trunc(number) == number && number >= std::numeric_limits<int>::min() &&
            number <= std::numeric_limits<int>::max())
            return int(number);
    }
    return fallback;
}

double readNumber(const QString& key, double fallback)
{
    const QVariant value = stored(key);
    // A setting such as 2 may be held as an integer although it is used as a double.
    if (value.typeId() == QMetaType::LongLong)
        return double(value.toLongLong());
    if (value.typeId() == QMetaType::Double && std::isfinite(value.toDouble()))
        return value.toDouble();
    return fallback;
}

void write(const QString& key, const QVariant& value)
{
    store().setValue(key, value);
}

// Cut towards zero; values no whole number can hold are refused.
void writeWhole(const QString& key, double value)
{
    // This has to come before the clamp, which lets NaN through to a cast that is undefined for
    // it.
    if (!std::isfinite(value)) {
        qWarning() << "Preferences:" << key << "takes whole numbers, not" << value;
        return;
    }
    // For example, -2.7 becomes -2 and 3000000000 becomes 2147483647, so what is written always
    // fits the range that readWhole() accepts.
    const double whole = std::clamp(std::trunc(value), double(std::numeric_limits<int>::min()),
                                    double(std::numeric_limits<int>::max()));
    write(key, qint64(whole));
}

} // namespace

QDateTime Preferences::defaultDailyResetTime()
{
    // Midnight in the machine's local time zone.
    return QDateTime(QDate(2000, 2, 1), QTime(0, 0, 0), Qt::LocalTime);
}

void Preferences::setProfileFolder(const QString& folder)
{
    state().folder = folder;
    // The new folder takes effect at the next access, which finds no store and opens one there.
    state().store.reset();
}

QString Preferences::profileFolder()
{
    if (state().folder)
        return *state().folder;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void Preferences::init()
{
    // While a store is open, further calls do nothing, which lets store() call this at every
    // access.
    if (!state().store)
        state().store = std::make_unique<LocalStore>(profileFolder(), STORE_NAME);
}

bool Preferences::saveAccountInfoChecked()
{
    return readTrue(SAVE_ACCOUNT_CHECKED);
}

void Preferences::setSaveAccountInfoChecked(bool value)
{
    write(SAVE_ACCOUNT_CHECKED, value);
}

bool Preferences::autoLogin()
{
    return readTrue(AUTO_LOGIN);
}

void Preferences::setAutoLogin(bool value)
{
    write(AUTO_LOGIN, value);
}

bool Preferences::timeoutEnabled()
{
    return readBool(TIMEOUT_ENABLED, false);
}

void Preferences::setTimeoutEnabled(bool value)
{
    write(TIMEOUT_ENABLED, value);
}

int Preferences::keepaliveFrequency()
{
    // Only the type and the int range are checked; a stored 0 or negative number is returned as it
    // stands.
    return readWhole(KEEPALIVE_FREQUENCY, DEFAULT_KEEPALIVE_FREQUENCY);
}

void Preferences::setKeepaliveFrequency(double seconds)
{
    // Fractions are cut, not rounded: 12.9 seconds are stored as 12.
    writeWhole(KEEPALIVE_FREQUENCY, seconds);
}

int Preferences::keepaliveTimeout()
{
    return readWhole(KEEPALIVE_TIMEOUT, DEFAULT_KEEPALIVE_TIMEOUT);
}

void Preferences::setKeepaliveTimeout(double seconds)
{
    writeWhole(KEEPALIVE_TIMEOUT, seconds);
}

bool Preferences::dailyResetEnabled()
{
    return readBool(DAILY_RESET_ENABLED, false);
}

void Preferences::setDailyResetEnabled(bool value)
{
    write(DAILY_RESET_ENABLED, value);
}

QDateTime Preferences::dailyResetTime()
{
    const QVariant value = stored(DAILY_RESET_TIME);
    // An entry of the right type can still hold an invalid date, which would be of no use to the
    // caller.
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime();
    return defaultDailyResetTime();
}

void Preferences::setDailyResetTime(const QDateTime& value)
{
    write(DAILY_RESET_TIME, value);
}

bool Preferences::idleResetEnabled()
{
    return readBool(IDLE_RESET_ENABLED, false);
}

void Preferences::setIdleResetEnabled(bool value)
{
    write(IDLE_RESET_ENABLED, value);
}

int Preferences::idleResetHours()
{
    return readWhole(IDLE_RESET_HOURS, DEFAULT_IDLE_RESET_HOURS);
}

void Preferences::setIdleResetHours(double hours)
{
    writeWhole(IDLE_RESET_HOURS, hours);
}

bool Preferences::autoActivateNextSlot()
{
    // The one switch here that is on until the user turns it off.
    return readBool(AUTO_ACTIVATE_NEXT_SLOT, true);
}

void Preferences::setAutoActivateNextSlot(bool value)
{
    write(AUTO_ACTIVATE_NEXT_SLOT, value);
}

bool Preferences::enableMuteChannel()
{
    return readBool(ENABLE_MUTE_CHANNEL, false);
}

void Preferences::setEnableMuteChannel(bool value)
{
    write(ENABLE_MUTE_CHANNEL, value);
    // Sent after the write, so a listener that reads the setting gets the new value. It goes out
    // at every call, even if the value is the same as before.
    state().events.dispatchEvent(PreferencesEvent(PreferencesEvent::CHANNEL_MUTE_SETTING_CHANGED));
}

QString Preferences::lastMicrophoneSelected()
{
    const QVariant value = stored(LAST_MICROPHONE_SELECTED);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

void Preferences::setLastMicrophoneSelected(const QString& deviceName)
{
    // A null name means that there is no selection and removes the entry; an empty name that is
    // not null is stored.
    if (deviceName.isNull())
        store().remove(LAST_MICROPHONE_SELECTED);
    else
        write(LAST_MICROPHONE_SELECTED, deviceName);
}

QVariant Preferences::storedValue(const QString& key)
{
    // The value is handed out as it is stored, so callers have to check its type, as
    // NewsroomPreferences does.
    return stored(key);
}

void Preferences::storeValue(const QString& key, const QVariant& value)
{
    write(key, value);
}

namespace {

QByteArray readDeviceId(const QString& key)
{
    // Device ids are bytes but are kept as UTF-8 text, so an id must be valid UTF-8 to come back
    // unchanged.
    const QVariant value = stored(key);
    return value.typeId() == QMetaType::QString ? value.toString().toUtf8() : QByteArray();
}

void writeDeviceId(const QString& key, const QByteArray& id)
{
    // An empty id removes the entry, and reading it then gives an empty id again, the same as for
    // a device never chosen.
    if (id.isEmpty())
        store().remove(key);
    else
        write(key, QString::fromUtf8(id));
}

} // namespace

QByteArray Preferences::programmeOutputDevice()
{
    return readDeviceId(PROGRAMME_OUTPUT_DEVICE);
}

void Preferences::setProgrammeOutputDevice(const QByteArray& id)
{
    writeDeviceId(PROGRAMME_OUTPUT_DEVICE, id);
}

QByteArray Preferences::previewOutputDevice()
{
    return readDeviceId(PREVIEW_OUTPUT_DEVICE);
}

void Preferences::setPreviewOutputDevice(const QByteArray& id)
{
    writeDeviceId(PREVIEW_OUTPUT_DEVICE, id);
}

bool Preferences::sendLatency()
{
    return readBool(SEND_LATENCY, false);
}

void Preferences::setSendLatency(bool value)
{
    write(SEND_LATENCY, value);
}

double Preferences::latencyUpdatePeriod()
{
    // Unlike the keepalive settings this one keeps its fraction: 0.5 is stored and read as 0.5.
    return readNumber(LATENCY_UPDATE_PERIOD, DEFAULT_LATENCY_UPDATE_PERIOD);
}

void Preferences::setLatencyUpdatePeriod(double seconds)
{
    // A refused value leaves the stored period as it was.
    if (!std::isfinite(seconds)) {
        qWarning() << "Preferences:" << LATENCY_UPDATE_PERIOD << "takes a number of seconds, not"
                   << seconds;
        return;
    }
    write(LATENCY_UPDATE_PERIOD, seconds);
}

ListenerHandle Preferences::addEventListener(const QString& type, EventListener listener)
{
    // Listeners belong to the shared state and not to the store, so they stay registered when the
    // profile folder changes.
    return state().events.addEventListener(type, std::move(listener));
}

ListenerHandle Preferences::addEventListener(const QString& type, const QObject* context,
                                             EventListener listener)
{
    // The context ties the listener to the life of that object.
    return state().events.addEventListener(type, context, std::move(listener));
}

void Preferences::removeEventListener(const QString& type, ListenerHandle handle)
{
    // The handle is the one that addEventListener() returned for the same type.
    state().events.removeEventListener(type, handle);
}

void Preferences::removeEventListeners(const QString& type)
{
    state().events.removeEventListeners(type);
}
