/*
 * Holds a working copy of the preferences while the settings window edits them. load() fills the
 * copy, the setters keep its values consistent and announce them through valuesChanged(), and
 * save() writes it back. load() has to run before save(), since the fields otherwise still hold
 * false and 0, which would overwrite the stored settings. The recording folder bypasses the copy
 * and goes straight to the newsroom model, so cancel() doesn't undo it.
 */
#include "AdvancedSettingsModel.h"

#include "receiver/Preferences.h"

#include <QDir>
#include <QUrl>

#include <algorithm>

AdvancedSettingsModel::AdvancedSettingsModel(IAlertPresenter& alerts, QObject* parent)
    : QObject(parent), _dailyResetTime(Preferences::defaultDailyResetTime()), _permissions(alerts),
      _newsroom(new NewsroomSettingsModel(this)), _broadcast(new BroadcastSettingsModel(this))
{
}

void AdvancedSettingsModel::load()
{
    // The timeout first, so that the frequency's rule may raise a stored timeout too short.
    _keepAliveTimeout = Preferences::keepaliveTimeout();
    // Goes through the setter to compute the timeout's minimum as well; its valuesChanged() comes
    // before the fields below are read, hence the second one at the end.
    setKeepAliveFrequency(Preferences::keepaliveFrequency());
    _keepAliveEnabled = Preferences::timeoutEnabled();
    _dailyResetEnabled = Preferences::dailyResetEnabled();
    _dailyResetTime = Preferences::dailyResetTime();
    _idleResetEnabled = Preferences::idleResetEnabled();
    _idleResetHours = Preferences::idleResetHours();
    _autoSwitch = Preferences::autoActivateNextSlot();
    _muteChannel = Preferences::enableMuteChannel();
    _sendLatency = Preferences::sendLatency();
    _latencyPeriod = Preferences::latencyUpdatePeriod();
    emit valuesChanged();
}

void AdvancedSettingsModel::save()
{
    Preferences::setTimeoutEnabled(_keepAliveEnabled);
    // The casts drop fractions but keep the margin: 40.5 and 45.5 are stored as 40 and 45.
    Preferences::setKeepaliveFrequency(static_cast<int>(_keepAliveFrequency));
    Preferences::setKeepaliveTimeout(static_cast<int>(_keepAliveTimeout));
    Preferences::setDailyResetEnabled(_dailyResetEnabled);
    Preferences::setDailyResetTime(_dailyResetTime);
    Preferences::setIdleResetEnabled(_idleResetEnabled);
    Preferences::setIdleResetHours(static_cast<int>(_idleResetHours));
    Preferences::setAutoActivateNextSlot(_autoSwitch);
    Preferences::setEnableMuteChannel(_muteChannel);
    Preferences::setSendLatency(_sendLatency);
    Preferences::setLatencyUpdatePeriod(_latencyPeriod);
    emit closed();
}

void AdvancedSettingsModel::cancel()
{
    emit closed();
}

void AdvancedSettingsModel::setKeepAliveFrequency(double seconds)
{
    _keepAliveFrequency = seconds;
    // A frequency of 15 gives a minimum of 30, one of 40 gives 45 and lifts a timeout of 30 to 45.
    // Going back to 15 lowers the minimum only; the timeout stays at 45.
    _timeoutMinimum = std::max(seconds + TIMEOUT_MARGIN, MIN_KEEP_ALIVE_TIMEOUT);
    _keepAliveTimeout = std::max(_keepAliveTimeout, _timeoutMinimum);
    emit valuesChanged();
}

void AdvancedSettingsModel::setKeepAliveTimeout(double seconds)
{
    _keepAliveTimeout = std::max(seconds, _timeoutMinimum);
    emit valuesChanged();
}

int AdvancedSettingsModel::dailyResetMinutes() const
{
    const QTime time = _dailyResetTime.time();
    return time.hour() * 60 + time.minute();
}

void AdvancedSettingsModel::setDailyResetMinutes(int minutes)
{
    // Capped at 1439, that is 23:59, because 1440 would make 24:00, an invalid QTime.
    minutes = std::clamp(minutes, 0, 24 * 60 - 1);
    _dailyResetTime.setTime(QTime(minutes / 60, minutes % 60));
    emit valuesChanged();
}

void AdvancedSettingsModel::chooseRecordingFolder(const QString& folder)
{
    const QUrl url(folder);
    const QString path = url.isLocalFile() ? url.toLocalFile() : folder;
    // A relative path, or an empty one, is dropped without an alert.
    if (!QDir::isAbsolutePath(path))
        return;
    // A recording as it would be written there.
    const QString recording = QDir(path).filePath(
        QStringLiteral("recording.%1").arg(_newsroom->recordingFormat().toLower()));
    // The folder is set only from the callback, which holds its own copy of the path.
    _permissions.checkFilePermission(recording,
                                     [this, path] { _newsroom->setRecordingFolder(path); });
}
