// The receiver's session log, logout and shutdown.
#include "ReceiverConnection.h"

#include "platform/time/Timer.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/models/ChannelSlot.h"

#include "platform/rtmp/IRemoteSharedObject.h"
#include "platform/time/Clock.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString SESSION_LOG_MODEL = QStringLiteral("sessionlog");

QJsonObject sessionEntry(const QString& status, const QString& description)
{
    return {{QStringLiteral("Status"), status}, {QStringLiteral("Description"), description}};
}

} // namespace

void ReceiverConnection::createSessionLog()
{
    if (!_user || !_client)
        return;
    const QJsonObject params{
        {QStringLiteral("User"), _user->RawId()},
        {QStringLiteral("Client"), _client->RawId()},
        {QStringLiteral("Events"),
         QJsonArray{sessionEntry(QStringLiteral("Online"), QStringLiteral("Receiver online"))}}};
    _api.create(SESSION_LOG_MODEL, params, [this](const QJsonValue& data) {
        if (!data.isObject())
            return;
        auto session = std::make_shared<ORVSession>(data.toObject());
        session->setUser(_user);
        session->setClient(_client);
        _session = std::move(session);
        _tmrSession->setCallback([this] { onSessionTick(); });
        _tmrSession->start();
    });
}

void ReceiverConnection::onSessionTick()
{
    if (_session) {
        _api.update(SESSION_LOG_MODEL, _session->Id(),
                    {{QStringLiteral("Events"), _session->Events()}});
    }
    const auto slotList = _vChannelSlots;
    for (const auto& slot : slotList)
        slot->updateSession();
}

void ReceiverConnection::endSessionLog()
{
    if (!_session)
        return;
    _tmrSession->stop();
    _session->Events().append(
        sessionEntry(QStringLiteral("Offline"), QStringLiteral("Receiver has gone offline")));
    _api.update(SESSION_LOG_MODEL, _session->Id(),
                {{QStringLiteral("Events"), _session->Events()},
                 {QStringLiteral("Closed"), QStringLiteral("true")}});
    _session.reset();
}

void ReceiverConnection::logout()
{
    ReceiverConnectionBase::logout();
    endPreview();
    closeAllOutgoingStreams();
    stopProbe();
    // Only a primary receiver closes its session log.
    if (blnPrimaryReceiver)
        endSessionLog();
    // A primary receiver takes every field user off, one REMOVE and OPEN at a time.
    if (blnPrimaryReceiver && !_vConnectedUsers.isEmpty()) {
        _blnShouldDisconnectAll = true;
        // A server that is down or frozen removes nobody: the operator still gets out. A
        // shutdown has a bound of its own.
        if (!_blnShouldClose)
            _clock.callLater(SHUT_DOWN_BOUND_MS, this, [this] { onLogoutBound(); });
        disconnectUserBecause(_vConnectedUsers.first(),
                              _blnShouldClose ? REMOVAL_EXIT : REMOVAL_LOGOUT);
        return;
    }
    raise(ConnectionEvent::LOGGED_OUT);
}

void ReceiverConnection::shutDown()
{
    if (_vConnectedUsers.isEmpty() || !blnPrimaryReceiver) {
        raise(ConnectionEvent::SHUT_DOWN);
        return;
    }
    _blnShouldClose = true;
    // A server that is down or frozen removes nobody: the application still ends.
    _clock.callLater(SHUT_DOWN_BOUND_MS, this, [this] { onShutDownBound(); });
    logout();
}

bool ReceiverConnection::lastWritesConfirmed() const
{
    for (const IRemoteSharedObject* object :
         {_rsoActiveChannel.get(), _rsoChannelControl.get(), _rsoRemoteControl.get()}) {
        if (object && object->isConnected() && object->hasUnconfirmedWrites())
            return false;
    }
    return true;
}

void ReceiverConnection::checkShutDownReady()
{
    checkLogoutReady();
    if (!_blnAwaitingLastWrites || _blnShutDownRaised)
        return;
    if (lastWritesConfirmed())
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
    if (_blnAwaitingLogoutWrites && !_blnLoggedOutRaised && lastWritesConfirmed())
        raiseLoggedOut();
}

void ReceiverConnection::logBoundPassed(const QString& what) const
{
    QStringList left;
    for (const ORVUserPtr& user : std::as_const(_vConnectedUsers))
        left.append(u"%1 (%2)"_s.arg(user->Name(), user->Id()));
    if (left.isEmpty()) {
        qCDebug(lcReceiverConnection).noquote()
            << what + u" before the media server confirmed the last removal"_s;
    } else {
        qCDebug(lcReceiverConnection).noquote()
            << what + u" without removing: "_s + left.join(u", "_s);
    }
}

void ReceiverConnection::onLogoutBound()
{
    if (_blnLoggedOutRaised || _blnShouldClose)
        return;
    logBoundPassed(u"Logging out"_s);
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
    logBoundPassed(u"Shutting down"_s);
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
