// The commands on the channel-control object, the users found by lookups, removal.
#include "ReceiverConnection.h"

#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/INetStream.h"
#include "platform/rtmp/IRemoteSharedObject.h"
#include "platform/time/Timer.h"
#include "receiver/Preferences.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/net/NamedStream.h"
#include "shared/net/ChannelProtocol.h"

#include <algorithm>

using namespace ChannelProtocol;

void ReceiverConnection::onChannelControlSync()
{
    if (!_rsoChannelControl)
        return;
    const QVariant value = _rsoChannelControl->value(PROPERTY_CHANNEL_CONTROL);
    const QString v = value.isValid() ? value.toString() : QString();
    const Command command = parseCommand(v);

    // Nothing stands: the channel is free.
    if (v.isEmpty()) {
        writeChannelControl(PROPERTY_CHANNEL_CONTROL, COMMAND_OPEN);
        return;
    }
    // A field client asks to be admitted; the answer of the lookup admits it.
    if (v.contains(COMMAND_AUTH)) {
        // A connected user who asks again is still what the status says (streaming, often).
        const auto asking = std::find_if(
            _vConnectedUsers.cbegin(), _vConnectedUsers.cend(),
            [&command](const ORVUserPtr& user) { return user->Id() == command.userId; });
        if (asking != _vConnectedUsers.cend()) {
            _admission.allowAgain(*asking);
        } else {
            updateStatus(STATUS_ACCEPTING);
            _admission.lookUp(command.userId, Admission::Kind::Admit);
        }
        return;
    }
    // A field client heard its ALLOWED: no more re-sends for it.
    if (command.keyword == COMMAND_ACK) {
        _admission.onAck(command.userId);
        writeChannelControl(PROPERTY_CHANNEL_CONTROL, COMMAND_OPEN);
        return;
    }
    // A removal, whoever wrote it.
    if (v.contains(COMMAND_REMOVE)) {
        const auto users = _vConnectedUsers;
        for (const ORVUserPtr& user : users) {
            if (user->Id() == command.userId)
                finishDisconnectingUser(user);
        }
        writeChannelControl(PROPERTY_CHANNEL_CONTROL, COMMAND_OPEN);
        return;
    }
    // Removing everyone goes one user per OPEN: the server's, not the one our own copy shows
    // before the server has taken it.
    if (v == COMMAND_OPEN &&
        _end.onOpen(_rsoChannelControl->hasUnconfirmedWrite(PROPERTY_CHANNEL_CONTROL)))
        return;
    // Our own ALLOWED comes back to us, and anything else: the command was handled.
    writeChannelControl(PROPERTY_CHANNEL_CONTROL, COMMAND_OPEN);
}

ORVUserPtr ReceiverConnection::userFromRecord(const QJsonObject& record) const
{
    auto user = std::make_shared<ORVUser>(record);
    user->setClient(_client);
    return user;
}

ORVUserPtr ReceiverConnection::addLoadedUser(const QJsonObject& record)
{
    const ORVUserPtr user = userFromRecord(record);
    _removalCauses.remove(user->Id());
    if (!addUser(user))
        return {};
    // The first user goes on air at once, the others wait with their cue on.
    const auto slot = createChannelSlot(user);
    if (_vConnectedUsers.size() == 1)
        activateChannelSlot(slot);
    else
        slot->setBlnTxActive(true);
    return user;
}

void ReceiverConnection::onUserLoaded(const QJsonObject& record)
{
    const ORVUserPtr user = addLoadedUser(record);
    if (!user)
        return;
    // Every admitted user starts with the newsroom cue on.
    activateOutgoingStream(user);
    writeChannelControl(PROPERTY_CHANNEL_CONTROL, command(COMMAND_ALLOWED, user->Id()));
    writeConnectedUsers();
    // Until its ACK, the user hears ALLOWED again every 2 s.
    _admission.awaitAck(user);
    updateStatus(_vConnectedUsers.size() > 1 ? STATUS_STREAMING : STATUS_ALLOWING);
    _keepAlive.start();
    // Somebody is here: the receiver is no longer idle.
    _tmrIdleReset->stop();
    raise(ConnectionEvent::NEW_CONNECTION, user);
}

void ReceiverConnection::onUserExistingLoaded(const QJsonObject& record)
{
    // Admitted by another receiver: no ALLOWED, no cue of ours.
    const ORVUserPtr user = addLoadedUser(record);
    if (!user)
        return;
    updateStatus(STATUS_STREAMING);
    raise(ConnectionEvent::NEW_CONNECTION, user);
}

QString ReceiverConnection::writeConnectedUsers()
{
    const QString ids = joinList(connectedUserIds());
    writeChannelControl(PROPERTY_CONNECTED_USERS, ids);
    return ids;
}

void ReceiverConnection::finishDisconnectingUser(const ORVUserPtr& user)
{
    endPreviewOf(user->Id());
    removeUser(user);
    _admission.forget(user->Id());
    if (!_client)
        return;
    writeChannelControl(PROPERTY_RECEIVER_ACTIVITY_LEVEL, 0);
    // The user on air leaves: its stream goes and the recorded file with it.
    const QString suffix = suffixOf(user);
    bool onAirLeft = false;
    if (suffix == _strIncomingStreamSuffix) {
        closeIncomingStream();
        _strIncomingStreamSuffix.clear();
        onAirLeft = true;
        writeRemoteControl(PROPERTY_PLAYBACK_CONTROL, PLAYBACK_COMPLETE);
    } else if (isActiveIncoming(user)) {
        // Put on air, but its stream not opened yet: the notification is still under way.
        // Left standing, it would bring the departed user back as one found on air.
        onAirLeft = true;
    }
    // Its cue streams go without events.
    std::vector<NamedStream*> doomed;
    for (const auto& stream : _vOutgoingStreams) {
        if (stream->strStreamName().endsWith(suffix))
            doomed.push_back(stream.get());
    }
    for (NamedStream* stream : doomed) {
        _colActiveOutgoing.removeAll(stream->strStreamName());
        _cue.close(stream);
    }
    // A receiver that publishes nothing still drops the user's entries: written back, a
    // departed user's name would have the primary receiver publish to nobody.
    _colActiveOutgoing.removeIf([&suffix](const QString& name) { return name.endsWith(suffix); });
    writeConnectedUsers();
    writeActiveChannel(PROPERTY_ACTIVE_OUTGOING, joinList(_colActiveOutgoing));
    // Slots are numbered by their users' positions, without gaps.
    for (qsizetype i = 0; i < _vChannelSlots.size();) {
        const auto slot = _vChannelSlots.at(i);
        const ORVUserPtr slotUser = slot->usrUser();
        if (slotUser && slotUser->Id() == user->Id()) {
            removeChannelSlot(i);
            continue;
        }
        if (slotUser)
            slot->setNumSlotID(static_cast<int>(connectedUserIds().indexOf(slotUser->Id()) + 1));
        ++i;
    }
    // Somebody else goes on air, or nobody: while everyone is being removed, nobody.
    if (onAirLeft) {
        if (Preferences::autoActivateNextSlot() && !_end.hasBegun() &&
            !_vConnectedUsers.isEmpty() && !_vChannelSlots.isEmpty()) {
            activateChannelSlot(_vChannelSlots.first());
        } else {
            writeActiveChannel(PROPERTY_ACTIVE_INCOMING, QVariant());
            updateStatus(STATUS_WAITING);
        }
    }
    raise(ConnectionEvent::DISCONNECTED, user);
    // Nobody left: no recorded files until someone is on air again.
    if (_vConnectedUsers.isEmpty()) {
        closeRemoteFileStream();
        closeRecordingsConnection();
        if (_end.hasBegun()) {
            _end.onRemoved();
            return;
        }
        // A period of nothing would fire without pause.
        if (_tmrIdleReset->interval() > 0)
            _tmrIdleReset->restart();
    }
}

void ReceiverConnection::removeChannelSlot(qsizetype index)
{
    if (index < 0 || index >= _vChannelSlots.size())
        return;
    const auto slot = _vChannelSlots.takeAt(index);
    // An end of everyone waits for the log to be closed.
    if (_end.isRemoving())
        _end.awaitClosing(slot->sessionLog());
    slot->dispose();
}
