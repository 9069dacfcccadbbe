/*
 * Sets up a receiver's connection, joins its three shared objects whenever the control connection
 * succeeds, and takes everything down again. The collaborators get lambdas instead of a pointer to
 * the whole object, so they read its current state and act through its own methods. A successful
 * connect leads to joining, and each object's sync signal then drives the handlers for the active
 * channel, the channel control and the remote control. After a rejoin, the first sync decides
 * whether the server still knows the channel or must be given back what this receiver holds.
 * Disposal cuts timers, streams, objects and listeners in turn.
 */
#include "ReceiverConnection.h"

#include "platform/audio/IMicrophone.h"
#include "platform/net/IAvailabilityProbe.h"
#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/INetStream.h"
#include "platform/rtmp/IRemoteSharedObject.h"
#include "platform/rtmp/IRtmpFactory.h"
#include "platform/time/Clock.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/net/NamedStream.h"
#include "shared/net/ChannelProtocol.h"

#include <algorithm>

using namespace ChannelProtocol;

// Members are initialised in the order the header declares them, so the lambdas may name members
// that do not exist yet: they only capture this and read nothing until called. Calling one from a
// collaborator's constructor would break that.
ReceiverConnection::ReceiverConnection(Clock& clock, IRtmpFactory& rtmp, IWebApi& webApi,
                                       IAlertPresenter& alerts, ProbeFactory probes,
                                       const QString& recordingsHost)
    : ReceiverConnectionBase(clock, rtmp), ENDPOINT_URL_REMOTE_FILES(recordingsUrl(recordingsHost)),
      _webApi(webApi),
      _end(clock,
           {[this] { return _vConnectedUsers; },
            [this](const ORVUserPtr& user) {
                // The cause is chosen when the user is removed, not when the lambda is made: a
                // goal of ShutDown records "exit", anything else "logout".
                disconnectUserBecause(user, _end.goal() == EndSequence::Goal::ShutDown
                                                ? REMOVAL_EXIT
                                                : REMOVAL_LOGOUT);
            },
            [this] { return mediaServerConnected(); }, [this] { return lastWritesConfirmed(); },
            [this](const QString& type) { raiseLater(type); }}),
      _alerts(alerts),
      _keepAlive(
          clock, alerts,
          {[this] { return _rsoChannelControl.get(); },
           [this] { return _ntcConnection && _ntcConnection->isConnected(); },
           [this] { return _vConnectedUsers; }, [this] { return _vChannelSlots; },
           [this](const QString& key, const QVariant& value) { writeChannelControl(key, value); },
           [this](const ORVUserPtr& user) { disconnectUserBecause(user, REMOVAL_LOST); }}),
      _probes(std::move(probes)), _api(webApi, &clock),
      _admission(
          clock, *this, _api,
          {[this] { return connectedUserIds(); },
           [this] {
               // Before the first join there is no object, and an empty string stands for no
               // command.
               return _rsoChannelControl
                          ? _rsoChannelControl->value(PROPERTY_CHANNEL_CONTROL).toString()
                          : QString();
           },
           [this] { return activeIncoming().toString(); },
           [this](const QString& key, const QVariant& value) { writeChannelControl(key, value); },
           [this](const QJsonObject& record, Admission::Kind kind) {
               // Both kinds add the user and a slot, but only Admit goes on to write ALLOWED and
               // turn the cue on; the other kind was admitted by another receiver.
               if (kind == Admission::Kind::Admit)
                   onUserLoaded(record);
               else
                   onUserExistingLoaded(record);
           }}),
      _cue(clock, rtmp, alerts, *this, _vOutgoingStreams,
           {[this] { return _ntcConnection.get(); }, [this] { return _strControlUrl; },
            [this] { return clientId(); }, [this] { return _micMicrophone.data(); },
            [this] { return _colActiveOutgoing; }, [this] { return _vChannelSlots; },
            [this](NamedStream* stream) { return removeOutgoingStream(stream); },
            [this](const QString& name) {
                deactivateOutgoingStream(ORVUser::makeBadUser(cueStreamUserPart(name), clientId()));
            }}),
      // The idle period is set by updateSettings, which starts the timer.
      _tmrIdleReset(clock.createTimer(0)), _tmrDailyReset(clock.createTimer(0)),
      _tmrSession(clock.createTimer(SESSION_INTERVAL_MS)),
      _tmrRemoteFileReconnect(clock.createTimer(REMOTE_FILE_RECONNECT_INTERVAL_MS))
{
    // A virtual call inside a constructor reaches this class's version, never an override further
    // down.
    updateSettings();
    _tmrIdleReset->setCallback([this] { onIdleResetTick(); });
    _tmrDailyReset->setCallback([this] { onDailyResetTick(); });
}

ReceiverConnection::~ReceiverConnection()
{
    // What this object owns goes after it: none of their signals may reach it on the way.
    stopListeningToAll();
    stopListening(_scmProbe.get());
}

void ReceiverConnection::raiseLater(const QString& type)
{
    // The type is captured by copy, as the caller's reference may be gone when the call runs.
    _clock.callLater(0, this, [this, type] { raise(type); });
}

// Reacts to success, closing and failure only; other codes pass without effect.
void ReceiverConnection::onNetStatusControl(const QString& code, const QVariantMap&)
{
    if (code == QLatin1String("NetConnection.Connect.Success")) {
        // The timer may not have been made yet, hence the null check.
        if (_tmrReconnect)
            _tmrReconnect->stop();
        joinSharedObjects();
        updateStatus(STATUS_WAITING);
        createSessionLog();
        startProbe();
    } else if (code == QLatin1String("NetConnection.Connect.Closed") ||
               code == QLatin1String("NetConnection.Connect.Failed")) {
        // The preview played on the lost connection.
        endPreview();
        startReconnecting();
        _end.onServerGone();
    }
}

void ReceiverConnection::joinSharedObjects()
{
    // Counted before the flags are set: the first join gives 1 and leaves them false, since an
    // empty object is normal then; the second gives 2 and arms both restores.
    ++_joinCount;
    // Cue streams of a lost session are gone on the server: drop them, so that the first sync
    // of the active channel publishes every listed name anew on this session.
    _cue.closeAll();
    _awaitingFirstActiveSync = _joinCount > 1;
    _awaitingFirstControlSync = _joinCount > 1;
    _keepAlive.joined(_joinCount > 1);

    // On the same connection the objects have joined again by themselves: made anew, each
    // would send a second Use.
    if (_rsoActiveChannel && _rsoChannelControl && _rsoRemoteControl &&
        _sharedObjectsOn == _ntcConnection.get()) {
        // The sync handlers attached when the objects were made are still in place, so connecting
        // again is enough.
        for (IRemoteSharedObject* object :
             {_rsoActiveChannel.get(), _rsoChannelControl.get(), _rsoRemoteControl.get()})
            object->connect(_ntcConnection.get());
        _rsoChannelControl->setProperty(MESSAGE_FROM_RECEIVER, QVariant());
        return;
    }
    // Kept to recognise the connection on the next join; here it is only compared.
    _sharedObjectsOn = _ntcConnection.get();
    leaveSharedObject(_rsoActiveChannel);
    _rsoActiveChannel =
        _rtmp.getRemote(activeChannelName(clientId()), _ntcConnection->uri(), false);
    // The handler is attached before connect, so the first sync cannot slip past it.
    QObject::connect(_rsoActiveChannel.get(), &IRemoteSharedObject::sync, this,
                     [this](const QList<SharedObjectChange>& changes) {
                         _end.check();
                         if (!restoreLostActiveChannel(changes))
                             onActiveChannelSync(changes);
                     });
    _rsoActiveChannel->connect(_ntcConnection.get());

    leaveSharedObject(_rsoChannelControl);
    _rsoChannelControl =
        _rtmp.getRemote(channelControlName(clientId()), _ntcConnection->uri(), false);
    QObject::connect(_rsoChannelControl.get(), &IRemoteSharedObject::sync, this,
                     [this](const QList<SharedObjectChange>& changes) {
                         // Unlike on the active channel, a restoring sync is still handled
                         // afterwards: onChannelControlSync writes OPEN when no command stands.
                         _end.check();
                         _keepAlive.onSync(changes);
                         restoreLostChannelControl(changes);
                         onChannelControlSync();
                     });
    _rsoChannelControl->connect(_ntcConnection.get());
    _rsoChannelControl->setProperty(MESSAGE_FROM_RECEIVER, QVariant());

    leaveSharedObject(_rsoRemoteControl);
    _rsoRemoteControl =
        _rtmp.getRemote(remoteControlName(clientId()), _ntcConnection->uri(), false);
    QObject::connect(_rsoRemoteControl.get(), &IRemoteSharedObject::sync, this,
                     [this](const QList<SharedObjectChange>& changes) {
                         _end.check();
                         onRemoteControlSync(changes);
                     });
    _rsoRemoteControl->connect(_ntcConnection.get());
}

namespace {

// The first sync after joining names every property; none named means an empty object.
bool namesNoProperty(const QList<SharedObjectChange>& changes)
{
    // An empty list of changes also yields true, as all_of holds for an empty range.
    return std::all_of(changes.begin(), changes.end(),
                       [](const SharedObjectChange& change) { return change.name.isEmpty(); });
}

} // namespace

bool ReceiverConnection::restoreLostActiveChannel(const QList<SharedObjectChange>& changes)
{
    if (!_awaitingFirstActiveSync)
        return false;
    // Used up by the first sync whatever it names, so a later empty sync is never taken for a
    // restarted server.
    _awaitingFirstActiveSync = false;
    // A named property means the server kept the object, and its state wins over ours.
    if (!namesNoProperty(changes))
        return false;
    bool wrote = false;
    if (!_colActiveOutgoing.isEmpty()) {
        writeActiveChannel(PROPERTY_ACTIVE_OUTGOING, joinList(_colActiveOutgoing));
        wrote = true;
    }
    // One user is on air at a time, so the first active slot that has a user ends the search.
    for (const auto& slot : std::as_const(_vChannelSlots)) {
        if (slot->blnActive() && slot->usrUser()) {
            activateIncomingStream(slot->usrUser());
            wrote = true;
            break;
        }
    }
    // The notifications of these writes bring the cue list and the user on air back; handling
    // this empty sync first would drop both.
    return wrote;
}

void ReceiverConnection::restoreLostChannelControl(const QList<SharedObjectChange>& changes)
{
    if (!_awaitingFirstControlSync)
        return;
    _awaitingFirstControlSync = false;
    // Only the list of users is written back; with nobody connected there is nothing to restore.
    if (namesNoProperty(changes) && !_vConnectedUsers.isEmpty())
        writeConnectedUsers();
}

void ReceiverConnection::leaveSharedObject(std::unique_ptr<IRemoteSharedObject>& object)
{
    // Listening stops before the close, so that no signal of the closing object gets back here.
    // The pointer ends up null, which other methods test before using the object.
    if (object) {
        stopListening(object.get());
        object->close();
        object.reset();
    }
}

void ReceiverConnection::dispose()
{
    endPreview();
    ReceiverConnectionBase::dispose();
    _api.cancel();
    // An open log stays open; its requests under way are dropped with it.
    _receiverLog.reset();

    for (Timer* timer : {_tmrSession.get(), _tmrReconnect.get(), _tmrIdleReset.get(),
                         _tmrDailyReset.get(), _tmrRemoteFileReconnect.get()}) {
        if (timer) {
            timer->stop();
            // Clearing the callback as well drops its captured this, so even a timer started again
            // would do nothing.
            timer->setCallback({});
        }
    }

    _cue.stop();
    if (_ntcConnection)
        _ntcConnection->close();
    // With the objects gone, a late call of onChannelControlSync returns at its null check.
    leaveSharedObject(_rsoActiveChannel);
    leaveSharedObject(_rsoChannelControl);
    leaveSharedObject(_rsoRemoteControl);
    closeRemoteFileStream();
    closeRecordingsConnection();
    stopProbe();
    stopListening(_scmProbe.get());
    _end.stop();
    _keepAlive.stop();
    _admission.stop();
    // Streams of the closed connection: nothing of theirs may reach us any more.
    stopListeningToAll();

    removeEventListeners();
}
