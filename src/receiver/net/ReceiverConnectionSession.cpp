// The receiver's session log, logout and shutdown.
#include "ReceiverConnection.h"

#include "platform/time/Timer.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/models/SessionLogWriter.h"

#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/IRemoteSharedObject.h"
#include "platform/time/Clock.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject sessionEntry(const QString& status, const QString& description)
{
    return {{QStringLiteral("Status"), status}, {QStringLiteral("Description"), description}};
}

} // namespace

void ReceiverConnection::createSessionLog()
{
    // A session that comes back while the connection ends is logged no more.
    if (!_user || !_client || _blnEnding)
        return;
    // A new log for every session on the media server; the one before stays as it was.
    _receiverLog = std::make_shared<SessionLogWriter>(_webApi, &_clock);
    auto user = std::make_shared<ORVUser>(*_user);
    user->setClient(_client);
    _receiverLog->mark(user, sessionEntry(u"Online"_s, u"Receiver online"_s));
    _tmrSession->setCallback([this] { onSessionTick(); });
    _tmrSession->start();
}

ORVSessionPtr ReceiverConnection::session() const
{
    return _receiverLog ? _receiverLog->session() : nullptr;
}

void ReceiverConnection::onSessionTick()
{
    if (_receiverLog)
        _receiverLog->update();
    const auto slotList = _vChannelSlots;
    for (const auto& slot : slotList)
        slot->updateSession();
}

void ReceiverConnection::endSessionLog()
{
    _tmrSession->stop();
    if (!_receiverLog)
        return;
    awaitClosing(_receiverLog);
    _receiverLog->close(sessionEntry(u"Offline"_s, u"Receiver has gone offline"_s));
    _receiverLog.reset();
}

void ReceiverConnection::awaitClosing(const std::shared_ptr<SessionLogWriter>& log)
{
    if (!log)
        return;
    _closingLogs.push_back(log);
    // The writer may outlive this connection.
    log->setSettledHandler([self = QPointer<ReceiverConnection>(this)] {
        if (self)
            self->checkShutDownReady();
    });
}

bool ReceiverConnection::sessionLogsClosed() const
{
    return std::all_of(_closingLogs.begin(), _closingLogs.end(),
                       [](const std::weak_ptr<SessionLogWriter>& closing) {
                           const auto log = closing.lock();
                           return !log || log->isSettled();
                       });
}

void ReceiverConnection::logout()
{
    _blnEnding = true;
    ReceiverConnectionBase::logout();
    endPreview();
    closeAllOutgoingStreams();
    stopProbe();
    if (!blnPrimaryReceiver) {
        // Its session log stays open, and nobody is removed.
        raise(ConnectionEvent::LOGGED_OUT);
        return;
    }
    endSessionLog();
    // A server or web API that is down or frozen must not hold the operator: the end is
    // bounded. A shutdown has a bound of its own.
    if (!_blnShouldClose)
        _clock.callLater(SHUT_DOWN_BOUND_MS, this, [this] { onLogoutBound(); });
    if (_vConnectedUsers.isEmpty()) {
        // Only the closing of the log to wait for.
        if (_blnShouldClose)
            awaitLastWrites();
        else
            awaitLogoutWrites();
        return;
    }
    // Every field user goes, one REMOVE and OPEN at a time.
    _blnShouldDisconnectAll = true;
    if (!mediaServerConnected()) {
        onMediaServerGone();
        return;
    }
    disconnectUserBecause(_vConnectedUsers.first(),
                          _blnShouldClose ? REMOVAL_EXIT : REMOVAL_LOGOUT);
}

bool ReceiverConnection::mediaServerConnected() const
{
    return _ntcConnection && _ntcConnection->isConnected();
}

void ReceiverConnection::onMediaServerGone()
{
    const bool removing = _blnShouldDisconnectAll || _blnAwaitingLastWrites ||
                          (_blnAwaitingLogoutWrites && !_blnLoggedOutRaised);
    if (!removing || _blnMediaServerGone)
        return;
    // Nobody can be removed without the media server: only the session logs are waited for.
    _blnMediaServerGone = true;
    _blnShouldDisconnectAll = false;
    if (_blnShouldClose) {
        logLeftBehind(u"Shutting down"_s, true);
        awaitLastWrites();
    } else {
        logLeftBehind(u"Logging out"_s, true);
        awaitLogoutWrites();
    }
}

void ReceiverConnection::shutDown()
{
    // Another receiver neither removes anybody nor closes its log.
    if (!blnPrimaryReceiver) {
        raise(ConnectionEvent::SHUT_DOWN);
        return;
    }
    _blnShouldClose = true;
    // A server or web API that is down or frozen: the application still ends.
    _clock.callLater(SHUT_DOWN_BOUND_MS, this, [this] { onShutDownBound(); });
    logout();
}

bool ReceiverConnection::lastWritesConfirmed() const
{
    if (_blnMediaServerGone)
        return true;
    for (const IRemoteSharedObject* object :
         {_rsoActiveChannel.get(), _rsoChannelControl.get(), _rsoRemoteControl.get()}) {
        if (object && object->isConnected() && object->hasUnconfirmedWrites())
            return false;
    }
    return true;
}

void ReceiverConnection::awaitLastWrites()
{
    _blnAwaitingLastWrites = true;
    // After what the caller writes next has gone out too.
    _clock.callLater(0, this, [this] { checkShutDownReady(); });
}

void ReceiverConnection::checkShutDownReady()
{
    checkLogoutReady();
    if (!_blnAwaitingLastWrites || _blnShutDownRaised)
        return;
    if (lastWritesConfirmed() && sessionLogsClosed())
        raiseShutDown();
}

void ReceiverConnection::awaitLogoutWrites()
{
    _blnAwaitingLogoutWrites = true;
    // After the OPEN that ended the sequence has gone out too.
    _clock.callLater(0, this, [this] { checkLogoutReady(); });
}

void ReceiverConnection::checkLogoutReady()
{
    if (_blnAwaitingLogoutWrites && !_blnLoggedOutRaised && lastWritesConfirmed() &&
        sessionLogsClosed())
        raiseLoggedOut();
}

void ReceiverConnection::logLeftBehind(const QString& what, bool serverGone) const
{
    QStringList left;
    for (const ORVUserPtr& user : std::as_const(_vConnectedUsers))
        left.append(u"%1 (%2)"_s.arg(user->Name(), user->Id()));
    const QString why = serverGone ? u" (the media server connection is gone)"_s : QString();
    if (!left.isEmpty()) {
        qCWarning(lcReceiverConnection).noquote()
            << what + u" without removing: "_s + left.join(u", "_s) + why;
    } else if (!lastWritesConfirmed()) {
        qCWarning(lcReceiverConnection).noquote()
            << what + u" before the media server confirmed the last removal"_s + why;
    }
    const auto open = std::count_if(_closingLogs.begin(), _closingLogs.end(),
                                    [](const std::weak_ptr<SessionLogWriter>& closing) {
                                        const auto log = closing.lock();
                                        return log && !log->isSettled();
                                    });
    if (open > 0 && !serverGone) {
        qCWarning(lcReceiverConnection).noquote()
            << what + u" before the web API confirmed the closing of %1 session log(s)"_s.arg(open);
    }
}

void ReceiverConnection::onLogoutBound()
{
    if (_blnLoggedOutRaised || _blnShouldClose)
        return;
    logLeftBehind(u"Logging out"_s, false);
    // Later OPENs must not go on with the sequence.
    _blnShouldDisconnectAll = false;
    raiseLoggedOut();
}

void ReceiverConnection::raiseLoggedOut()
{
    _blnLoggedOutRaised = true;
    raiseLater(ConnectionEvent::LOGGED_OUT);
}

void ReceiverConnection::onShutDownBound()
{
    if (_blnShutDownRaised)
        return;
    logLeftBehind(u"Shutting down"_s, false);
    raiseShutDown();
}

void ReceiverConnection::raiseShutDown()
{
    _blnShutDownRaised = true;
    raiseLater(ConnectionEvent::SHUT_DOWN);
    if (_blnLoggedOutAfterShutDown)
        raiseLater(ConnectionEvent::LOGGED_OUT);
}

void ReceiverConnection::disconnectUserBecause(const ORVUserPtr& user, const QString& cause)
{
    _removalCauses.insert(user->Id(), cause);
    disconnectUser(user);
}
