// Reconnection with the availability probe, idle and daily resets.
#include "ReceiverConnection.h"

#include "platform/net/IAvailabilityProbe.h"
#include "platform/rtmp/INetConnection.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "receiver/Preferences.h"
#include "receiver/events/ConnectionEvent.h"
#include "shared/net/ChannelProtocol.h"
#include "utils/TimeUtils.h"

#include <QDateTime>

#include <algorithm>

using namespace ChannelProtocol;

// May be called repeatedly: a running timer is left as it is, so further failures do not push the
// next attempt back.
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
    // Made on first use and connected only then, so starting again does not add a second
    // connection. Without a factory, or when it returns null, there is no probe.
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

// Only the loss of availability acts here; its return starts nothing and stops nothing.
void ReceiverConnection::onProbeChanged(bool available)
{
    if (!available)
        startReconnecting();
}

void ReceiverConnection::onIdleResetTick()
{
    // A connection that is ending has nothing left to reset.
    if (Preferences::idleResetEnabled() && _vConnectedUsers.isEmpty() && !_end.hasBegun())
        raiseLater(ConnectionEvent::RESET_NOW);
}

void ReceiverConnection::onDailyResetTick()
{
    if (Preferences::dailyResetEnabled() && _vConnectedUsers.isEmpty() && !_end.hasBegun())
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
    // A time equal to now counts as past. With the reset at 04:00, a call at 03:00 waits 3600000
    // ms, while one at exactly 04:00 aims for tomorrow, so a tick on time does not fire twice.
    if (next <= now)
        next = QDateTime(now.date().addDays(1), at);
    // The floor of 1 ms keeps a zero or negative period from the timer.
    _tmrDailyReset->setInterval(std::max<qint64>(now.msecsTo(next), 1));
    _tmrDailyReset->start();
}
