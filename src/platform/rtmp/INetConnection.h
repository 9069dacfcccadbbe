#pragma once

#include <QObject>
#include <QVariant>

#include <functional>

// An RTMP connection to one application of a media server.
// Status reports carry the standard codes ("NetConnection.Connect.Success", ...).
class INetConnection : public QObject
{
    Q_OBJECT
public:
    enum class ObjectEncoding
    {
        Amf0 = 0,
        Amf3 = 3
    };

    // Receives calls that the server makes on the client ("onBWDone", ...) by name.
    using CallHandler = std::function<void(const QString& name, const QVariantList& args)>;
    using ResultHandler = std::function<void(const QVariant& result)>;
    using StatusHandler = std::function<void(const QVariantMap& info)>;

    using QObject::QObject;
    ~INetConnection() override = default;

    virtual void setObjectEncoding(ObjectEncoding encoding) = 0;
    virtual ObjectEncoding objectEncoding() const = 0;
    virtual void setCallHandler(CallHandler handler) = 0;
    // Whether a failed direct connection may fall back to RTMP tunnelled over HTTP.
    virtual void setTunnelFallbackAllowed(bool allowed) = 0;

    // "rtmp://host[:port]/app[/instance]"; extra arguments go after the command object.
    // Connecting again on the same object drops the old session first.
    virtual void connect(const QString& url, const QVariantList& args = {}) = 0;
    virtual void close() = 0;
    virtual bool isConnected() const = 0;
    virtual QString uri() const = 0;

    // Calls a server method; the responder's handlers get "_result" or "_error".
    virtual void call(const QString& command, const QVariantList& args = {},
                      ResultHandler onResult = {}, StatusHandler onError = {}) = 0;

signals:
    // info holds at least "code" and "level"; "description" when the server gave one.
    void netStatus(const QString& code, const QVariantMap& info);
    void ioError(const QString& text);
};
