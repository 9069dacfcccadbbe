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
    if (!_user || !_client || _end.hasBegun())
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
    _end.awaitClosing(_receiverLog);
    _receiverLog->close(sessionEntry(u"Offline"_s, u"Receiver has gone offline"_s));
    _receiverLog.reset();
}

void ReceiverConnection::logout()
{
    endRun(EndSequence::Goal::LogOut);
}

void ReceiverConnection::shutDown()
{
    endRun(EndSequence::Goal::ShutDown);
}

void ReceiverConnection::endRun(EndSequence::Goal goal)
{
    const bool logout = goal == EndSequence::Goal::LogOut;
    if (!blnPrimaryReceiver) {
        // Another receiver removes nobody and its session log stays open; its shutdown does
        // not even log out.
        if (!_end.endAtOnce(goal))
            return;
        if (logout)
            stopRun();
        raise(logout ? ConnectionEvent::LOGGED_OUT : ConnectionEvent::SHUT_DOWN);
        return;
    }
    if (!_end.hasBegun()) {
        stopRun();
        endSessionLog();
    }
    _end.begin(goal);
}

void ReceiverConnection::stopRun()
{
    ReceiverConnectionBase::logout();
    endPreview();
    _cue.closeAll();
    stopProbe();
}

bool ReceiverConnection::mediaServerConnected() const
{
    return _ntcConnection && _ntcConnection->isConnected();
}

// Objects that are absent or disconnected do not count: no confirmation can be expected from them.
// With none of the three connected the answer is true.
bool ReceiverConnection::lastWritesConfirmed() const
{
    for (const IRemoteSharedObject* object :
         {_rsoActiveChannel.get(), _rsoChannelControl.get(), _rsoRemoteControl.get()}) {
        if (object && object->isConnected() && object->hasUnconfirmedWrites())
            return false;
    }
    return true;
}

void ReceiverConnection::disconnectUserBecause(const ORVUserPtr& user, const QString& cause)
{
    _removalCauses.insert(user->Id(), cause);
    disconnectUser(user);
}
