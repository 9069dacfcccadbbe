#pragma once

#include "platform/rtmp/INetConnection.h"

#include <QPointer>

class FakeMediaServer;

// A connection to the FakeMediaServer. connect() reports "NetConnection.Connect.Success" (or
// "NetConnection.Connect.Failed" while the server refuses) through the server's delivery queue.
class FakeNetConnection final : public INetConnection
{
    Q_OBJECT
public:
    explicit FakeNetConnection(FakeMediaServer& server);
    ~FakeNetConnection() override;

    void setObjectEncoding(ObjectEncoding encoding) override { _encoding = encoding; }
    ObjectEncoding objectEncoding() const override { return _encoding; }
    void setCallHandler(CallHandler handler) override { _callHandler = std::move(handler); }
    void setTunnelFallbackAllowed(bool allowed) override { _tunnelFallback = allowed; }
    void connect(const QString& url, const QVariantList& args = {}) override;
    void close() override;
    bool isConnected() const override { return _connected; }
    QString uri() const override { return _uri; }
    void call(const QString& command, const QVariantList& args = {}, ResultHandler onResult = {},
              StatusHandler onError = {}) override;

    // For tests.
    bool tunnelFallbackAllowed() const { return _tunnelFallback; }
    bool hasCallHandler() const { return static_cast<bool>(_callHandler); }
    int connectCount() const { return _connectCount; }
    QStringList calls() const { return _calls; }
    // Reports a status code now, as the server or the network would.
    void emitStatus(const QString& code);
    void emitIoError(const QString& text) { emit ioError(text); }
    // A call of the server on the client ("onBWDone", ...).
    void serverCall(const QString& name, const QVariantList& args = {});
    // The server ends this connection: code goes out later through the delivery queue.
    void drop(const QString& code);
    // Raised after the connection (re)joined the server; the fake shared objects rejoin on it.
    // Kept as a plain callback list so the fakes need no signals of their own.
    void addSessionListener(QObject* context, std::function<void()> listener);

private:
    FakeMediaServer& _server;
    ObjectEncoding _encoding = ObjectEncoding::Amf0;
    CallHandler _callHandler;
    bool _tunnelFallback = false;
    bool _connected = false;
    QString _uri;
    int _connectCount = 0;
    int _session = 0;
    QStringList _calls;
    QList<QPair<QPointer<QObject>, std::function<void()>>> _sessionListeners;
};
