#include "RemoteConnection.h"

#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/INetStream.h"
#include "platform/rtmp/IRtmpFactory.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/models/ChannelSlot.h"
#include "remote/events/RemoteEvent.h"
#include "shared/net/ChannelProtocol.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

Q_LOGGING_CATEGORY(lcRemoteConnection, "tessavo.remote")

using namespace ChannelProtocol;
using namespace Qt::Literals::StringLiterals;

namespace {

// Whether the sync brings a value of the property (the first sync brings every one).
bool writes(const QList<SharedObjectChange>& changes, const QString& key)
{
    return std::any_of(changes.cbegin(), changes.cend(),
                       [&key](const SharedObjectChange& change) { return change.name == key; });
}

// Texts and numbers are commands; a list or a map written by a confused party is not.
bool isText(const QVariant& value)
{
    return value.isValid() && !value.isNull() && value.typeId() != QMetaType::QVariantMap &&
           value.typeId() != QMetaType::QVariantList && value.canConvert<QString>();
}

} // namespace

RemoteConnection::RemoteConnection(Clock& clock, IRtmpFactory& rtmp, IWebApi& webApi)
    : ReceiverConnectionBase(clock, rtmp), _api(webApi), _context(std::make_unique<QObject>())
{
}

RemoteConnection::~RemoteConnection() = default;

void RemoteConnection::onNetStatusControl(const QString& code, const QVariantMap&)
{
    if (code == QLatin1String("NetConnection.Connect.Success")) {
        joinSharedObjects();
        updateStatus(STATUS_WAITING);
    } else if (code == QLatin1String("NetConnection.Connect.Closed") ||
               code == QLatin1String("NetConnection.Connect.Failed")) {
        // The stream went with the link: the first sync after rejoining opens it anew.
        closeIncomingStream();
        _strIncomingStreamSuffix.clear();
        // Each notice schedules its own attempt, for as long as they fail.
        qCDebug(lcRemoteConnection) << "Reconnecting in 10 seconds...";
        _clock.callLater(RECONNECT_DELAY_MS, _context.get(), [this] { reconnect(); });
        updateStatus(STATUS_RECONNECTING);
    }
}

void RemoteConnection::joinSharedObjects()
{
    leaveSharedObjects();
    if (!_ntcConnection)
        return;
    _rsoActiveChannel =
        _rtmp.getRemote(activeChannelName(clientId()), _ntcConnection->uri(), false);
    QObject::connect(_rsoActiveChannel.get(), &IRemoteSharedObject::sync, this,
                     [this](const QList<SharedObjectChange>&) { onActiveChannelSync(); });
    _rsoActiveChannel->connect(_ntcConnection.get());

    _rsoChannelControl =
        _rtmp.getRemote(channelControlName(clientId()), _ntcConnection->uri(), false);
    QObject::connect(
        _rsoChannelControl.get(), &IRemoteSharedObject::sync, this,
        [this](const QList<SharedObjectChange>& changes) { onChannelControlSync(changes); });
    _rsoChannelControl->connect(_ntcConnection.get());
}

void RemoteConnection::leaveSharedObjects()
{
    for (auto* object : {&_rsoActiveChannel, &_rsoChannelControl}) {
        if (*object) {
            stopListening(object->get());
            (*object)->close();
            object->reset();
        }
    }
}

void RemoteConnection::onChannelControlSync(const QList<SharedObjectChange>& changes)
{
    if (!_rsoChannelControl)
        return;
    // The object holds a keep-alive per user: single values, not a copy of it per sync.
    for (const SharedObjectChange& change : changes) {
        if (!change.name.isEmpty())
            qCDebug(lcRemoteConnection).noquote()
                << u"Property Changed: %1 Code: %2 Old Value: %3 New Value: %4"_s.arg(
                       change.name, change.code, change.oldValue.toString(),
                       _rsoChannelControl->value(change.name).toString());
    }
    // The standing command is taken at every sync, a keep-alive's too: an empty one tells
    // again that no receiver runs.
    const QVariant command = _rsoChannelControl->value(PROPERTY_CHANNEL_CONTROL);
    const QVariant list = _rsoChannelControl->value(PROPERTY_CONNECTED_USERS);
    if (isText(list))
        _receiverOrder = splitList(list.toString());
    if (!_joinSynced) {
        _joinSynced = true;
        _listedAtJoin = _receiverOrder;
    }
    if (isText(command))
        handleCommand(command.toString(), writes(changes, PROPERTY_CHANNEL_CONTROL));
    if (!_rsoChannelControl || _blnConnectedUsersLoaded)
        return;
    if (isText(list) && !list.toString().isEmpty())
        loadConnectedUsers(list.toString());
}

void RemoteConnection::handleCommand(const QString& command, bool written)
{
    if (command.isEmpty()) {
        dispatchEvent(RemoteEvent(RemoteEvent::NO_RECEIVER));
        return;
    }
    const QString id = command.split(u' ').value(1);
    if (command.contains(COMMAND_ALLOWED)) {
        // "ALLOWED" alone, or with a blank where the id belongs, names nobody.
        if (id.isEmpty())
            return;
        // A command that stands through later syncs asks for nobody it already asked for; one
        // written anew asks again, after a lookup that failed too.
        if (!written && (_arrUsersLoading.contains(id) || connectedUserIds().contains(id)))
            return;
        qCDebug(lcRemoteConnection).noquote() << u"Loading UserID (1): "_s + id;
        if (!_arrUsersLoading.contains(id))
            _arrUsersLoading.append(id);
        requestUser(id);
        return;
    }
    if (!command.contains(COMMAND_REMOVE))
        return; // OPEN, AUTH, ACK and anything else: the receiver's business
    const QList<ORVUserPtr> users = _vConnectedUsers;
    for (const ORVUserPtr& user : users) {
        if (user->Id() == id)
            removeRemoteUser(user);
    }
    if (!id.isEmpty() && _strIncomingStreamSuffix == streamSuffix(clientId(), id)) {
        _tmrLiveDelay->stop();
        closeIncomingStream();
        _strIncomingStreamSuffix.clear();
    }
    if (_vConnectedUsers.isEmpty())
        updateStatus(STATUS_WAITING);
}

void RemoteConnection::loadConnectedUsers(const QString& list)
{
    qCDebug(lcRemoteConnection).noquote() << u"colConnectedUsers "_s + list;
    // Empty pieces and repeated ids name nobody new.
    QStringList ids;
    for (const QString& id : splitList(list)) {
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    // Asked for in the receiver's slot order; the answers take their places by it too.
    _numUsersToLoad = static_cast<int>(ids.size());
    const QStringList connected = connectedUserIds();
    for (const QString& id : std::as_const(ids)) {
        // One request per id at a time: this runs at every sync until the load completes.
        if (_arrUsersLoading.contains(id) || connected.contains(id))
            continue;
        qCDebug(lcRemoteConnection).noquote() << u"UserID (2): "_s + id;
        _arrUsersLoading.append(id);
        requestUser(id);
    }
}

void RemoteConnection::requestUser(const QString& id)
{
    // Only the answers to our own requests: the shell's lookups are no user of ours.
    auto onAnswer = [this](const QJsonValue& data) { onUserLoaded(data); };
    if (id.size() > LEGACY_ID_MAX_LENGTH) {
        _api.findOne(u"user"_s, id, std::move(onAnswer));
    } else {
        _api.findWhere(u"user"_s, QJsonObject{{u"LegacyId"_s, id}, {u"Role"_s, u"User"_s}},
                       std::move(onAnswer));
    }
}

void RemoteConnection::onUserLoaded(const QJsonValue& data)
{
    // A search by legacy id answers a list: its first record is the user; none, nobody.
    const QJsonObject record = data.isArray() ? data.toArray().at(0).toObject() : data.toObject();
    auto user = std::make_shared<ORVUser>(record);
    if (record.isEmpty() || user->Id().isEmpty())
        return;
    user->setClient(_client);
    if (!_blnConnectedUsersLoaded)
        ++_numUsersLoaded;
    if (_arrUsersLoading.removeAll(user->Id()) > 0)
        qCDebug(lcRemoteConnection).noquote() << u"Removing: %1 from loading..."_s.arg(user->Id());

    if (!addUser(user))
        return;
    const auto slot = createChannelSlot(user);
    if (!_blnConnectedUsersLoaded)
        placeInReceiverOrder(user);
    if (_vConnectedUsers.size() == 1) {
        // Joining must not take the air from whoever the receiver has on it.
        const QVariant onAir = activeIncoming();
        if (!onAir.isValid() || onAir.toString().isEmpty())
            activateChannelSlot(slot);
    } else {
        slot->setBlnTxActive(true);
    }
    updateStatus(STATUS_STREAMING);
    // Answers that overtake the count (ids listed twice, a list that shrank) still end it.
    if (!_blnConnectedUsersLoaded && _numUsersLoaded >= _numUsersToLoad)
        _blnConnectedUsersLoaded = true;
    if (_blnConnectedUsersLoaded)
        onActiveChannelSync();
    raise(ConnectionEvent::NEW_CONNECTION, user);
}

void RemoteConnection::placeInReceiverOrder(const ORVUserPtr& user)
{
    // Answers come in any order; the receiver's slots do not. Ids it did not list go last.
    const auto rank = [this](const ORVUserPtr& u) {
        const qsizetype at = u ? _receiverOrder.indexOf(u->Id()) : -1;
        return at < 0 ? _receiverOrder.size() : at;
    };
    const qsizetype from = _vConnectedUsers.size() - 1;
    qsizetype to = 0;
    while (to < from && rank(_vConnectedUsers.at(to)) <= rank(user))
        ++to;
    if (to == from)
        return;
    _vConnectedUsers.move(from, to);
    _vChannelSlots.move(_vChannelSlots.size() - 1, to);
    for (qsizetype i = 0; i < _vChannelSlots.size(); ++i)
        _vChannelSlots.at(i)->setNumSlotID(static_cast<int>(i + 1));
}

void RemoteConnection::removeRemoteUser(const ORVUserPtr& user)
{
    removeUser(user);
    const QStringList ids = connectedUserIds();
    for (qsizetype i = 0; i < _vChannelSlots.size();) {
        const auto slot = _vChannelSlots.at(i);
        const ORVUserPtr slotUser = slot->usrUser();
        if (slotUser && slotUser->Id() == user->Id()) {
            _vChannelSlots.removeAt(i);
            slot->dispose();
            continue;
        }
        if (slotUser)
            slot->setNumSlotID(static_cast<int>(ids.indexOf(slotUser->Id()) + 1));
        ++i;
    }
    raise(ConnectionEvent::DISCONNECTED, user);
}

void RemoteConnection::onActiveChannelSync()
{
    if (!_rsoActiveChannel)
        return;
    const QVariantMap data = _rsoActiveChannel->data();
    const QVariant active = data.value(PROPERTY_ACTIVE_INCOMING);
    // A value of none is no value here: the receiver cleared it, and the marks stay.
    if (!active.isValid() || active.isNull()) {
        _strIncomingStreamSuffix = u"null"_s;
    } else {
        const QString id = active.toString();
        const auto slotList = _vChannelSlots;
        for (const auto& slot : slotList) {
            const ORVUserPtr user = slot->usrUser();
            if (user && user->Id() == id) {
                activateChannelSlot(slot);
                if (_strIncomingStreamSuffix != streamSuffix(clientId(), id))
                    playSilently(id);
            } else {
                slot->setBlnActive(false);
            }
        }
    }
    const QString list = data.value(PROPERTY_ACTIVE_OUTGOING).toString();
    for (const auto& slot : std::as_const(_vChannelSlots)) {
        const ORVUserPtr user = slot->usrUser();
        if (!user)
            continue;
        const QString name = cueStreamName(clientId(), user->Id());
        if (!list.isEmpty()) {
            _colActiveOutgoing = splitList(list);
            slot->setBlnTxActive(_colActiveOutgoing.contains(name));
        } else {
            slot->setBlnTxActive(false);
            _colActiveOutgoing.removeAll(name);
        }
    }
}

void RemoteConnection::playSilently(const QString& userId)
{
    closeIncomingStream();
    if (!_ntcConnection)
        return;
    _ntsStreamIncoming = _rtmp.createStream(_ntcConnection.get());
    _ntsStreamIncoming->setReliableAudio(false);
    _ntsStreamIncoming->setBufferTime(0);
    _ntsStreamIncoming->setUseHardwareDecoder(true);
    _ntsStreamIncoming->setUseJitterBuffer(true);
    _ntsStreamIncoming->setCallHandler(
        [this](const QString& name, const QVariantList& args) { onServerCall(name, args); });
    // Silent from the first sample: the remote plays only for the delay.
    _ntsStreamIncoming->setVolume(0);
    _ntsStreamIncoming->play(liveStreamName(clientId(), userId));
    _strIncomingStreamSuffix = streamSuffix(clientId(), userId);
    startLiveDelayTimer();
}

void RemoteConnection::closeIncomingStream()
{
    if (!_ntsStreamIncoming)
        return;
    _ntsStreamIncoming->close();
    _ntsStreamIncoming.reset();
}

void RemoteConnection::deactivateOutgoingStream(const ORVUserPtr& user)
{
    if (!user)
        return;
    const QString suffix = suffixOf(user);
    const QStringList names = _colActiveOutgoing;
    for (const QString& name : names) {
        if (!name.endsWith(suffix))
            continue;
        _colActiveOutgoing.removeOne(name);
        raise(ConnectionEvent::DEACTIVATED_OUTGOING_STREAM, user);
    }
    writeProperty(_rsoActiveChannel.get(), PROPERTY_ACTIVE_OUTGOING, joinList(_colActiveOutgoing));
}

void RemoteConnection::logout()
{
    ReceiverConnectionBase::logout();
    raise(ConnectionEvent::LOGGED_OUT);
}

void RemoteConnection::shutDown()
{
    logout();
    raise(ConnectionEvent::SHUT_DOWN);
}

void RemoteConnection::dispose()
{
    ReceiverConnectionBase::dispose();
    _api.cancel();
    _context = std::make_unique<QObject>(); // drops the scheduled reconnection
    // A disposed remote leaves the media server: a logout makes a fresh connection.
    leaveSharedObjects();
    closeIncomingStream();
    if (_ntcConnection)
        _ntcConnection->close();
    removeEventListeners();
}

bool RemoteConnection::wasListedAtJoin(const QString& userId) const
{
    return _listedAtJoin.contains(userId);
}

double RemoteConnection::outgoingSteamActivityLevel() const
{
    if (!_rsoChannelControl)
        return 0;
    bool ok = false;
    const double level = _rsoChannelControl->value(PROPERTY_RECEIVER_ACTIVITY_LEVEL).toDouble(&ok);
    return ok ? level : 0;
}
