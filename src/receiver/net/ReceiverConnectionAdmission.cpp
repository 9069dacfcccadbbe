// Admission and removal of field users through the channel-control object.
#include "ReceiverConnection.h"

#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/INetStream.h"
#include "platform/rtmp/IRemoteSharedObject.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "receiver/Preferences.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/net/NamedStream.h"
#include "shared/net/ChannelProtocol.h"

#include <QJsonArray>

#include <algorithm>

using namespace ChannelProtocol;

namespace {

// Ids longer than this are the web API's own; shorter ones are legacy ids.
constexpr qsizetype LEGACY_ID_MAX_LENGTH = 8;

} // namespace

void ReceiverConnection::onChannelControlSync()
{
    if (!_rsoChannelControl)
        return;
    const QVariant value = _rsoChannelControl->data().value(PROPERTY_CHANNEL_CONTROL);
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
        if (connectedUserIds().contains(command.userId)) {
            allowAgain(command.userId);
        } else {
            updateStatus(STATUS_ACCEPTING);
            lookUpUser(command.userId, LookupKind::Admission);
        }
        return;
    }
    // A field client heard its ALLOWED: no more re-sends for it.
    if (command.keyword == COMMAND_ACK) {
        if (!command.userId.isEmpty()) {
            _vWaitingForAck.removeIf(
                [&command](const ORVUserPtr& user) { return user->Id() == command.userId; });
        }
        if (!_vWaitingForAck.isEmpty())
            _tmrResendAllowed->restart();
        else if (!hasFailedLookups())
            _tmrResendAllowed->stop();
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
    // The disconnect-all sequence goes one user per OPEN: the server's, not the one our own
    // copy shows before the server has taken it.
    if (v == COMMAND_OPEN && _blnShouldDisconnectAll) {
        if (_rsoChannelControl->hasUnconfirmedWrite(PROPERTY_CHANNEL_CONTROL))
            return;
        if (!_vConnectedUsers.isEmpty()) {
            disconnectUserBecause(_vConnectedUsers.first(),
                                  _blnShouldClose ? REMOVAL_EXIT : REMOVAL_LOGOUT);
        } else {
            // The sequence is over; later OPENs must not log out again.
            _blnShouldDisconnectAll = false;
            // A shutdown says SHUT_DOWN first, once its last writes are confirmed.
            if (_blnAwaitingLastWrites && !_blnShutDownRaised)
                _blnLoggedOutAfterShutDown = true;
            else if (_blnShouldClose)
                raiseLater(ConnectionEvent::LOGGED_OUT);
            else
                awaitLogoutWrites();
        }
        return;
    }
    // Our own ALLOWED comes back to us, and anything else: the command was handled.
    writeChannelControl(PROPERTY_CHANNEL_CONTROL, COMMAND_OPEN);
}

void ReceiverConnection::lookUpUser(const QString& id, LookupKind kind)
{
    if (id.isEmpty())
        return;
    // A lookup under way answers every notification that comes meanwhile.
    const auto found = _lookups.constFind(id);
    if (found != _lookups.constEnd() && !found->failed) {
        freeChannelFromSlowLookup(id);
        return;
    }
    if (lookupsUnderWay() >= LOOKUPS_AT_ONCE) {
        // Its AUTH keeps the channel until there is room.
        _lookups.insert(id, {kind, true});
        startResendTimer();
        return;
    }
    _lookups.insert(id, {kind, false, _clock.monotonicMs()});
    if (kind == LookupKind::Admission)
        _clock.callLater(LOOKUP_HOLDS_CHANNEL_MS, this,
                         [this, id] { freeChannelFromSlowLookup(id); });
    auto onFailure = [this, id] { onLookupFailed(id); };
    auto onAnswer = [this, kind, id](const QJsonValue& data) {
        _lookups.remove(id);
        // A search by legacy id answers a list: its first record is the user.
        const QJsonObject record =
            data.isArray() ? data.toArray().at(0).toObject() : data.toObject();
        if (record.isEmpty() || !record.contains(QStringLiteral("Permissions"))) {
            if (kind == LookupKind::Admission)
                holdChannelForRefusedUser(id);
            return;
        }
        if (kind == LookupKind::Admission)
            onUserLoaded(record);
        else
            onUserExistingLoaded(record);
    };
    if (id.size() > LEGACY_ID_MAX_LENGTH) {
        _api.findOne(QStringLiteral("user"), id, std::move(onAnswer), std::move(onFailure));
    } else {
        _api.findWhere(QStringLiteral("user"),
                       QJsonObject{{QStringLiteral("LegacyId"), id},
                                   {QStringLiteral("Role"), QStringLiteral("User")}},
                       std::move(onAnswer), std::move(onFailure));
    }
}

void ReceiverConnection::onLookupFailed(const QString& id)
{
    const auto found = _lookups.find(id);
    if (found == _lookups.end())
        return;
    // No later notification may come: the re-send tick asks again.
    qCDebug(lcReceiverConnection).noquote() << QStringLiteral("Lookup of user %1 failed").arg(id);
    found->failed = true;
    startResendTimer();
}

int ReceiverConnection::lookupsUnderWay() const
{
    return static_cast<int>(std::count_if(_lookups.cbegin(), _lookups.cend(),
                                          [](const Lookup& lookup) { return !lookup.failed; }));
}

void ReceiverConnection::freeChannelFromSlowLookup(const QString& id)
{
    const auto found = _lookups.constFind(id);
    if (found == _lookups.constEnd() || found->failed || found->kind != LookupKind::Admission ||
        _clock.monotonicMs() - found->startedMs < LOOKUP_HOLDS_CHANNEL_MS)
        return;
    if (!stillAsked(id, LookupKind::Admission))
        return;
    // The answer admits the user whenever it comes; its AUTH need not stand until then.
    qCDebug(lcReceiverConnection).noquote()
        << QStringLiteral("Lookup of user %1 is slow: the channel is open meanwhile").arg(id);
    writeChannelControl(PROPERTY_CHANNEL_CONTROL, COMMAND_OPEN);
}

void ReceiverConnection::holdChannelForRefusedUser(const QString& id)
{
    // Nothing is written for the answer itself; but a standing AUTH of somebody who may not
    // stream would keep every other reporter waiting for OPEN.
    if (_refusedHoldingChannel.contains(id))
        return;
    _refusedHoldingChannel.insert(id);
    _clock.callLater(LOOKUP_HOLDS_CHANNEL_MS, this, [this, id] {
        _refusedHoldingChannel.remove(id);
        if (!stillAsked(id, LookupKind::Admission))
            return;
        qCDebug(lcReceiverConnection).noquote()
            << QStringLiteral("User %1 may not stream: the channel is open again").arg(id);
        writeChannelControl(PROPERTY_CHANNEL_CONTROL, COMMAND_OPEN);
    });
}

bool ReceiverConnection::stillAsked(const QString& id, LookupKind kind) const
{
    if (connectedUserIds().contains(id))
        return false;
    if (kind == LookupKind::TakeOver)
        return activeIncoming().toString() == id;
    if (!_rsoChannelControl)
        return false;
    const QString v = _rsoChannelControl->data().value(PROPERTY_CHANNEL_CONTROL).toString();
    return v.contains(COMMAND_AUTH) && parseCommand(v).userId == id;
}

bool ReceiverConnection::hasFailedLookups() const
{
    return std::any_of(_lookups.cbegin(), _lookups.cend(),
                       [](const Lookup& lookup) { return lookup.failed; });
}

void ReceiverConnection::retryFailedLookups()
{
    QList<std::pair<QString, LookupKind>> retries;
    for (auto it = _lookups.begin(); it != _lookups.end();) {
        if (!it->failed) {
            ++it;
        } else if (stillAsked(it.key(), it->kind)) {
            retries.append({it.key(), it->kind});
            ++it;
        } else {
            it = _lookups.erase(it);
        }
    }
    for (const auto& [id, kind] : std::as_const(retries))
        lookUpUser(id, kind);
}

void ReceiverConnection::allowAgain(const QString& id)
{
    const auto users = _vConnectedUsers;
    const auto user = std::find_if(users.begin(), users.end(),
                                   [&id](const ORVUserPtr& u) { return u->Id() == id; });
    if (user == users.end())
        return;
    // The slot it has stays; no second lookup.
    writeChannelControl(PROPERTY_CHANNEL_CONTROL, command(COMMAND_ALLOWED, id));
    const bool waiting = std::any_of(_vWaitingForAck.begin(), _vWaitingForAck.end(),
                                     [&id](const ORVUserPtr& u) { return u->Id() == id; });
    if (!waiting)
        _vWaitingForAck.append(*user);
    _tmrResendAllowed->reset();
    startResendTimer();
}

void ReceiverConnection::startResendTimer()
{
    _tmrResendAllowed->setCallback([this] { onResendAllowedTick(); });
    if (!_tmrResendAllowed->isActive())
        _tmrResendAllowed->start();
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
    _vWaitingForAck.append(user);
    _tmrResendAllowed->reset();
    startResendTimer();
    updateStatus(_vConnectedUsers.size() > 1 ? STATUS_STREAMING : STATUS_ALLOWING);
    startKeepAlive();
    // Somebody is here: the receiver is no longer idle.
    _tmrIdleReset->stop();
    raise(ConnectionEvent::NEW_CONNECTION, user);
}

void ReceiverConnection::onResendAllowedTick()
{
    const auto waiting = _vWaitingForAck;
    for (const ORVUserPtr& user : waiting)
        writeChannelControl(PROPERTY_CHANNEL_CONTROL, command(COMMAND_ALLOWED, user->Id()));
    // At most one retry per failed lookup and tick.
    retryFailedLookups();
    if (_vWaitingForAck.isEmpty() && !hasFailedLookups())
        _tmrResendAllowed->stop();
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
    // Removed before its ACK: nobody to allow any more.
    _vWaitingForAck.removeIf([&user](const ORVUserPtr& u) { return u->Id() == user->Id(); });
    if (_vWaitingForAck.isEmpty() && !hasFailedLookups())
        _tmrResendAllowed->stop();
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
        const QString name = stream->strStreamName();
        if (auto taken = removeOutgoingStream(stream))
            taken->close();
        _colActiveOutgoing.removeAll(name);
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
        if (Preferences::autoActivateNextSlot() && !_blnShouldDisconnectAll &&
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
        if (_blnShouldClose) {
            // After the OPEN that follows this removal has gone out too.
            awaitLastWrites();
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
    if (_blnShouldDisconnectAll)
        awaitClosing(slot->sessionLog());
    slot->dispose();
}
