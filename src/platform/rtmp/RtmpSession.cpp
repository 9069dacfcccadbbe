/*
 * Carries RTMP messages over a byte pipe, with a handshake first and chunks after it. Received
 * bytes pass the handshake, then readChunks(), and reach the message handler through handle();
 * send() runs the other way, through the chunk writer to transmit(). Protocol control messages are
 * consumed here. The ready and message handlers may destroy the session, so the code after them
 * checks a weak pointer to _alive before it touches a member. After the first error, receive() and
 * send() do nothing.
 */
#include "RtmpSession.h"

#include "RtmpLog.h"
#include "UserControl.h"

RtmpSession::RtmpSession(Handshake::Role role, quint32 epoch, ChunkReader::Limits limits)
    : _handshake(role, epoch), _reader(limits)
{
}

RtmpSession::~RtmpSession() = default;

void RtmpSession::start()
{
    _handshake.start();
    flushHandshake();
}

void RtmpSession::flushHandshake()
{
    const QByteArray out = _handshake.takeOutput();
    if (!out.isEmpty())
        transmit(out);
}

void RtmpSession::transmit(const QByteArray& bytes)
{
    // Counts handshake bytes too, and counts even when no sender is set.
    _bytesSent += quint64(bytes.size());
    if (_send)
        _send(bytes);
}

void RtmpSession::fail(const QString& error)
{
    // Only the first error is reported. The flag is set before the handler runs, so a call to
    // send() from there has no effect.
    if (_failed)
        return;
    _failed = true;
    _inbox.clear();
    if (_onError)
        _onError(error);
}

void RtmpSession::receive(QByteArrayView bytes)
{
    if (_failed || bytes.isEmpty())
        return;
    _bytesReceived += quint64(bytes.size());
    _inbox.append(bytes.data(), bytes.size());

    if (!_handshake.isDone()) {
        const ParseResult result = _handshake.feed(_inbox);
        // Bytes after the handshake may arrive in the same call. They stay in the inbox, and
        // readChunks() takes them below.
        _inbox.remove(0, result.consumed);
        if (result.status == ParseStatus::Bad)
            return fail(QStringLiteral("handshake: %1").arg(result.error));
        const std::weak_ptr<bool> alive = _alive;
        // Our handshake bytes must leave before any chunk, so this comes ahead of the waiting
        // messages, and those come ahead of whatever the ready handler sends.
        flushHandshake();
        if (result.status != ParseStatus::Ok)
            return;
        if (!_waitingForHandshake.isEmpty())
            transmit(std::exchange(_waitingForHandshake, QByteArray()));
        if (_onReady)
            _onReady();
        if (alive.expired())
            return;
    }
    readChunks();
}

void RtmpSession::readChunks()
{
    const std::weak_ptr<bool> alive = _alive;
    // Counts what the reader has used, so the inbox is cut once after the loop instead of after
    // each message. An incomplete rest stays for the next receive().
    qsizetype pos = 0;
    while (!_failed) {
        RtmpMessage message;
        const ParseResult result = _reader.read(QByteArrayView(_inbox).sliced(pos), message);
        pos += result.consumed;
        if (result.status == ParseStatus::Bad)
            return fail(QStringLiteral("chunk stream: %1").arg(result.error));
        if (result.status == ParseStatus::Incomplete)
            break;
        if (!handle(message) || alive.expired())
            return;
    }
    _inbox.remove(0, pos);
    acknowledgeIfDue();
}

// Returns false only when the message handler destroyed the session; the caller must then leave
// without touching members.
bool RtmpSession::handle(const RtmpMessage& message)
{
    if (message.isProtocolControl()) {
        handleProtocolControl(message);
        return true;
    }
    if (message.typeId == RtmpMessage::UserControl) {
        const auto control = UserControl::fromMessage(message);
        // The ping is answered here, and the message still goes on to the handler like any other
        // user control message.
        if (control && control->event == UserControl::PingRequest)
            send(UserControl::pingResponse(control->value).toMessage(),
                 ProtocolControl::CHUNK_STREAM_ID);
    }
    if (!_onMessage)
        return true;
    const std::weak_ptr<bool> alive = _alive;
    _onMessage(message);
    return !alive.expired();
}

void RtmpSession::handleProtocolControl(const RtmpMessage& message)
{
    // Set Chunk Size and Abort already acted inside the reader.
    switch (message.typeId) {
    case RtmpMessage::WindowAckSize:
        if (const auto window = ProtocolControl::readValue(message))
            _peerAckWindow = *window;
        break;
    case RtmpMessage::Acknowledgement:
        if (const auto sequence = ProtocolControl::readValue(message))
            _acknowledgedByPeer = *sequence;
        break;
    case RtmpMessage::SetPeerBandwidth:
        // The peer limits what we send; we answer with the window we want acknowledged.
        if (const auto bandwidth = ProtocolControl::readPeerBandwidth(message)) {
            // A window equal to the one last announced needs no answer, so repeated messages with
            // the same value cause no traffic. The limit type plays no part.
            if (bandwidth->window != _ownAckWindow)
                sendWindowAckSize(bandwidth->window);
        }
        break;
    default:
        break;
    }
    qCDebug(lcRtmp) << "protocol control" << message;
}

void RtmpSession::acknowledgeIfDue()
{
    // A window of 0 means the peer has set none. With a window of 1000 and the last
    // acknowledgement at 1000, 1999 bytes received send nothing and 2500 send one; the next is due
    // at 3500.
    if (_peerAckWindow == 0 || _bytesReceived - _lastAckSent < _peerAckWindow)
        return;
    _lastAckSent = _bytesReceived;
    // The sequence number is the total received, handshake included, cut to 32 bits, so it wraps:
    // 4294967297 is sent as 1.
    send(ProtocolControl::acknowledgement(quint32(_bytesReceived)),
         ProtocolControl::CHUNK_STREAM_ID);
}

void RtmpSession::send(const RtmpMessage& message, quint32 chunkStreamId)
{
    if (_failed)
        return;
    QByteArray out;
    // Encoded at once even during the handshake, so the waiting bytes keep the order of the calls.
    // A message that the writer refuses is logged and dropped, and the session goes on.
    if (!_writer.write(message, chunkStreamId, out)) {
        qCWarning(lcRtmp) << "message not sent: too large or bad chunk stream" << chunkStreamId;
        return;
    }
    if (!_handshake.isDone())
        _waitingForHandshake.append(out);
    else
        transmit(out);
}

void RtmpSession::setOutgoingChunkSize(quint32 size)
{
    // The announcement goes first, still cut by the old size. The peer applies the new size to
    // what follows it, so changing the writer earlier would put the two sides out of step.
    send(ProtocolControl::setChunkSize(size), ProtocolControl::CHUNK_STREAM_ID);
    _writer.setChunkSize(size);
}

void RtmpSession::sendWindowAckSize(quint32 window)
{
    // Remembered so that handleProtocolControl() can tell whether the peer's limit asks for a new
    // announcement.
    _ownAckWindow = window;
    send(ProtocolControl::windowAckSize(window), ProtocolControl::CHUNK_STREAM_ID);
}

void RtmpSession::sendPeerBandwidth(quint32 window, ProtocolControl::LimitType limit)
{
    send(ProtocolControl::setPeerBandwidth(window, limit), ProtocolControl::CHUNK_STREAM_ID);
}
