/*
 * Sends the receiver's keep-alive and judges the field users by theirs, as long as its own writes
 * are confirmed. send() counts each new value as unconfirmed, onSync() counts the answers down,
 * and canJudge() requires zero. One timer sends and takes silent users off; the other, faster one
 * only updates the slots' marks. Both measure with ageMs(), whose starting point onSync() moves
 * forward after a rejoin or an outage. joined() resets the count, so it belongs before the sends
 * on a newly joined object.
 */
#include "KeepAliveWatch.h"

#include "platform/rtmp/IRemoteSharedObject.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "receiver/Preferences.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/net/ReceiverConnectionBase.h"
#include "shared/interfaces/IAlertPresenter.h"
#include "shared/net/ChannelProtocol.h"

#include <algorithm>

using namespace ChannelProtocol;

KeepAliveWatch::KeepAliveWatch(Clock& clock, IAlertPresenter& alerts, Links links)
    : _clock(clock), _alerts(alerts), _links(std::move(links)),
      _tmrSendKeepAlive(clock.createTimer(INTERVAL_SECONDS * 1000)),
      _tmrContact(clock.createTimer(CONTACT_INTERVAL_MS))
{
}

KeepAliveWatch::~KeepAliveWatch() = default;

void KeepAliveWatch::start()
{
    _tmrSendKeepAlive->reset();
    _tmrSendKeepAlive->setCallback([this] { onTick(); });
    _tmrSendKeepAlive->start();
    _tmrContact->setCallback([this] { onContactTick(); });
    // A repeated start leaves a running contact timer in its rhythm, while the keep-alive period
    // begins anew.
    if (!_tmrContact->isActive())
        _tmrContact->start();
    send();
}

void KeepAliveWatch::stop()
{
    // The callbacks are cleared as well; start() sets them again.
    for (Timer* timer : {_tmrSendKeepAlive.get(), _tmrContact.get()}) {
        timer->stop();
        timer->setCallback({});
    }
}

void KeepAliveWatch::joined(bool again)
{
    // Writes to the earlier object are no longer waited for, and with no last value the next
    // keep-alive counts as new.
    _strLastKeepAlive.clear();
    _numUnconfirmed = 0;
    _blnRestartAgesAtNextSync = again;
}

void KeepAliveWatch::send()
{
    const QString value =
        receiverKeepAliveValue(_clock.currentMSecsSinceEpoch(), Preferences::keepaliveFrequency(),
                               Preferences::keepaliveTimeout());
    IRemoteSharedObject* control = _links.channelControl();
    // An unchanged value notifies nobody, so only a new one waits for its confirmation.
    if (value != _strLastKeepAlive && control && control->isConnected()) {
        // Counted before the write, so that an answer arriving during it finds something to count
        // down.
        _strLastKeepAlive = value;
        ++_numUnconfirmed;
    }
    _links.write(PROPERTY_KEEP_ALIVE_RECEIVER, value);
}

void KeepAliveWatch::onSync(const QList<SharedObjectChange>& changes)
{
    const qint64 now = _clock.currentMSecsSinceEpoch();
    // The ages restart at the first sync after the rejoin, not at the join itself.
    if (_blnRestartAgesAtNextSync) {
        _blnRestartAgesAtNextSync = false;
        _numAgesFrom = now;
    }
    for (const SharedObjectChange& change : changes) {
        // Each write of ours is answered once, as confirmed or refused.
        if (change.name != PROPERTY_KEEP_ALIVE_RECEIVER ||
            (change.code != QLatin1String("success") && change.code != QLatin1String("reject")))
            continue;
        // With two writes open, the first answer leaves 1 and judging still waits; the second
        // brings 0. An answer to a write from before joined() cannot push the count below zero.
        _numUnconfirmed = std::max(0, _numUnconfirmed - 1);
        if (_numUnconfirmed == 0 && !_blnServerAnswering) {
            _blnServerAnswering = true;
            _numAgesFrom = now;
            qCDebug(lcReceiverConnection) << "The media server answers again";
        }
    }
}

bool KeepAliveWatch::canJudge() const
{
    const IRemoteSharedObject* control = _links.channelControl();
    return _links.controlConnected() && control && control->isConnected() && _numUnconfirmed == 0;
}

bool KeepAliveWatch::serverAnswers()
{
    const bool answering = canJudge();
    // Clearing the flag does more than log once: it makes onSync() restart the ages when the
    // server answers again.
    if (!answering && _blnServerAnswering) {
        _blnServerAnswering = false;
        qCDebug(lcReceiverConnection)
            << "The media server does not answer; keep-alive time-outs wait until it does";
    }
    return answering;
}

void KeepAliveWatch::onTick()
{
    // Judged on the last keep-alive, before the next one goes out.
    const bool answering = serverAnswers();
    // Sending raises the unconfirmed count, so a check made after this line would find the server
    // silent until the new answer came.
    send();
    if (!Preferences::timeoutEnabled() || !answering || !_links.channelControl())
        return;
    const qint64 now = _clock.currentMSecsSinceEpoch();
    const qint64 limitMs = qint64(Preferences::keepaliveTimeout()) * 1000;
    // A copy, since taking a user off may change the list behind the link.
    const auto users = _links.users();
    for (const ORVUserPtr& user : users) {
        // A removal may leave the object (the connection ends).
        if (!_links.channelControl())
            return;
        const std::optional<double> age = ageMs(user, now);
        if (!age || *age <= double(limitMs))
            continue;
        AlertRequest alert;
        alert.title = CONNECTION_FAILURE_TITLE;
        alert.text = LOST_CONNECTION_TEXT + user->Name();
        alert.autoCloseMs = ALERT_AUTO_CLOSE_MS;
        _alerts.showAlert(alert);
        _links.lost(user);
    }
}

std::optional<double> KeepAliveWatch::ageMs(const ORVUserPtr& user, qint64 now) const
{
    const IRemoteSharedObject* control = _links.channelControl();
    if (!control)
        return std::nullopt;
    // A user who has written no keep-alive yet has no age, and so is neither taken off nor marked.
    const QVariant value = control->value(keepAlivePropertyName(user->Id()));
    if (!value.isValid() || value.toString().isEmpty())
        return std::nullopt;
    bool ok = false;
    const double lastMs = value.toDouble(&ok);
    // A value that is no time cannot be judged stale.
    if (!ok)
        return std::nullopt;
    // With now at 100000, a last keep-alive at 20000 and ages counted from 70000, the age is 30000
    // and not 80000. A time later than now gives a negative age, which exceeds no limit.
    return double(now) - std::max(lastMs, double(_numAgesFrom));
}

// Runs whether or not time-outs are enabled: the marks show silence even when nobody is taken off
// for it.
void KeepAliveWatch::onContactTick()
{
    // Time without the server is nobody's silence: the marks stay as they were.
    if (!canJudge())
        return;
    const qint64 now = _clock.currentMSecsSinceEpoch();
    const qint64 limitMs = qint64(Preferences::keepaliveTimeout()) * 1000;
    const auto slotList = _links.channelSlots();
    for (const auto& slot : slotList) {
        if (!slot->usrUser())
            continue;
        const std::optional<double> age = ageMs(slot->usrUser(), now);
        // With a time-out of 60 seconds, an age of 65900 ms shows as 65, while 60000 ms or no age
        // at all gives -1.
        slot->setNumNoContact(age && *age > double(limitMs) ? int(*age / 1000) : -1);
    }
}
