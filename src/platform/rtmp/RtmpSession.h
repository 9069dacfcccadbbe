#pragma once

#include "ChunkReader.h"
#include "ChunkWriter.h"
#include "Handshake.h"
#include "ProtocolControl.h"
#include "RtmpMessage.h"

#include <QByteArray>

#include <functional>
#include <memory>

// One end of an RTMP connection without the transport: the handshake, the chunk stream in both
// directions and the protocol control that needs no application (acknowledgements, window sizes,
// ping answers, chunk sizes). The owner moves bytes between it and a socket and acts on the
// application messages it hands out. Works for the client and for the server role.
class RtmpSession
{
public:
    using Sender = std::function<void(const QByteArray& bytes)>;
    using MessageHandler = std::function<void(const RtmpMessage& message)>;
    using ReadyHandler = std::function<void()>;
    using ErrorHandler = std::function<void(const QString& error)>;

    explicit RtmpSession(Handshake::Role role, quint32 epoch = 0,
                         ChunkReader::Limits limits = ChunkReader::Limits{});
    ~RtmpSession();
    RtmpSession(const RtmpSession&) = delete;
    RtmpSession& operator=(const RtmpSession&) = delete;

    void setSender(Sender sender) { _send = std::move(sender); }
    // Gets every message except protocol control (types 1, 2, 3, 5, 6); user control included.
    // The handler may destroy the session.
    void setMessageHandler(MessageHandler handler) { _onMessage = std::move(handler); }
    void setReadyHandler(ReadyHandler handler) { _onReady = std::move(handler); }
    // After an error the session takes no more bytes.
    void setErrorHandler(ErrorHandler handler) { _onError = std::move(handler); }

    // Client: sends C0+C1.
    void start();
    void receive(QByteArrayView bytes);

    // Messages given before the handshake is done wait for it.
    void send(const RtmpMessage& message, quint32 chunkStreamId);
    // Announces the size and uses it for every later message.
    void setOutgoingChunkSize(quint32 size);
    // Asks the peer to acknowledge every `window` bytes.
    void sendWindowAckSize(quint32 window);
    void sendPeerBandwidth(quint32 window, ProtocolControl::LimitType limit);

    bool isReady() const { return _handshake.isDone(); }
    bool hasFailed() const { return _failed; }
    Handshake::Role role() const { return _handshake.role(); }
    quint64 bytesReceived() const { return _bytesReceived; }
    quint64 bytesSent() const { return _bytesSent; }
    quint32 incomingChunkSize() const { return _reader.chunkSize(); }
    quint32 outgoingChunkSize() const { return _writer.chunkSize(); }
    // The window the peer asked us to acknowledge at (0: none yet).
    quint32 peerAckWindow() const { return _peerAckWindow; }
    // The last sequence number the peer acknowledged.
    quint32 acknowledgedByPeer() const { return _acknowledgedByPeer; }
    ChunkReader& reader() { return _reader; }

private:
    void flushHandshake();
    void readChunks();
    // False when the handler destroyed the session.
    bool handle(const RtmpMessage& message);
    void handleProtocolControl(const RtmpMessage& message);
    void fail(const QString& error);
    void transmit(const QByteArray& bytes);
    void acknowledgeIfDue();

    Handshake _handshake;
    ChunkReader _reader;
    ChunkWriter _writer;
    Sender _send;
    MessageHandler _onMessage;
    ReadyHandler _onReady;
    ErrorHandler _onError;

    QByteArray _inbox;
    QByteArray _waitingForHandshake;
    // Expires with the session, so callbacks can tell whether it still exists.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    bool _failed = false;
    quint64 _bytesReceived = 0;
    quint64 _bytesSent = 0;
    quint64 _lastAckSent = 0;
    quint32 _peerAckWindow = 0;
    quint32 _ownAckWindow = 0;
    quint32 _acknowledgedByPeer = 0;
};
