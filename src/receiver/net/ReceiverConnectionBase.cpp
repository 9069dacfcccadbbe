/*
 * Runs the control connection, which carries the shared objects' commands, and keeps the users,
 * their slots and the cue list next to it. Going on air, switching a cue on and removing a user
 * are written as properties of shared objects, and who is on air is read back from there, so no
 * second copy of it is held here. A started timer copies the incoming stream's delay into the slot
 * on air at each tick. Subclasses supply the reaction to connection status through virtual
 * methods, and listeners learn of changes through the raised events.
 */
#include "ReceiverConnectionBase.h"

#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/INetStream.h"
#include "platform/rtmp/IRemoteSharedObject.h"
#include "platform/rtmp/IRtmpFactory.h"
#include "platform/time/Clock.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/net/NamedStream.h"
#include "shared/net/ChannelProtocol.h"

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcReceiverConnection, "tessavo.connection")

using namespace ChannelProtocol;

ReceiverConnectionBase::ReceiverConnectionBase(Clock& clock, IRtmpFactory& rtmp)
    : _clock(clock), _rtmp(rtmp), _tmrLiveDelay(clock.createTimer(LIVE_DELAY_INTERVAL_MS))
{
}

ReceiverConnectionBase::~ReceiverConnectionBase()
{
    stopListeningToAll();
}

void ReceiverConnectionBase::raise(const QString& type, const ORVUserPtr& user)
{
    dispatchEvent(ConnectionEvent(type, user));
}

void ReceiverConnectionBase::raisePlain(const QString& type)
{
    dispatchEvent(Event(type));
}

// Drops every connection from the sender to this object, including the lambdas connected with this
// object as their context. The null check is needed because Qt does not accept a null sender in
// this wildcard form.
void ReceiverConnectionBase::stopListening(const QObject* sender)
{
    if (sender)
        QObject::disconnect(sender, nullptr, this, nullptr);
}

void ReceiverConnectionBase::stopListeningToAll()
{
    const QObject* owned[] = {_ntcConnection.get(),     _ntcConnectionRemoteFile.get(),
                              _ntsStreamIncoming.get(), _ntsStreamRemoteFile.get(),
                              _rsoActiveChannel.get(),  _rsoChannelControl.get(),
                              _rsoRemoteControl.get()};
    for (const QObject* sender : owned)
        stopListening(sender);
    for (const auto& stream : _vOutgoingStreams)
        stopListening(stream->stream());
}

// A second call while a control connection exists changes nothing, not even the stored user and
// client; reconnect() is the way to dial again. The address is kept in _strControlUrl for that
// purpose.
void ReceiverConnectionBase::connect(const ORVUserPtr& user, const ORVClientPtr& client)
{
    if (_ntcConnection)
        return;
    _user = user;
    _client = client;
    // A missing client or region gives an empty host name instead of a null dereference.
    const QString host = client && client->Region() ? client->Region()->HostName() : QString();
    _ntcConnection = _rtmp.createConnection();
    _ntcConnection->setObjectEncoding(INetConnection::ObjectEncoding::Amf3);
    _ntcConnection->setCallHandler(
        [this](const QString& name, const QVariantList& args) { onServerCall(name, args); });
    _ntcConnection->setTunnelFallbackAllowed(true);
    qCDebug(lcReceiverConnection).noquote() << QStringLiteral("Connecting to: ") + host;
    // Listening before connecting, so that a report given at once is not lost.
    QObject::connect(
        _ntcConnection.get(), &INetConnection::netStatus, this,
        [this](const QString& code, const QVariantMap& info) { onNetStatusControl(code, info); });
    QObject::connect(_ntcConnection.get(), &INetConnection::ioError, this, [](const QString& text) {
        qCDebug(lcReceiverConnection).noquote() << QStringLiteral("IO Error: ") + text;
    });
    _strControlUrl = controlConnectionUrl(host);
    _ntcConnection->connect(_strControlUrl);
}

// Reuses the same connection object, so the handlers attached in connect() stay in place and are
// not attached twice. Before connect() it does nothing.
void ReceiverConnectionBase::reconnect()
{
    if (_ntcConnection)
        _ntcConnection->connect(_strControlUrl);
}

void ReceiverConnectionBase::onNetStatusControl(const QString&, const QVariantMap&) {}

void ReceiverConnectionBase::onServerCall(const QString& name, const QVariantList& args)
{
    qCDebug(lcReceiverConnection) << "Server call:" << name << args;
}

void ReceiverConnectionBase::activateOutgoingStream(const ORVUserPtr& user)
{
    if (!user)
        return;
    const QString suffix = suffixOf(user);
    // Entries are compared by their ending, not the whole name, so a cue already listed for this
    // user under another beginning also counts as on. The user is then neither listed twice nor
    // announced again.
    for (const QString& entry : std::as_const(_colActiveOutgoing)) {
        if (entry.endsWith(suffix))
            return;
    }
    _colActiveOutgoing.append(cueStreamName(clientId(), user->Id()));
    // The property holds the whole list, so each change writes all names again, not just the new
    // one.
    writeProperty(_rsoActiveChannel.get(), PROPERTY_ACTIVE_OUTGOING, joinList(_colActiveOutgoing));
    raise(ConnectionEvent::ACTIVATED_OUTGOING_STREAM, user);
}

void ReceiverConnectionBase::deactivateOutgoingStream(const ORVUserPtr&) {}

void ReceiverConnectionBase::activateIncomingStream(const ORVUserPtr& user)
{
    if (user)
        writeProperty(_rsoActiveChannel.get(), PROPERTY_ACTIVE_INCOMING, user->Id());
}

// Only writes the command; the lists here stay as they are. The user is taken out when the
// channel-control handler reads the REMOVE and finishes the removal.
void ReceiverConnectionBase::disconnectUser(const ORVUserPtr& user)
{
    if (user)
        writeProperty(_rsoChannelControl.get(), PROPERTY_CHANNEL_CONTROL,
                      command(COMMAND_REMOVE, user->Id()));
}

void ReceiverConnectionBase::sendMessage(const QString& text)
{
    writeProperty(_rsoChannelControl.get(), MESSAGE_FROM_RECEIVER, text);
}

// Looks up the slot by the id that the shared object names as on air. The result is empty when
// nobody is on air, and also when the id belongs to a user who has no slot here.
std::shared_ptr<ChannelSlot> ReceiverConnectionBase::activeChannelSlot() const
{
    if (!_rsoActiveChannel)
        return {};
    const QVariant active = activeIncoming();
    if (!active.isValid())
        return {};
    return slotOf(active.toString());
}

double ReceiverConnectionBase::incomingStreamActivityLevel() const
{
    // Before the join there is no user on air to hear.
    if (!_rsoActiveChannel || !_rsoActiveChannel->isConnected())
        return 0;
    // The field client's level stays behind when its user leaves or its stream stops: only
    // a user on air whose audio arrives has a level.
    if (!activeChannelSlot() || !incomingAudioArrives())
        return 0;
    // No level given is not a level of 0: the no-audio warning must not start on it.
    bool ok = false;
    const double level = _rsoActiveChannel->value(PROPERTY_ACTIVITY_LEVEL).toDouble(&ok);
    // NaN stands for "not known", as opposed to a measured 0. Callers must test for it, since
    // every ordered comparison with NaN is false.
    return ok ? level : std::numeric_limits<double>::quiet_NaN();
}

bool ReceiverConnectionBase::incomingAudioArrives() const
{
    return _ntsStreamIncoming &&
           (_ntsStreamIncoming->liveDelay() > 0 || _ntsStreamIncoming->bufferLength() > 0);
}

// The slot's flag is set for any user with a slot, but audio is cut only if that user is on air,
// because the one incoming stream carries the user on air. Muting a waiting user therefore leaves
// the present sound alone.
void ReceiverConnectionBase::muteUser(const ORVUserPtr& user)
{
    if (!user)
        return;
    const auto slot = slotOf(user->Id());
    if (!slot)
        return;
    slot->setBlnMute(true);
    if (_ntsStreamIncoming && isActiveIncoming(user))
        _ntsStreamIncoming->receiveAudio(false);
}

void ReceiverConnectionBase::unmuteUser(const ORVUserPtr& user)
{
    if (!user)
        return;
    const auto slot = slotOf(user->Id());
    if (!slot)
        return;
    slot->setBlnMute(false);
    if (_ntsStreamIncoming && isActiveIncoming(user))
        _ntsStreamIncoming->receiveAudio(true);
}

// Closes the streams but keeps their objects, the user lists and the control connection.
void ReceiverConnectionBase::logout()
{
    if (_ntsStreamIncoming)
        _ntsStreamIncoming->close();
    if (_ntsStreamRemoteFile)
        _ntsStreamRemoteFile->close();
    writeProperty(_rsoRemoteControl.get(), PROPERTY_STATUS, STATUS_RECEIVER_IDLE);
}

void ReceiverConnectionBase::shutDown() {}

void ReceiverConnectionBase::updateSettings() {}

void ReceiverConnectionBase::dispose()
{
    // The timer's callback captures this object, so it is stopped and emptied first. Clearing the
    // flag lets startLiveDelayTimer() install the callback again.
    _tmrLiveDelay->stop();
    _tmrLiveDelay->setCallback({});
    _liveDelayListening = false;
    stopListening(_ntcConnection.get());
    // The call handler is not a signal connection, so stopListening() does not remove it and it
    // has to be cleared separately.
    if (_ntcConnection)
        _ntcConnection->setCallHandler({});
    ConnectionBase::dispose();
}

// Returns false for a null user or an id already in the list, and callers then create no slot.
// CHANGE is raised before the new user has a slot, so a listener may find a user without one.
bool ReceiverConnectionBase::addUser(const ORVUserPtr& user)
{
    if (!user || connectedUserIds().contains(user->Id()))
        return false;
    _vConnectedUsers.append(user);
    raisePlain(ConnectionEvent::CHANGE);
    return true;
}

// Removes the user from the user list only; the slot stays until the caller removes it.
void ReceiverConnectionBase::removeUser(const ORVUserPtr& user)
{
    if (!user)
        return;
    const QString id = user->Id();
    const auto removed =
        _vConnectedUsers.removeIf([&id](const ORVUserPtr& u) { return u->Id() == id; });
    if (removed > 0)
        raisePlain(ConnectionEvent::CHANGE);
}

std::shared_ptr<ChannelSlot> ReceiverConnectionBase::createChannelSlot(const ORVUserPtr& user)
{
    auto slot = std::make_shared<ChannelSlot>(slotWebApi(), &_clock);
    _vChannelSlots.append(slot);
    // The user has just been added: its position is the number of users.
    slot->setNumSlotID(static_cast<int>(_vConnectedUsers.size()));
    slot->setUsrUser(user);
    return slot;
}

void ReceiverConnectionBase::activateChannelSlot(const std::shared_ptr<ChannelSlot>& slot)
{
    if (!slot)
        return;
    slot->setBlnActive(true);
    activateIncomingStream(slot->usrUser());
}

std::unique_ptr<NamedStream> ReceiverConnectionBase::removeOutgoingStream(NamedStream* stream)
{
    for (auto it = _vOutgoingStreams.begin(); it != _vOutgoingStreams.end(); ++it) {
        if (it->get() == stream) {
            stopListening(stream->stream());
            // Ownership moves out before the erase, which would otherwise destroy the stream. The
            // erase invalidates the iterator, so the loop must end here.
            std::unique_ptr<NamedStream> taken = std::move(*it);
            _vOutgoingStreams.erase(it);
            return taken;
        }
    }
    return {};
}

void ReceiverConnectionBase::startLiveDelayTimer()
{
    // The callback is installed once, while the timer is started at each call.
    if (!_liveDelayListening) {
        _liveDelayListening = true;
        _tmrLiveDelay->setCallback([this] { onLiveDelayTick(); });
    }
    _tmrLiveDelay->start();
}

void ReceiverConnectionBase::onLiveDelayTick()
{
    if (!_ntsStreamIncoming)
        return;
    const QVariant active = activeIncoming();
    const QString activeId = active.isValid() ? active.toString() : QString();
    // The loop runs over a copy, because a listener of LIVE_DELAY_UPDATED may change the slot list
    // while it is being walked.
    const auto slotList = _vChannelSlots;
    for (const auto& slot : slotList) {
        const ORVUserPtr user = slot->usrUser();
        if (user && active.isValid() && user->Id() == activeId) {
            double delay = _ntsStreamIncoming->liveDelay();
            // With no usable live delay the buffered length stands in: a delay of 0 and a buffer
            // of 1.5 give the slot 1.5.
            if (delay == 0 || std::isnan(delay))
                delay = _ntsStreamIncoming->bufferLength();
            slot->setNumDelay(delay);
            raise(ConnectionEvent::LIVE_DELAY_UPDATED, user);
        } else {
            // A slot that is not on air shows -1, which keeps it apart from a real delay of 0.
            slot->setNumDelay(-1);
        }
    }
    afterLiveDelayTick();
}

// Raises the event even if the text is the same as before.
void ReceiverConnectionBase::updateStatus(const QString& text)
{
    _status = text;
    raisePlain(ConnectionEvent::STATUS_CHANGE);
}

// An invalid value means nobody is on air, or that the object is not there yet. Callers test
// isValid() before they compare ids.
QVariant ReceiverConnectionBase::activeIncoming() const
{
    if (!_rsoActiveChannel)
        return {};
    return _rsoActiveChannel->value(PROPERTY_ACTIVE_INCOMING);
}

bool ReceiverConnectionBase::isActiveIncoming(const ORVUserPtr& user) const
{
    const QVariant active = activeIncoming();
    return user && active.isValid() && active.toString() == user->Id();
}

QString ReceiverConnectionBase::clientId() const
{
    return _client ? _client->Id() : QString();
}

QString ReceiverConnectionBase::suffixOf(const ORVUserPtr& user) const
{
    return streamSuffix(clientId(), user ? user->Id() : QString());
}

std::shared_ptr<ChannelSlot> ReceiverConnectionBase::slotOf(const QString& userId) const
{
    for (const auto& slot : _vChannelSlots) {
        // A slot is in the list before its user is set, so the user may be null here.
        if (slot->usrUser() && slot->usrUser()->Id() == userId)
            return slot;
    }
    return {};
}

QStringList ReceiverConnectionBase::connectedUserIds() const
{
    QStringList ids;
    for (const auto& user : _vConnectedUsers)
        ids.append(user->Id());
    return ids;
}

// Without the object the write is dropped, not kept for later, so callers need no null check of
// their own.
void ReceiverConnectionBase::writeProperty(IRemoteSharedObject* object, const QString& key,
                                           const QVariant& value)
{
    if (object)
        object->setProperty(key, value);
}
