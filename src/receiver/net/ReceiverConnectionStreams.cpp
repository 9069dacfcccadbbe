// The incoming stream, the cue list and the levels the receiver writes.
#include "ReceiverConnection.h"

#include "platform/audio/IMicrophone.h"
#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/INetStream.h"
#include "platform/rtmp/IRemoteSharedObject.h"
#include "platform/rtmp/IRtmpFactory.h"
#include "platform/time/Timer.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/net/NamedStream.h"
#include "shared/net/ChannelProtocol.h"

#include <algorithm>

using namespace ChannelProtocol;

void ReceiverConnection::onActiveChannelSync(const QList<SharedObjectChange>& changes)
{
    if (!_rsoActiveChannel)
        return;
    // Who is on air: once, however often the notification names it.
    const bool onAirNamed =
        std::any_of(changes.begin(), changes.end(), [](const SharedObjectChange& change) {
            return change.name == PROPERTY_ACTIVE_INCOMING;
        });
    if (onAirNamed) {
        const QVariant value = _rsoActiveChannel->value(PROPERTY_ACTIVE_INCOMING);
        if (!value.isValid() || value.toString().isEmpty()) {
            _strIncomingStreamSuffix = QStringLiteral("null");
        } else {
            switchIncomingStream(value.toString());
            if (!_rsoActiveChannel)
                return;
        }
    }
    // Who hears the cue: nobody again once the end has begun.
    const QString list = _rsoActiveChannel->value(PROPERTY_ACTIVE_OUTGOING).toString();
    if (!_end.hasBegun())
        updateCueStreams(list);
    if (!_rsoActiveChannel)
        return;
    updateCueFlags(list);
}

void ReceiverConnection::switchIncomingStream(const QString& userId)
{
    // Somebody on air whom we do not know: another receiver admitted them.
    if (!connectedUserIds().contains(userId))
        _admission.lookUp(userId, Admission::Kind::TakeOver);
    // Heard on air from now on: no preview of them beside it.
    endPreviewOf(userId);
    // Already heard on this session: played again, it would break off for nothing.
    const bool playing = _ntsStreamIncoming && _incomingStreamJoin == _joinCount &&
                         _strIncomingStreamSuffix == streamSuffix(clientId(), userId);
    // Only one user is heard: the previous stream closes before the new one plays.
    if (!playing)
        closeIncomingStream();
    if (_ntcConnection && !playing) {
        _incomingStreamJoin = _joinCount;
        _ntsStreamIncoming = createLiveStream(_rtmp, _incomingStreamBufferTime);
        // A slot muted off air goes on air silent, as its mute button shows.
        const auto slot = slotOf(userId);
        if (slot && slot->blnMute())
            _ntsStreamIncoming->receiveAudio(false);
        QObject::connect(
            _ntsStreamIncoming.get(), &INetStream::netStatus, this,
            [this](const QString& code, const QVariantMap&) { onNetStatusIncomingStream(code); });
        _ntsStreamIncoming->play(liveStreamName(clientId(), userId));
    }
    // Recorded files play over the user on air.
    ensureRecordingsConnection();
    _strIncomingStreamSuffix = streamSuffix(clientId(), userId);
    startLiveDelayTimer();
    updateStatus(STATUS_STREAMING);
    // Writing the same id again changes nothing on the server.
    const auto slotList = _vChannelSlots;
    for (const auto& slot : slotList) {
        if (slot->usrUser() && slot->usrUser()->Id() == userId)
            activateChannelSlot(slot);
        else
            slot->setBlnActive(false);
    }
}

// Shared by the stream on air and the preview, which differ in factory and buffer time. The caller
// must have checked _ntcConnection, and gets a stream that is neither playing nor heard: it
// connects its own status handler before play().
std::unique_ptr<INetStream> ReceiverConnection::createLiveStream(IRtmpFactory& factory,
                                                                 double bufferTime)
{
    std::unique_ptr<INetStream> stream = factory.createStream(_ntcConnection.get());
    stream->setBufferTime(bufferTime);
    stream->setReliableAudio(false);
    stream->setUseHardwareDecoder(true);
    // Live streams use the jitter buffer; recorded files, in onNetStatusRemoteFile(), do not.
    stream->setUseJitterBuffer(true);
    stream->setCallHandler(
        [this](const QString& name, const QVariantList& args) { onServerCall(name, args); });
    return stream;
}

// Unheard before it closes: the status handler goes by _strIncomingStreamSuffix, not by the
// stream, so a late status of the old stream could be taken for the next user leaving.
void ReceiverConnection::closeIncomingStream()
{
    if (_ntsStreamIncoming) {
        stopListening(_ntsStreamIncoming.get());
        _ntsStreamIncoming->close();
        _ntsStreamIncoming.reset();
    }
}

void ReceiverConnection::updateCueStreams(const QString& list)
{
    if (list.isEmpty() || !blnPrimaryReceiver) {
        _cue.closeAll();
        return;
    }
    _colActiveOutgoing = list.split(LIST_SEPARATOR);
    // Sets, not list searches: a notification comes every 200 ms, whatever changed.
    const QSet<QString> listed(_colActiveOutgoing.begin(), _colActiveOutgoing.end());
    // Streams no longer listed.
    std::vector<NamedStream*> unlisted;
    for (const auto& stream : _vOutgoingStreams) {
        if (!listed.contains(stream->strStreamName()))
            unlisted.push_back(stream.get());
    }
    for (NamedStream* stream : unlisted)
        _cue.close(stream);
    _cue.forgetUnlisted(listed);
    // Also after removals, which close their users' streams themselves.
    _cue.closeIdleConnections();
    auto publishedNames = [this] {
        QSet<QString> names;
        for (const auto& stream : _vOutgoingStreams)
            names.insert(stream->strStreamName());
        return names;
    };
    QSet<QString> published = publishedNames();
    // Deactivating an invalid name rewrites the list: walk a copy.
    const QStringList names = _colActiveOutgoing;
    for (const QString& name : names) {
        if (!isValidCueStreamName(name, clientId())) {
            deactivateOutgoingStream(ORVUser::makeBadUser(cueStreamUserPart(name), clientId()));
            published = publishedNames();
            continue;
        }
        if (published.contains(name))
            continue;
        _cue.publish(name);
        published.insert(name);
    }
}

void ReceiverConnection::updateCueFlags(const QString& list)
{
    const QStringList names = list.split(LIST_SEPARATOR, Qt::SkipEmptyParts);
    const QSet<QString> listed(names.begin(), names.end());
    QSet<QString> slotNames;
    bool anyUser = false;
    const auto slotList = _vChannelSlots;
    for (const auto& slot : slotList) {
        if (!slot->usrUser())
            continue;
        anyUser = true;
        const QString cueName = cueStreamName(clientId(), slot->usrUser()->Id());
        const bool on = listed.contains(cueName);
        slot->setBlnTxActive(on);
        slot->setBlnCueUnheard(on && _cue.isNotHeard(cueName));
        slotNames.insert(cueName);
    }
    if (!anyUser)
        return;
    if (!list.isEmpty())
        _colActiveOutgoing = list.split(LIST_SEPARATOR);
    else
        _colActiveOutgoing.removeIf(
            [&slotNames](const QString& name) { return slotNames.contains(name); });
}

void ReceiverConnection::deactivateOutgoingStream(const ORVUserPtr& user)
{
    if (!user)
        return;
    const QString suffix = suffixOf(user);
    if (blnPrimaryReceiver && _vOutgoingStreams.empty()) {
        // A primary receiver that publishes nothing holds a stale list.
        _colActiveOutgoing.clear();
    } else if (blnPrimaryReceiver) {
        std::vector<NamedStream*> matching;
        for (const auto& stream : _vOutgoingStreams) {
            if (stream->strStreamName().endsWith(suffix))
                matching.push_back(stream.get());
        }
        for (NamedStream* stream : matching) {
            _colActiveOutgoing.removeAll(stream->strStreamName());
            _cue.close(stream);
            raise(ConnectionEvent::DEACTIVATED_OUTGOING_STREAM, user);
        }
        _cue.closeIdleConnections();
    } else {
        // Another receiver publishes nothing: it switches the cue off in the list itself.
        const QStringList names = _colActiveOutgoing;
        for (const QString& name : names) {
            if (!name.endsWith(suffix))
                continue;
            _colActiveOutgoing.removeAll(name);
            raise(ConnectionEvent::DEACTIVATED_OUTGOING_STREAM, user);
        }
    }
    writeActiveChannel(PROPERTY_ACTIVE_OUTGOING, joinList(_colActiveOutgoing));
}

void ReceiverConnection::onNetStatusIncomingStream(const QString& code)
{
    if (code != QLatin1String("NetStream.Play.UnpublishNotify"))
        return;
    // The user on air stopped publishing: it has left.
    const QString prefix = streamSuffix(clientId(), QString());
    if (!_strIncomingStreamSuffix.startsWith(prefix))
        return;
    const QString userId = _strIncomingStreamSuffix.mid(prefix.size());
    const auto users = _vConnectedUsers;
    for (const ORVUserPtr& user : users) {
        if (user->Id() == userId) {
            writeRemoteControl(PROPERTY_PLAYBACK_CONTROL, PLAYBACK_COMPLETE);
            disconnectUserBecause(user, REMOVAL_LEFT);
            return;
        }
    }
}

void ReceiverConnection::afterLiveDelayTick()
{
    if (!_rsoActiveChannel || !_micMicrophone)
        return;
    if (sendActivityLevelThisFrame) {
        // The level of the cue, from the receiver whose cue goes out: one whose cue stops says
        // 0 once and leaves the level to others. Before capture starts the device gives -1;
        // the channel carries 0 to 100.
        if (!_vOutgoingStreams.empty()) {
            writeChannelControl(PROPERTY_RECEIVER_ACTIVITY_LEVEL,
                                std::clamp(_micMicrophone->activityLevel(), 0.0, 100.0));
            _blnCueLevelWritten = true;
        } else if (_blnCueLevelWritten) {
            writeChannelControl(PROPERTY_RECEIVER_ACTIVITY_LEVEL, 0);
            _blnCueLevelWritten = false;
        }
    }
    sendActivityLevelThisFrame = !sendActivityLevelThisFrame;
}

void ReceiverConnection::setMicMicrophone(IMicrophone* microphone)
{
    // Streams published from now on and the next level reading use this microphone; cue streams
    // already published keep the one attached to them.
    _micMicrophone = microphone;
}

IMicrophone* ReceiverConnection::micMicrophone() const
{
    return _micMicrophone.data();
}

void ReceiverConnection::setIncomingStreamBufferTime(double seconds)
{
    // Kept for the next user on air and applied at once to the present stream. The preview is not
    // affected, as it plays with a buffer time of 0.
    _incomingStreamBufferTime = seconds;
    if (_ntsStreamIncoming)
        _ntsStreamIncoming->setBufferTime(seconds);
}

void ReceiverConnection::sendLatencyToUser(const ORVUserPtr& user, double latency)
{
    // The channel has a single latency property, which speaks of the user on air; a value for
    // anybody else would overwrite it and is dropped.
    if (_rsoActiveChannel && isActiveIncoming(user))
        writeActiveChannel(PROPERTY_LATENCY, latency);
}

// This and the two methods below pick the shared object for writeProperty(): levels go here, the
// cue list and latency to the active channel, playback answers to the remote control.
void ReceiverConnection::writeChannelControl(const QString& key, const QVariant& value)
{
    writeProperty(_rsoChannelControl.get(), key, value);
}

void ReceiverConnection::writeActiveChannel(const QString& key, const QVariant& value)
{
    writeProperty(_rsoActiveChannel.get(), key, value);
}

// These three objects are the ones lastWritesConfirmed() looks at, so a write made here can hold
// back the report of a logout or shutdown until it is confirmed.
void ReceiverConnection::writeRemoteControl(const QString& key, const QVariant& value)
{
    writeProperty(_rsoRemoteControl.get(), key, value);
}
