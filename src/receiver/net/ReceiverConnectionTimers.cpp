// Keep-alive, reconnection with the availability probe, idle and daily resets.
#include "ReceiverConnection.h"

#include "platform/net/IAvailabilityProbe.h"
#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/IRemoteSharedObject.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "receiver/Preferences.h"
#include "receiver/events/ConnectionEvent.h"
#include "shared/interfaces/IAlertPresenter.h"
#include "shared/net/ChannelProtocol.h"
#include "utils/TimeUtils.h"

#include <QDateTime>

#include <algorithm>

using namespace ChannelProtocol;

void ReceiverConnection::startKeepAlive()
{
    _tmrSendKeepAlive->reset();
    _tmrSendKeepAlive->setCallback([this] { onKeepAliveTick(); });
    _tmrSendKeepAlive->start();
    _tmrContact->setCallback([this] { onContactTick(); });
    if (!_tmrContact->isActive())
        _tmrContact->start();
    sendKeepAlive();
}

void ReceiverConnection::sendKeepAlive()
{
    const QString value =
        receiverKeepAliveValue(_clock.currentMSecsSinceEpoch(), Preferences::keepaliveFrequency(),
                               Preferences::keepaliveTimeout());
    // An unchanged value notifies nobody, so only a new one waits for its confirmation.
    if (value != _strLastKeepAlive && _rsoChannelControl && _rsoChannelControl->isConnected()) {
        _strLastKeepAlive = value;
        ++_numKeepAlivesUnconfirmed;
    }
    writeChannelControl(PROPERTY_KEEP_ALIVE_RECEIVER, value);
}

void ReceiverConnection::onKeepAliveSync(const QList<SharedObjectChange>& changes)
{
    const qint64 now = _clock.currentMSecsSinceEpoch();
    if (_blnRestartAgesAtNextSync) {
        _blnRestartAgesAtNextSync = false;
        _numKeepAliveAgesFrom = now;
    }
    for (const SharedObjectChange& change : changes) {
        // Each write of ours is answered once, as confirmed or refused.
        if (change.name != PROPERTY_KEEP_ALIVE_RECEIVER ||
            (change.code != QLatin1String("success") && change.code != QLatin1String("reject")))
            continue;
        _numKeepAlivesUnconfirmed = std::max(0, _numKeepAlivesUnconfirmed - 1);
        if (_numKeepAlivesUnconfirmed == 0 && !_blnServerAnswering) {
            _blnServerAnswering = true;
            _numKeepAliveAgesFrom = now;
            qCDebug(lcReceiverConnection) << "The media server answers again";
        }
    }
}

bool ReceiverConnection::keepAlivesCanBeJudged() const
{
    const bool up = _ntcConnection && _ntcConnection->isConnected() && _rsoChannelControl &&
                    _rsoChannelControl->isConnected();
    return up && _numKeepAlivesUnconfirmed == 0;
}

bool ReceiverConnection::serverAnswers()
{
    const bool answering = keepAlivesCanBeJudged();
    if (!answering && _blnServerAnswering) {
        _blnServerAnswering = false;
        qCDebug(lcReceiverConnection)
            << "The media server does not answer; keep-alive time-outs wait until it does";
    }
    return answering;
}

void ReceiverConnection::onKeepAliveTick()
{
    // Judged on the last keep-alive, before the next one goes out.
    const bool answering = serverAnswers();
    sendKeepAlive();
    if (!Preferences::timeoutEnabled() || !answering || !_rsoChannelControl)
        return;
    const qint64 now = _clock.currentMSecsSinceEpoch();
    const qint64 limitMs = qint64(Preferences::keepaliveTimeout()) * 1000;
    const auto users = _vConnectedUsers;
    for (const ORVUserPtr& user : users) {
        if (!_rsoChannelControl)
            return;
        const std::optional<double> age = keepAliveAgeMs(user, now);
        if (!age || *age <= double(limitMs))
            continue;
        AlertRequest alert;
        alert.title = CONNECTION_FAILURE_TITLE;
        alert.text = LOST_CONNECTION_TEXT + user->Name();
        alert.autoCloseMs = ALERT_AUTO_CLOSE_MS;
        _alerts.showAlert(alert);
        disconnectUserBecause(user, REMOVAL_LOST);
    }
}

std::optional<double> ReceiverConnection::keepAliveAgeMs(const ORVUserPtr& user, qint64 now) const
{
    if (!_rsoChannelControl)
        return std::nullopt;
    const QVariant value = _rsoChannelControl->value(keepAlivePropertyName(user->Id()));
    if (!value.isValid() || value.toString().isEmpty())
        return std::nullopt;
    bool ok = false;
    const double lastMs = value.toDouble(&ok);
    // A value that is no time cannot be judged stale.
    if (!ok)
        return std::nullopt;
    return double(now) - std::max(lastMs, double(_numKeepAliveAgesFrom));
}

void ReceiverConnection::onContactTick()
{
    // Time without the server is nobody's silence: the marks stay as they were.
    if (!keepAlivesCanBeJudged())
        return;
    const qint64 now = _clock.currentMSecsSinceEpoch();
    const qint64 limitMs = qint64(Preferences::keepaliveTimeout()) * 1000;
    const auto slotList = _vChannelSlots;
    for (const auto& slot : slotList) {
        if (!slot->usrUser())
            continue;
        const std::optional<double> age = keepAliveAgeMs(slot->usrUser(), now);
        slot->setNumNoContact(age && *age > double(limitMs) ? int(*age / 1000) : -1);
    }
}

void ReceiverConnection::startReconnecting()
{
    if (_tmrReconnect && _tmrReconnect->isActive())
        return;
    if (!_tmrReconnect) {
        _tmrReconnect = _clock.createTimer(RECONNECT_INTERVAL_MS);
        _tmrReconnect->setCallback([this] { reconnect(); });
    }
    _tmrReconnect->start();
    updateStatus(STATUS_RECONNECTING);
}

void ReceiverConnection::startProbe()
{
    if (!_client || !_client->Region())
        return;
    if (!_scmProbe && _probes) {
        _scmProbe = _probes();
        if (_scmProbe) {
            QObject::connect(_scmProbe.get(), &IAvailabilityProbe::availabilityChanged, this,
                             [this](bool available) { onProbeChanged(available); });
        }
    }
    // Starting again replaces what the probe tried before.
    if (_scmProbe)
        _scmProbe->start(_client->Region()->HostName(), PROBE_PORT, PROBE_INTERVAL_MS);
}

void ReceiverConnection::stopProbe()
{
    if (_scmProbe)
        _scmProbe->stop();
}

void ReceiverConnection::onProbeChanged(bool available)
{
    if (!available)
        startReconnecting();
}

void ReceiverConnection::onIdleResetTick()
{
    if (Preferences::idleResetEnabled() && _vConnectedUsers.isEmpty())
        raiseLater(ConnectionEvent::RESET_NOW);
}

void ReceiverConnection::onDailyResetTick()
{
    if (Preferences::dailyResetEnabled() && _vConnectedUsers.isEmpty())
        raiseLater(ConnectionEvent::RESET_NOW);
    // The next attempt comes at the same moment tomorrow, not after the scheduling delay.
    if (_tmrDailyReset->isActive())
        scheduleDailyReset();
}

void ReceiverConnection::updateSettings()
{
    const int hours = Preferences::idleResetHours();
    if (hours <= 0) {
        // A period of nothing would fire without pause.
        _tmrIdleReset->stop();
        _tmrIdleReset->setInterval(0);
    } else if (const auto period = qint64(TimeUtils::hoursToMS(hours));
               period != _tmrIdleReset->interval()) {
        _tmrIdleReset->setInterval(period);
        _tmrIdleReset->start();
    }
    scheduleDailyReset();
}

void ReceiverConnection::scheduleDailyReset()
{
    if (!Preferences::dailyResetEnabled()) {
        _tmrDailyReset->stop();
        return;
    }
    const QDateTime now = _clock.currentDateTime();
    const QTime at = Preferences::dailyResetTime().time();
    QDateTime next(now.date(), at);
    if (next <= now)
        next = QDateTime(now.date().addDays(1), at);
    _tmrDailyReset->setInterval(std::max<qint64>(now.msecsTo(next), 1));
    _tmrDailyReset->start();
}
