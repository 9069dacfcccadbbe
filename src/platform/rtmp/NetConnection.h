#pragma once

#include "INetConnection.h"
#include "RtmpTransportFactory.h"
#include "RtmpUrl.h"
#include "TransactionTable.h"

#include <QSet>

#include <memory>
#include <optional>

class Clock;
class MessageRouter;
class RtmpClientLink;
class Timer;
struct RtmpMessage;
struct SharedObjectMessage;
struct UserControl;

// The RTMP client connection: the connect exchange and its status codes, the server's calls,
// calls to the server, and the routing of stream and shared-object messages to the NetStream and
// SharedObject objects on it.
class NetConnection final : public INetConnection
{
    Q_OBJECT
public:
    // From connect() to the answer of the connect command.
    static constexpr qint64 CONNECT_TIMEOUT_MS = 20000;
    static constexpr quint32 COMMAND_CHUNK_STREAM = 3;

    explicit NetConnection(Clock& clock, QObject* parent = nullptr);
    ~NetConnection() override;

    void setObjectEncoding(ObjectEncoding encoding) override { _requestedEncoding = encoding; }
    // The encoding in use: the one asked for until the server answers, then the one it echoed.
    ObjectEncoding objectEncoding() const override;
    void setCallHandler(CallHandler handler) override { _callHandler = std::move(handler); }
    void setTunnelFallbackAllowed(bool allowed) override { _tunnelFallback = allowed; }
    void connect(const QString& url, const QVariantList& args = {}) override;
    void close() override;
    bool isConnected() const override { return _state == State::Connected; }
    QString uri() const override { return _uri; }
    void call(const QString& command, const QVariantList& args = {}, ResultHandler onResult = {},
              StatusHandler onError = {}) override;

    // Where the HTTP tunnel goes when the direct connection fails (80 unless told otherwise).
    void setTunnelPort(quint16 port);
    // Before connect: where the byte pipes come from (TCP and the HTTP tunnel otherwise).
    void setTransportFactory(RtmpTransportFactory factory);
    // The client's name in the connect command.
    void setFlashVersion(const QString& version) { _flashVersion = version; }
    // Tells the application that the system's network changed while connected.
    void notifyNetworkChange();

    // For the streams and shared objects on this connection.
    bool usesAmf3() const { return objectEncoding() == ObjectEncoding::Amf3; }
    void sendCommand(quint32 streamId, quint32 chunkStreamId, const QString& name,
                     const QList<AmfValue>& arguments, TransactionTable::Handler reply = {});
    // The same; the reply goes nowhere once context is gone.
    void sendCommand(quint32 streamId, quint32 chunkStreamId, const QString& name,
                     const QList<AmfValue>& arguments, const QObject* context,
                     TransactionTable::Handler reply);
    void sendMessage(const RtmpMessage& message, quint32 chunkStreamId);

signals:
    // A connect succeeded / a connected session ended (before its status is reported).
    void sessionStarted();
    void sessionEnded();
    // Messages on a stream id other than 0 (audio, video, data, commands). Audio and video
    // that a server sends on stream 0 come as the one playing stream's, when one plays.
    void streamMessage(const RtmpMessage& message);
    // User Control events about a stream (Stream Begin, EOF, Dry, ...).
    void streamControl(const UserControl& event);
    void sharedObjectMessage(const SharedObjectMessage& message);

private:
    enum class State
    {
        Idle,
        Connecting,
        Connected
    };

    void onLinkReady();
    void onLinkFailed(const QString& error);
    void onLinkClosed(const QString& error);
    void onConnectReply(bool ok, const RtmpCommand& reply);
    void onCommand(const RtmpCommand& command);
    void deliverStreamMessage(const RtmpMessage& message);
    void notePlaying(quint32 streamId, const QString& command, const QList<AmfValue>& arguments);
    void onServerCall(const RtmpCommand& command);
    void failConnect(const QString& description);
    // Drops the session without any signal; true when there was one.
    bool teardown();
    void endSession(const QString& error);
    void reportStatus(const QString& code, const QVariantMap& info);
    void reportStatusLater(const QString& code, const QVariantMap& info);

    Clock& _clock;
    std::unique_ptr<RtmpClientLink> _link;
    std::unique_ptr<MessageRouter> _router;
    std::unique_ptr<Timer> _connectTimer;
    TransactionTable _transactions;
    CallHandler _callHandler;
    State _state = State::Idle;
    ObjectEncoding _requestedEncoding = ObjectEncoding::Amf3;
    std::optional<ObjectEncoding> _negotiatedEncoding;
    bool _tunnelFallback = false;
    QString _uri;
    std::optional<RtmpUrl> _url;
    QVariantList _connectArgs;
    QString _flashVersion;
    QSet<quint32> _playingStreams;
    bool _loggedMediaOnStreamZero = false;
};
