#pragma once

#include "receiver/controls/BroadcastSettingsModel.h"
#include "receiver/models/NewsroomSettingsModel.h"
#include "shared/controls/PermissionUtils.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// What the advanced settings window edits: eleven preferences, loaded when the window opens
// and written only on Ok, and the newsroom section (recording, lost-audio notification),
// whose model writes every change at once. The keep-alive timeout follows the frequency: never
// under frequency + 5 seconds, never under MIN_KEEP_ALIVE_TIMEOUT. Ok and Cancel both close.
class AdvancedSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen for each opening of the window")
    Q_PROPERTY(bool keepAliveEnabled MEMBER _keepAliveEnabled NOTIFY valuesChanged)
    Q_PROPERTY(double keepAliveFrequency READ keepAliveFrequency WRITE setKeepAliveFrequency NOTIFY
                   valuesChanged)
    Q_PROPERTY(double keepAliveTimeout READ keepAliveTimeout WRITE setKeepAliveTimeout NOTIFY
                   valuesChanged)
    Q_PROPERTY(double keepAliveTimeoutMinimum READ keepAliveTimeoutMinimum NOTIFY valuesChanged)
    Q_PROPERTY(bool dailyResetEnabled MEMBER _dailyResetEnabled NOTIFY valuesChanged)
    Q_PROPERTY(int dailyResetMinutes READ dailyResetMinutes WRITE setDailyResetMinutes NOTIFY
                   valuesChanged)
    Q_PROPERTY(bool idleResetEnabled MEMBER _idleResetEnabled NOTIFY valuesChanged)
    Q_PROPERTY(double idleResetHours MEMBER _idleResetHours NOTIFY valuesChanged)
    Q_PROPERTY(bool autoSwitch MEMBER _autoSwitch NOTIFY valuesChanged)
    Q_PROPERTY(bool muteChannel MEMBER _muteChannel NOTIFY valuesChanged)
    Q_PROPERTY(bool sendLatency MEMBER _sendLatency NOTIFY valuesChanged)
    Q_PROPERTY(double latencyPeriod MEMBER _latencyPeriod NOTIFY valuesChanged)
    Q_PROPERTY(NewsroomSettingsModel* newsroom READ newsroom CONSTANT)
    Q_PROPERTY(BroadcastSettingsModel* broadcast READ broadcast CONSTANT)

public:
    static constexpr double MIN_KEEP_ALIVE_TIMEOUT = 30;
    static constexpr double TIMEOUT_MARGIN = 5;
    static constexpr double KEEP_ALIVE_TIMEOUT_MAXIMUM = 600;

    // alerts: where a refused recording folder is told.
    explicit AdvancedSettingsModel(IAlertPresenter& alerts, QObject* parent = nullptr);

    // Reads the preferences into the controls, in the window's order.
    Q_INVOKABLE void load();
    // Ok: writes the eleven preferences in the window's order, then closes.
    Q_INVOKABLE void save();
    // Cancel: closes, writing nothing.
    Q_INVOKABLE void cancel();
    // The folder dialog's choice (a path or a file URL): taken for the recordings once
    // recordings can be written there; otherwise the storage permission alert, and the
    // folder stays.
    Q_INVOKABLE void chooseRecordingFolder(const QString& folder);

    double keepAliveFrequency() const { return _keepAliveFrequency; }
    void setKeepAliveFrequency(double seconds);
    double keepAliveTimeout() const { return _keepAliveTimeout; }
    void setKeepAliveTimeout(double seconds);
    double keepAliveTimeoutMinimum() const { return _timeoutMinimum; }
    // The daily reset's time of day in minutes after midnight.
    int dailyResetMinutes() const;
    void setDailyResetMinutes(int minutes);
    QDateTime dailyResetTime() const { return _dailyResetTime; }
    NewsroomSettingsModel* newsroom() const { return _newsroom; }
    BroadcastSettingsModel* broadcast() const { return _broadcast; }

signals:
    void valuesChanged();
    // After Ok and after Cancel alike.
    void closed();

private:
    bool _keepAliveEnabled = false;
    double _keepAliveFrequency = 0;
    double _keepAliveTimeout = 0;
    double _timeoutMinimum = MIN_KEEP_ALIVE_TIMEOUT;
    bool _dailyResetEnabled = false;
    QDateTime _dailyResetTime;
    bool _idleResetEnabled = false;
    double _idleResetHours = 0;
    bool _autoSwitch = false;
    bool _muteChannel = false;
    bool _sendLatency = false;
    double _latencyPeriod = 0;
    PermissionUtils _permissions;
    NewsroomSettingsModel* _newsroom;
    BroadcastSettingsModel* _broadcast;
};
