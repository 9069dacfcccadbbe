/*
 * Plays or publishes one named live stream on a NetConnection. play() and publish() store the
 * wish, createStream gets a stream id from the server, and begin() sends the actual command;
 * without a connected session the wish waits for onSessionStarted(). _mode and _name hold what the
 * caller wants and outlast a lost session, while _streamId belongs to one session, so a reconnect
 * starts the stream again. Incoming audio goes to the playback and the audioMessage signal, and
 * published audio leaves through the StreamPublisher.
 */
#include "NetStream.h"

#include "CommandCodec.h"
#include "IAudioPlayback.h"
#include "NetConnection.h"
#include "NetStatus.h"
#include "RtmpLog.h"
#include "StreamPublisher.h"
#include "UserControl.h"

NetStream::NetStream(INetConnection* connection, QObject* parent)
    : INetStream(parent), _connection(qobject_cast<NetConnection*>(connection))
{
    // Made before the connection is checked, because close() and attachAudio() use the publisher
    // without testing it. The connection is null when the argument is not a NetConnection.
    _publisher = std::make_unique<StreamPublisher>([this](const RtmpMessage& message) {
        if (_connection)
            _connection->sendMessage(message, StreamPublisher::AUDIO_CHUNK_STREAM);
    });
    if (!_connection) {
        qCWarning(lcRtmp) << "a NetStream needs a NetConnection";
        return;
    }
    // Each stream on the connection hears these signals, so onMessage() and onControl() compare
    // stream ids themselves.
    QObject::connect(_connection, &NetConnection::streamMessage, this, &NetStream::onMessage);
    QObject::connect(_connection, &NetConnection::streamControl, this, &NetStream::onControl);
    QObject::connect(_connection, &NetConnection::sessionStarted, this,
                     &NetStream::onSessionStarted);
    QObject::connect(_connection, &NetConnection::sessionEnded, this, &NetStream::onSessionEnded);
}

NetStream::~NetStream()
{
    // Needs the publisher, so it comes before the reset. On a connected session it also tells the
    // server to drop the stream.
    close();
    _publisher.reset();
}

void NetStream::play(const QString& name)
{
    start(Mode::Play, name, {});
}

void NetStream::publish(const QString& name, const QString& type)
{
    start(Mode::Publish, name, type.isEmpty() ? QStringLiteral("live") : type);
}

void NetStream::start(Mode mode, const QString& name, const QString& type)
{
    if (!_connection) {
        reportFailure(QStringLiteral("no connection"));
        return;
    }
    // With "a" playing on stream 5, play("b") closes and deletes 5, which sets _streamId to 0, and
    // then requests a new stream. This must precede the assignments below, since close() sets
    // _mode to Idle.
    if (_mode != Mode::Idle && _streamId != 0)
        close(); // a stream plays or publishes one name; a new one gets a new server stream
    _mode = mode;
    _name = name;
    _publishType = type;
    if (_streamId != 0)
        begin();
    else
        requestStream();
}

void NetStream::requestStream()
{
    // _creating keeps a second request from going out: play("a") and then play("b") before the
    // answer creates one server stream, and begin() plays "b" on it.
    if (_creating || !_connection || !_connection->isConnected())
        return; // a connection that is not up yet starts us when it is
    _creating = true;
    // The answer counts only while this number is current. If 3 is captured here and the session
    // ends, _generation becomes 4 and an answer for 3 is ignored.
    const quint64 generation = ++_generation;
    _connection->sendCommand(
        0, NetConnection::COMMAND_CHUNK_STREAM, QStringLiteral("createStream"), {}, this,
        [this, generation](bool ok, const RtmpCommand& reply) {
            if (generation != _generation)
                return;
            _creating = false;
            // An answer without arguments yields a default value here instead of an out-of-range
            // read. Ids from 1 to 0xFFFFFF pass; 0 is refused because it means "no stream"
            // throughout this class.
            const AmfValue id = reply.arguments.value(0);
            // Written so that a NaN id fails too.
            const bool valid = id.isNumber() && id.asNumber() >= 1 && id.asNumber() <= 0xFFFFFF;
            if (!ok || !valid) {
                // Quiet when the stream was closed meanwhile or the session is gone. In the latter
                // case _mode is still set, and onSessionStarted() asks again after a reconnect.
                if (_mode != Mode::Idle && _connection && _connection->isConnected())
                    reportFailure(QStringLiteral("the server created no stream"));
                return;
            }
            onStreamCreated(quint32(id.asNumber()));
        });
}

void NetStream::onStreamCreated(quint32 id)
{
    _streamId = id;
    // close() had no id to delete at that time, so the deletion is done here; otherwise the server
    // would keep an unused stream.
    if (_mode == Mode::Idle) {
        // Closed while the server was creating it.
        _connection->sendCommand(0, NetConnection::COMMAND_CHUNK_STREAM,
                                 QStringLiteral("deleteStream"), {AmfValue::number(id)});
        _streamId = 0;
        return;
    }
    begin();
}

void NetStream::begin()
{
    if (_mode == Mode::Play) {
        _connection->sendCommand(_streamId, COMMAND_CHUNK_STREAM, QStringLiteral("play"),
                                 {AmfValue::string(_name), AmfValue::number(PLAY_START_MS)});
        // The server learns the buffer length per stream, so it is sent again for each new one.
        sendBufferLength();
        // Sent only when audio is off, to carry over a receiveAudio(false) made before the stream
        // had an id.
        if (!_receiveAudio)
            receiveAudio(false);
    } else {
        _connection->sendCommand(_streamId, COMMAND_CHUNK_STREAM, QStringLiteral("publish"),
                                 {AmfValue::string(_name), AmfValue::string(_publishType)});
        // Gives the publisher its stream id only; onStatus() tells it when the server has accepted
        // the publish.
        _publisher->setStream(_streamId);
    }
}

// May be called in any state. If createStream is still unanswered, _creating stays set: the answer
// then deletes the new stream, or serves a play() or publish() made in the meantime.
void NetStream::close()
{
    const Mode was = _mode;
    _mode = Mode::Idle;
    _publisher->setStream(0);
    if (_playback)
        _playback->stop();
    if (was == Mode::Idle || _streamId == 0 || !_connection || !_connection->isConnected()) {
        _streamId = 0;
        return;
    }
    // closeStream goes out on the stream itself, deleteStream on stream 0 with the id as its
    // argument, so both must be sent before _streamId is cleared.
    _connection->sendCommand(_streamId, COMMAND_CHUNK_STREAM, QStringLiteral("closeStream"), {});
    _connection->sendCommand(0, NetConnection::COMMAND_CHUNK_STREAM, QStringLiteral("deleteStream"),
                             {AmfValue::number(_streamId)});
    _streamId = 0;
}

void NetStream::onSessionStarted()
{
    if (_mode != Mode::Idle && _streamId == 0)
        requestStream();
}

void NetStream::onSessionEnded()
{
    // The id meant something only in the ended session. _mode and _name stay, and clearing
    // _creating lets the next session request a stream again.
    _streamId = 0;
    _creating = false;
    ++_generation;
    _publisher->setStream(0);
}

void NetStream::setBufferTime(double seconds)
{
    // A negative time becomes 0, which also keeps the conversion to an unsigned number in
    // sendBufferLength() in range.
    _bufferTime = qMax(0.0, seconds);
    if (_playback)
        _playback->setBufferTime(_bufferTime);
    if (_mode == Mode::Play && _streamId != 0)
        sendBufferLength();
}

void NetStream::sendBufferLength()
{
    // Seconds become whole milliseconds: 0.25 is sent as 250. RTMP reserves chunk stream 2 for
    // control messages like this one.
    const UserControl event =
        UserControl::setBufferLength(_streamId, quint32(qRound64(_bufferTime * 1000)));
    _connection->sendMessage(event.toMessage(), 2);
}

void NetStream::receiveAudio(bool on)
{
    // Remembered even when nothing plays: begin() and setAudioPlayback() apply it later, and
    // onMessage() drops audio that still arrives while it is off.
    _receiveAudio = on;
    if (_playback)
        _playback->setReceiveAudio(on);
    if (_mode == Mode::Play && _streamId != 0 && _connection)
        _connection->sendCommand(_streamId, COMMAND_CHUNK_STREAM, QStringLiteral("receiveAudio"),
                                 {AmfValue::boolean(on)});
}

void NetStream::setVolume(double volume)
{
    // Limited to 0 through 1, so 1.5 becomes 1 and -0.2 becomes 0.
    _volume = qBound(0.0, volume, 1.0);
    if (_playback)
        _playback->setVolume(_volume);
}

void NetStream::setReliableAudio(bool reliable)
{
    _reliable = reliable;
    if (_playback)
        _playback->setReliable(reliable);
}

void NetStream::setUseJitterBuffer(bool on)
{
    _jitterBuffer = on;
    if (_playback)
        _playback->setJitterBuffer(on);
}

void NetStream::attachAudio(IAudioTagSource* source)
{
    _publisher->attach(source);
}

// Takes ownership; the old playback is stopped before it is released, and null leaves the stream
// without one. The setters merely store their values while there is no playback, so a new one is
// given all of them here.
void NetStream::setAudioPlayback(std::unique_ptr<IAudioPlayback> playback)
{
    if (_playback)
        _playback->stop();
    _playback = std::move(playback);
    if (!_playback)
        return;
    _playback->setBufferTime(_bufferTime);
    _playback->setReceiveAudio(_receiveAudio);
    _playback->setVolume(_volume);
    _playback->setReliable(_reliable);
    _playback->setJitterBuffer(_jitterBuffer);
    // The playback is ours: it reports nothing once we are gone.
    _playback->setStatusHandler([this](const QString& code) {
        reportStatus(code, NetStatus::info(code, QStringLiteral("status")));
    });
}

double NetStream::liveDelay() const
{
    return _playback ? _playback->liveDelay() : 0;
}

double NetStream::bufferLength() const
{
    return _playback ? _playback->bufferLength() : 0;
}

void NetStream::onMessage(const RtmpMessage& message)
{
    // Also drops messages that arrive before the server has given an id or after close().
    if (_streamId == 0 || message.streamId != _streamId)
        return;
    if (message.typeId == RtmpMessage::Audio) {
        // With audio off or while publishing, audio reaches neither the playback nor the signal.
        if (_mode != Mode::Play || !_receiveAudio || message.body.isEmpty())
            return;
        if (_playback)
            _playback->pushAudio(message.timestamp, message.body);
        // Emitted with or without a playback, so listeners can take the audio themselves.
        emit audioMessage(message.timestamp, message.body);
        return;
    }
    // Of the remaining types only commands and data are decoded; video, for one, ends here.
    if (!CommandCodec::isCommand(message.typeId) && !CommandCodec::isData(message.typeId))
        return;
    QString error;
    const auto command = CommandCodec::decode(message, &error);
    if (!command) {
        qCWarning(lcRtmp) << "stream command dropped:" << error;
        return;
    }
    if (command->name == QLatin1String("onStatus")) {
        onStatus(*command);
        return;
    }
    qCDebug(lcRtmp) << "stream call" << *command;
    if (_callHandler) {
        QVariantList args;
        for (const AmfValue& a : command->arguments)
            args << a.toVariant();
        _callHandler(command->name, args);
    }
}

void NetStream::onStatus(const RtmpCommand& command)
{
    const AmfValue infoValue = command.arguments.value(0);
    QVariantMap info = infoValue.toVariant().toMap();
    const QString code = NetStatus::normalized(info.value(QStringLiteral("code")).toString());
    if (code.isEmpty())
        return;
    // The publisher is told before listeners are, so it is already accepted when they hear of the
    // start.
    if (code == QLatin1String("NetStream.Publish.Start"))
        _publisher->setAccepted(true);
    reportStatus(code, info);
}

void NetStream::onControl(const UserControl& event)
{
    // For these events value carries the stream id. They are only logged and change no state.
    if (_streamId == 0 || event.value != _streamId)
        return;
    qCDebug(lcRtmp) << "stream" << _streamId << event.toString();
}

void NetStream::reportStatus(const QString& code, const QVariantMap& info)
{
    QVariantMap full = info;
    full.insert(QStringLiteral("code"), code);
    if (!full.contains(QStringLiteral("level")))
        full.insert(QStringLiteral("level"), QStringLiteral("status"));
    emit netStatus(code, full);
}

void NetStream::reportFailure(const QString& description)
{
    const QString code = QLatin1String(NetStatus::STREAM_FAILED);
    const QVariantMap info = NetStatus::info(code, QStringLiteral("error"), description);
    // Queued, so that a listener added right after play() or publish() still hears the failure;
    // the call is dropped if the stream is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, code, info] { reportStatus(code, info); }, Qt::QueuedConnection);
}
