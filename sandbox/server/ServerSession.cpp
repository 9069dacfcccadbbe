/*
 * Runs one client connection from its first bytes to its removal. Incoming bytes go through the
 * RTMP layer to onMessage, which sorts them by type and passes requests to the application chosen
 * at connect; answers and relayed media leave through send. Shutdown has three steps: end stops
 * traffic, teardown tells the application and drops the streams, and finish reports to the owner.
 * Their flags let each step take effect once, and teardown waits for the event loop because end
 * can be called from deep inside message handling.
 */
#include "ServerSession.h"

#include "RtmpApplication.h"

#include "platform/net/TcpConnection.h"
#include "platform/rtmp/AggregateMessage.h"
#include "platform/rtmp/CommandCodec.h"
#include "platform/rtmp/RtmpSession.h"
#include "platform/rtmp/SharedObjectMessage.h"
#include "platform/rtmp/UserControl.h"
#include "platform/time/Clock.h"

#include <QObject>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString LEVEL_STATUS = u"status"_s;
const QString LEVEL_ERROR = u"error"_s;

AmfValue infoObject(const QString& code, const QString& level, const QString& description,
                    const QList<AmfMember>& extra = {})
{
    QList<AmfMember> members{{u"level"_s, AmfValue::string(level)},
                             {u"code"_s, AmfValue::string(code)}};
    if (!description.isEmpty())
        members.append({u"description"_s, AmfValue::string(description)});
    members += extra;
    return AmfValue::anonymousObject(members);
}

// "Pendrake?key=x" and "Pendrake/" name the application "Pendrake".
QString applicationPath(const QString& app)
{
    // Cuts the query first, then the outer slashes: "/cfx/st/?key=x" becomes "cfx/st". Inner
    // slashes stay, as they can be part of an application's name.
    QString path = app.section(u'?', 0, 0);
    while (path.endsWith(u'/'))
        path.chop(1);
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    return path;
}

} // namespace

ServerSession::ServerSession(quint64 id, std::unique_ptr<TcpConnection> connection, Clock& clock,
                             Settings settings, ApplicationLookup lookup, Log log,
                             Finished finished)
    : _id(id), _connection(std::move(connection)), _clock(clock), _settings(settings),
      _lookup(std::move(lookup)), _log(std::move(log)), _finished(std::move(finished)),
      _rtmp(std::make_unique<RtmpSession>(Handshake::Role::Server, quint32(clock.monotonicMs()),
                                          settings.chunkLimits)),
      _connectTimer(clock.createTimer(settings.connectTimeoutMs, false)),
      _idleTimer(clock.createTimer(1000, false)), _context(std::make_unique<QObject>())
{
    _peer = _connection->peerAddress() + u':' + QString::number(_connection->peerPort());
    // The RTMP layer sends on its own account too, so a failed write is caught here rather than in
    // send.
    _rtmp->setSender([this](const QByteArray& bytes) {
        if (!_ending && !_connection->write(bytes))
            end(u"the connection broke"_s);
    });
    _rtmp->setMessageHandler([this](const RtmpMessage& message) { onMessage(message); });
    _rtmp->setErrorHandler([this](const QString& error) { end(u"protocol error: "_s + error); });
    _connection->setDataHandler([this] { onData(); });
    _connection->setClosedHandler([this] {
        if (!_ending)
            end(u"the client closed the connection"_s);
        // When we end first, teardown can run while the connection is still closing; finish then
        // happens here. When the client closes first, teardown is still to come and calls finish
        // itself.
        if (_tornDown)
            finish();
    });
    _connectTimer->setCallback([this] { end(u"no connect in time"_s); });
    // Runs from the start, so it also covers a client that never completes the handshake.
    _connectTimer->start();
    _idleTimer->setCallback([this] { onIdle(); });
}

ServerSession::~ServerSession()
{
    // Whatever the way out, the application forgets us before we go.
    _finishedCalled = true;
    teardown();
}

// Returns a separate list, so a caller can loop over it while the map changes. The pointers stay
// valid only until their stream is deleted.
QList<ServerStream*> ServerSession::streams() const
{
    QList<ServerStream*> out;
    for (const auto& [id, stream] : _streams)
        out << stream.get();
    return out;
}

void ServerSession::sendStatus(quint32 streamId, const QString& code, const QString& level,
                               const QString& description, const QList<AmfMember>& extra)
{
    sendCommand(streamId, RtmpCommand{u"onStatus"_s,
                                      0,
                                      AmfValue::null(),
                                      {infoObject(code, level, description, extra)}});
}

void ServerSession::sendCommand(quint32 streamId, const RtmpCommand& command)
{
    // Commands for the connection itself use stream 0 and a chunk stream of their own, apart from
    // those of media streams.
    send(CommandCodec::encodeCommand(command, _amf3, streamId),
         streamId == 0 ? COMMAND_CHUNK_STREAM : STREAM_CHUNK_STREAM);
}

void ServerSession::sendData(quint32 streamId, const QString& name, const QList<AmfValue>& values,
                             quint32 timestamp)
{
    // Data goes in AMF0 to every client: players read type 18 whatever they negotiated.
    send(CommandCodec::encodeData(name, values, false, streamId, timestamp), STREAM_CHUNK_STREAM);
}

void ServerSession::sendRawData(quint32 streamId, quint32 timestamp, const QByteArray& amf0Body)
{
    send(RtmpMessage{RtmpMessage::DataAmf0, streamId, timestamp, amf0Body}, STREAM_CHUNK_STREAM);
}

void ServerSession::sendAudio(quint32 streamId, quint32 timestamp, const QByteArray& body)
{
    // Live audio that cannot go out now is worth nothing later.
    if (_connection->pendingWriteBytes() > _settings.audioBacklogBytes) {
        ++_droppedAudio;
        return;
    }
    send(RtmpMessage{RtmpMessage::Audio, streamId, timestamp, body}, AUDIO_CHUNK_STREAM);
}

void ServerSession::sendUserControl(const UserControl& event)
{
    send(event.toMessage(), CONTROL_CHUNK_STREAM);
}

void ServerSession::deliverSharedObjectMessage(const SharedObjectMessage& message)
{
    send(message.toMessage(_amf3, _valueForm), COMMAND_CHUNK_STREAM);
}

void ServerSession::end(const QString& reason)
{
    if (_ending)
        return;
    // Set before the connection is closed, so a closed handler that runs during close() does not
    // end the session a second time. From here on send and onMessage do nothing.
    _ending = true;
    _connectTimer->stop();
    _idleTimer->stop();
    _log(u"media server: client %1 (%2) ends: %3"_s.arg(_id).arg(_peer, reason));
    if (_connection->isConnected()) {
        _connection->discardIncoming();
        _connection->close();
    }
    // We may be inside the handling of one of our own messages: let go from the event loop.
    QTimer::singleShot(0, _context.get(), [this] { teardown(); });
}

void ServerSession::teardown()
{
    if (_tornDown)
        return;
    _tornDown = true;
    // The application is told while the streams still exist, because it stops them one by one.
    // Only then are they destroyed.
    if (_application)
        _application->sessionEnded(*this);
    _streams.clear();
    // If the connection is still closing, the closed handler calls finish later.
    if (!_connection->isConnected())
        finish();
}

void ServerSession::onData()
{
    if (_ending)
        return;
    QString error;
    const std::optional<QByteArray> bytes = _connection->takeAvailable(&error);
    if (!bytes) {
        end(u"read failed: "_s + error);
        return;
    }
    // Messages are handled inside this call, so the session may have ended by the time it returns.
    _rtmp->receive(*bytes);
}

void ServerSession::onMessage(const RtmpMessage& message)
{
    if (_ending)
        return;
    // Any message counts as activity, whatever its type, but only after connect has set a timeout.
    if (_application && _idleMs > 0)
        _idleTimer->restart();
    switch (message.typeId) {
    case RtmpMessage::CommandAmf0:
    case RtmpMessage::CommandAmf3: {
        QString error;
        const std::optional<RtmpCommand> command = CommandCodec::decode(message, &error);
        if (!command) {
            end(u"bad command: "_s + error);
            return;
        }
        onCommand(*command, message.streamId);
        return;
    }
    case RtmpMessage::DataAmf0:
    case RtmpMessage::DataAmf3: {
        QString error;
        const std::optional<RtmpCommand> data = CommandCodec::decode(message, &error);
        if (!data) {
            end(u"bad data message: "_s + error);
            return;
        }
        onDataMessage(*data, stream(message.streamId));
        return;
    }
    case RtmpMessage::SharedObjectAmf0:
    case RtmpMessage::SharedObjectAmf3: {
        // A client that has not connected has no application to ask, so its message is ignored
        // rather than treated as an error.
        if (!_application)
            return;
        QString error;
        const std::optional<SharedObjectMessage> so =
            SharedObjectMessage::fromMessage(message, &error, AmfLimits{}, &_valueForm);
        if (!so) {
            end(u"bad shared-object message: "_s + error);
            return;
        }
        _application->sharedObject(*this, *so);
        return;
    }
    case RtmpMessage::Audio: {
        ServerStream* target = stream(message.streamId);
        // Streams are created only after connect, so a stream found here means _application is
        // set. Audio on an idle or playing stream is dropped, as is an empty body.
        if (target && target->mode() == ServerStream::Mode::Publishing && !message.body.isEmpty())
            _application->audio(*target, message.timestamp, message.body);
        return;
    }
    case RtmpMessage::Aggregate: {
        const std::optional<QList<RtmpMessage>> parts = AggregateMessage::split(message);
        if (!parts) {
            end(u"bad aggregate message"_s);
            return;
        }
        // The server lets go of a session from the event loop only, so it outlives the loop.
        for (const RtmpMessage& part : *parts) {
            // Skipping an aggregate inside an aggregate keeps the recursion one level deep,
            // whatever a client sends.
            if (part.typeId == RtmpMessage::Aggregate)
                continue;
            onMessage(part);
            // A part can end the session, and the parts after it must then not be handled.
            if (_ending)
                return;
        }
        return;
    }
    case RtmpMessage::UserControl: {
        const std::optional<UserControl> event = UserControl::fromMessage(message);
        // A buffer length for an unknown stream is ignored; clients may send it around the time a
        // stream is deleted.
        if (event && event->event == UserControl::SetBufferLength)
            if (ServerStream* target = stream(event->value))
                target->setBufferLengthMs(event->bufferLengthMs);
        return;
    }
    default:
        // Video and whatever else we do not know: an audio server has no use for them.
        return;
    }
}

void ServerSession::onCommand(const RtmpCommand& command, quint32 streamId)
{
    // Checked before the stream id, so a connect is recognised on any stream. A second one ends
    // the session, since the first has already fixed the application and the encoding.
    if (command.name == u"connect"_s) {
        if (_application)
            end(u"a second connect"_s);
        else
            onConnect(command);
        return;
    }
    if (!_application)
        return; // nothing before connect
    if (streamId != 0) {
        ServerStream* target = stream(streamId);
        // A transaction id of 0 means the client waits for no answer, so an unknown stream is then
        // passed over in silence.
        if (target)
            onStreamCommand(command, target);
        else if (command.transactionId != 0)
            reply(command, AmfValue::null(),
                  {infoObject(u"NetStream.Failed"_s, LEVEL_ERROR, u"No such stream."_s)}, true);
        return;
    }
    const QString& name = command.name;
    if (name == u"createStream"_s) {
        if (int(_streams.size()) >= _settings.maxStreams) {
            reply(command, AmfValue::null(),
                  {infoObject(u"NetConnection.Call.Failed"_s, LEVEL_ERROR, u"Too many streams."_s)},
                  true);
            return;
        }
        // Ids count upwards and are not given out again after a delete, so a late message for a
        // deleted stream does not land on a newer one.
        const quint32 id = _nextStreamId++;
        _streams.emplace(id, std::make_unique<ServerStream>(*this, id));
        reply(command, AmfValue::null(), {AmfValue::integer(id)});
    } else if (name == u"deleteStream"_s || name == u"closeStream"_s) {
        const quint32 id = quint32(command.arguments.value(0).asNumber());
        auto it = _streams.find(id);
        if (it != _streams.end()) {
            // Both commands stop the stream, but closeStream keeps it under its id for another
            // play or publish.
            stopStream(it->second.get());
            if (name == u"deleteStream"_s)
                _streams.erase(it);
        }
    } else if (name == u"releaseStream"_s || name == u"FCUnpublish"_s || name == u"FCSubscribe"_s ||
               name == u"_checkbw"_s) {
        // These need no work here; they are acknowledged only so that a client waiting for the
        // result can go on.
        if (command.transactionId != 0)
            reply(command, AmfValue::null());
    } else if (name == u"FCPublish"_s) {
        if (command.transactionId != 0)
            reply(command, AmfValue::null());
        // Some clients wait for this call before they publish, so it goes out even when no reply
        // was asked for. It carries the stream name as its description.
        sendCommand(0, RtmpCommand{u"onFCPublish"_s,
                                   0,
                                   AmfValue::null(),
                                   {infoObject(u"NetStream.Publish.Start"_s, LEVEL_STATUS,
                                               command.arguments.value(0).asString())}});
    } else if (name == u"getStreamLength"_s) {
        reply(
            command, AmfValue::null(),
            {AmfValue::number(_application->streamLength(command.arguments.value(0).asString()))});
    } else if (name == u"_result"_s || name == u"_error"_s) {
        // Answers to our calls: nothing waits for them.
    } else if (command.transactionId != 0) {
        // An unknown method gets an error only if the client waits for one; otherwise it is
        // ignored and the session goes on.
        reply(command, AmfValue::null(),
              {infoObject(u"NetConnection.Call.Failed"_s, LEVEL_ERROR,
                          u"Method not found (%1)."_s.arg(name.left(64)))},
              true);
    }
}

void ServerSession::onConnect(const RtmpCommand& command)
{
    _connectTimer->stop();
    const AmfValue& object = command.commandObject;
    const QString app = applicationPath(object.value(u"app"_s).asString());
    const AmfValue encoding = object.value(u"objectEncoding"_s);
    // Anything but the number 3, a missing value included, means AMF0. This is settled before the
    // first reply, because sendCommand encodes by it.
    _amf3 = encoding.isNumber() && encoding.asNumber() == 3;
    _valueForm = _amf3 ? SharedObjectValueForm::Amf3Switched : SharedObjectValueForm::Amf0;
    RtmpApplication* application = _lookup(app);
    // _application is still null while accept runs. A refused session therefore never calls
    // sessionEnded on the application that refused it.
    if (!application || !application->accept(*this)) {
        reply(command, AmfValue::null(),
              {infoObject(application ? u"NetConnection.Connect.Rejected"_s
                                      : u"NetConnection.Connect.InvalidApp"_s,
                          LEVEL_ERROR,
                          application ? u"Connection refused."_s
                                      : u"No application \"%1\"."_s.arg(app.left(128)))},
              true);
        // The refusal has to be sent before this, as send drops everything once the session is
        // ending.
        end(u"refused application \"%1\""_s.arg(app.left(128)));
        return;
    }
    _application = application;
    // The protocol settings go out before the reply, so the client knows the chunk size by the
    // time larger messages arrive in it.
    _rtmp->sendWindowAckSize(_settings.window);
    _rtmp->sendPeerBandwidth(_settings.window, ProtocolControl::LimitType::Dynamic);
    _rtmp->setOutgoingChunkSize(_settings.chunkSize);
    sendUserControl(UserControl::streamBegin(0));
    const AmfValue properties =
        AmfValue::anonymousObject({{u"fmsVer"_s, AmfValue::string(u"TSB/1,0,0,0"_s)},
                                   {u"capabilities"_s, AmfValue::integer(31)},
                                   {u"mode"_s, AmfValue::integer(1)}});
    reply(command, properties,
          {infoObject(u"NetConnection.Connect.Success"_s, LEVEL_STATUS, u"Connection succeeded."_s,
                      {{u"objectEncoding"_s, AmfValue::integer(_amf3 ? 3 : 0)}})});
    sendCommand(0, RtmpCommand{u"onBWDone"_s, 0, AmfValue::null(), {}});
    _log(u"media server: client %1 (%2) joined \"%3\"%4"_s.arg(_id).arg(
        _peer, application->name(), _amf3 ? u" with AMF3"_s : QString()));
    // With no timeout the idle timer is never started, and onMessage leaves it alone as well.
    _idleMs = application->idleTimeoutMs();
    if (_idleMs > 0) {
        _idleTimer->setInterval(_idleMs);
        _idleTimer->start();
    }
}

void ServerSession::onStreamCommand(const RtmpCommand& command, ServerStream* target)
{
    const QString& name = command.name;
    if (name == u"play"_s) {
        // Ends whatever the stream was doing, so the application starts from an idle stream
        // without an attachment. A client can thus switch from one name to another without closing
        // first.
        stopStream(target);
        _application->play(*target, command.arguments.value(0).asString());
    } else if (name == u"publish"_s) {
        stopStream(target);
        const AmfValue type = command.arguments.value(1);
        // The type is optional in the command; without a string there the stream is published as
        // "live".
        _application->publish(*target, command.arguments.value(0).asString(),
                              type.isString() ? type.asString() : u"live"_s);
    } else if (name == u"closeStream"_s) {
        stopStream(target);
    } else if (name == u"deleteStream"_s) {
        // Some clients send it on the stream itself.
        stopStream(target);
        // The stream is destroyed here, so target must not be used after this.
        _streams.erase(target->id());
    } else if (name == u"receiveAudio"_s) {
        target->setReceiveAudio(command.arguments.value(0).asBool());
    } else if (name == u"FCPublish"_s || name == u"FCUnpublish"_s || name == u"releaseStream"_s) {
        if (command.transactionId != 0)
            reply(command, AmfValue::null());
    }
    // receiveVideo, pause, seek and the rest mean nothing for live audio.
}

void ServerSession::onDataMessage(const RtmpCommand& data, ServerStream* target)
{
    // Metadata is taken only from a stream that publishes; an unknown stream id arrives here as
    // null.
    if (!target || target->mode() != ServerStream::Mode::Publishing)
        return;
    // A publisher's "@setDataFrame", "onMetaData", {...}: players get "onMetaData", {...}.
    QList<AmfValue> values = data.arguments;
    QString name = data.name;
    if (name == u"@setDataFrame"_s && !values.isEmpty()) {
        name = values.takeFirst().asString();
    }
    // Both the wrapped and the plain form get this far, and any other data message is dropped.
    if (name != u"onMetaData"_s)
        return;
    // Encoding again with AMF3 off gives the application an AMF0 body even when the publisher sent
    // AMF3.
    _application->metaData(*target, CommandCodec::encodeData(name, values, false).body);
}

void ServerSession::reply(const RtmpCommand& request, const AmfValue& commandObject,
                          const QList<AmfValue>& arguments, bool error)
{
    // The request's transaction id lets the client match the answer to its call. Answers go out on
    // stream 0, even when the request came on a media stream.
    sendCommand(0, RtmpCommand{error ? u"_error"_s : u"_result"_s, request.transactionId,
                               commandObject, arguments});
}

void ServerSession::send(const RtmpMessage& message, quint32 chunkStream)
{
    if (_ending)
        return;
    // A client that stops reading would make the queue grow without limit, so too large a backlog
    // ends the session instead.
    if (_connection->pendingWriteBytes() > _settings.maxBacklogBytes) {
        end(u"it does not read what it is sent"_s);
        return;
    }
    _rtmp->send(message, chunkStream);
}

void ServerSession::stopStream(ServerStream* target)
{
    // The application hears only of streams that are in use. The mode and the attachment are then
    // cleared here too, so the stream is idle whatever the application's stop left behind.
    if (target->mode() != ServerStream::Mode::Idle)
        _application->stop(*target);
    target->setMode(ServerStream::Mode::Idle);
    target->setAttachment(nullptr);
}

void ServerSession::onIdle()
{
    // The timer is started again by hand while the client is busy. With a timeout of 10 minutes
    // and a recording of 25, a silent client is found busy at 10 and 20 minutes and dropped at 30.
    if (_application && _application->isBusy(*this)) {
        _idleTimer->start();
        return;
    }
    // Sent before end, which would otherwise block it.
    sendStatus(0, u"NetConnection.Connect.IdleTimeOut"_s, LEVEL_STATUS,
               u"Connection idle for too long."_s);
    end(u"idle for too long"_s);
}

void ServerSession::finish()
{
    // Both teardown and the closed handler can get here; the owner must hear of it once.
    if (_finishedCalled)
        return;
    _finishedCalled = true;
    _finished(this);
}

// Ids come from the client, so an unknown one is normal and gives null; callers have to test for
// it.
ServerStream* ServerSession::stream(quint32 id) const
{
    auto it = _streams.find(id);
    return it == _streams.end() ? nullptr : it->second.get();
}
