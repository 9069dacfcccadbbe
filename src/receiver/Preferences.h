#pragma once

#include "shared/interfaces/IEventDispatcher.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// The receiver's persisted settings, in the local store "TessavoReceiver" of the profile.
// Nothing caches them: every getter reads the store, every setter writes it to disk before
// it returns. A stored value of the wrong type reads as the default.
class Preferences
{
public:
    static inline const QString STORE_NAME = QStringLiteral("TessavoReceiver");

    static inline const QString SAVE_ACCOUNT_CHECKED = QStringLiteral("saveAccountChecked");
    static inline const QString AUTO_LOGIN = QStringLiteral("autoLogin");
    static inline const QString TIMEOUT_ENABLED = QStringLiteral("timeoutEnabled");
    static inline const QString KEEPALIVE_FREQUENCY = QStringLiteral("keepaliveFrequency");
    static inline const QString KEEPALIVE_TIMEOUT = QStringLiteral("keepaliveTimeout");
    static inline const QString DAILY_RESET_ENABLED = QStringLiteral("dailyResetEnabled");
    static inline const QString DAILY_RESET_TIME = QStringLiteral("dailyResetTime");
    static inline const QString IDLE_RESET_ENABLED = QStringLiteral("idleResetEnabled");
    static inline const QString IDLE_RESET_HOURS = QStringLiteral("idleResetHours");
    static inline const QString AUTO_ACTIVATE_NEXT_SLOT = QStringLiteral("autoActivateNextSlot");
    static inline const QString ENABLE_MUTE_CHANNEL = QStringLiteral("enableMuteChannel");
    static inline const QString LAST_MICROPHONE_SELECTED = QStringLiteral("lastMicrophoneSelected");
    static inline const QString SEND_LATENCY = QStringLiteral("sendLatency");
    static inline const QString LATENCY_UPDATE_PERIOD = QStringLiteral("latencyUpdatePeriod");
    // Output devices by id, beside the keys above.
    static inline const QString PROGRAMME_OUTPUT_DEVICE = QStringLiteral("programmeOutputDevice");
    static inline const QString PREVIEW_OUTPUT_DEVICE = QStringLiteral("previewOutputDevice");

    static constexpr int DEFAULT_KEEPALIVE_FREQUENCY = 15;
    static constexpr int DEFAULT_KEEPALIVE_TIMEOUT = 45;
    static constexpr int DEFAULT_IDLE_RESET_HOURS = 12;
    static constexpr double DEFAULT_LATENCY_UPDATE_PERIOD = 0.5;
    // 1 February 2000, midnight local time; only the time of day counts.
    static QDateTime defaultDailyResetTime();

    Preferences() = delete;

    // Where the store lives; the shell gives the profile folder at start, tests a folder of
    // their own. Closes an open store: the next access reads it from the new folder.
    static void setProfileFolder(const QString& folder);
    static QString profileFolder();

    // Opens the store once; every getter and setter calls it first.
    static void init();

    static bool saveAccountInfoChecked();
    static void setSaveAccountInfoChecked(bool value);
    static bool autoLogin();
    static void setAutoLogin(bool value);
    static bool timeoutEnabled();
    static void setTimeoutEnabled(bool value);
    // Whole seconds.
    static int keepaliveFrequency();
    static void setKeepaliveFrequency(double seconds);
    // Whole seconds.
    static int keepaliveTimeout();
    static void setKeepaliveTimeout(double seconds);
    static bool dailyResetEnabled();
    static void setDailyResetEnabled(bool value);
    static QDateTime dailyResetTime();
    static void setDailyResetTime(const QDateTime& value);
    static bool idleResetEnabled();
    static void setIdleResetEnabled(bool value);
    // Whole hours.
    static int idleResetHours();
    static void setIdleResetHours(double hours);
    static bool autoActivateNextSlot();
    static void setAutoActivateNextSlot(bool value);
    // Raises CHANNEL_MUTE_SETTING_CHANGED at every call, changed or not.
    static bool enableMuteChannel();
    static void setEnableMuteChannel(bool value);
    // A device name; null when none was chosen. Setting null forgets it.
    static QString lastMicrophoneSelected();
    static void setLastMicrophoneSelected(const QString& deviceName);
    static bool sendLatency();
    static void setSendLatency(bool value);
    // Seconds, with fraction.
    static double latencyUpdatePeriod();
    static void setLatencyUpdatePeriod(double seconds);
    // Device ids (not names); empty for the system's default. Setting empty forgets it.
    static QByteArray programmeOutputDevice();
    static void setProgrammeOutputDevice(const QByteArray& id);
    static QByteArray previewOutputDevice();
    static void setPreviewOutputDevice(const QByteArray& id);

    // Raw access for the settings kept beside these keys in the same store.
    static QVariant storedValue(const QString& key);
    static void storeValue(const QString& key, const QVariant& value);

    // One event source for the whole class.
    static ListenerHandle addEventListener(const QString& type, EventListener listener);
    static ListenerHandle addEventListener(const QString& type, const QObject* context,
                                           EventListener listener);
    static void removeEventListener(const QString& type, ListenerHandle handle);
    // Without a type: every listener of every type.
    static void removeEventListeners(const QString& type = {});
};
