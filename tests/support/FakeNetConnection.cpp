/*
 * Plays the client side of an RTMP connection against an in-memory server. connect() and drop()
 * hand their outcome to the server's deliver(), and _session tells a queued connect answer whether
 * it still belongs to the latest attempt. A successful connect runs the session listeners, then
 * reports its status.
 */
#include "FakeNetConnection.h"

#include "FakeMediaServer.h"

FakeNetConnection::FakeNetConnection(FakeMediaServer& server) : _server(server)
{
    _server.registerConnection(this);
}

FakeNetConnection::~FakeNetConnection()
{
    if (_connected)
        _server.connectionDropped(this);
}

void FakeNetConnection::connect(const QString& url, const QVariantList& args)
{
    Q_UNUSED(args);
    ++_connectCount;
    if (_connected) {
        // A new connect drops the old session first, without a report of its own.
        _connected = false;
        _server.connectionDropped(this);
    }
    // Numbers this attempt. After two connects in a row from 0 the first lambda holds 1 but finds
    // 2, so it reports nothing.
    const int session = ++_session;
    _uri = url;
    _server.deliver(this, [this, session] {
        if (session != _session)
            return;
        if (!_server.acceptingConnections()) {
            emitStatus(QStringLiteral("NetConnection.Connect.Failed"));
            return;
        }
        _connected = true;
        // As the real connection: shared objects join again before the status is told.
        const auto listeners = _sessionListeners;
        // A listener may close or reconnect, so both conditions are checked again for each one; a
        // destroyed context is skipped.
        for (const auto& [context, listener] : listeners) {
            if (context && _connected && session == _session)
                listener();
        }
        if (_connected && session == _session)
            emitStatus(QStringLiteral("NetConnection.Connect.Success"));
    });
}

void FakeNetConnection::close()
{
    // Raised even when not connected, which cancels a connect whose answer is still queued.
    ++_session;
    if (!_connected)
        return;
    drop(QStringLiteral("NetConnection.Connect.Closed"));
}

void FakeNetConnection::drop(const QString& code)
{
    _connected = false;
    _server.connectionDropped(this);
    _server.deliver(this, [this, code] { emitStatus(code); });
}

void FakeNetConnection::call(const QString& command, const QVariantList& args,
                             ResultHandler onResult, StatusHandler onError)
{
    Q_UNUSED(args);
    Q_UNUSED(onError);
    _calls.append(command);
    // The result is an empty QVariant whatever the command, and it does not depend on being
    // connected.
    if (onResult)
        _server.deliver(this, [onResult] { onResult(QVariant()); });
}

void FakeNetConnection::emitStatus(const QString& code)
{
    // The level follows from the code's ending: "NetConnection.Connect.Failed" gives "error",
    // "NetConnection.Connect.Closed" gives "status".
    const bool error =
        code.endsWith(QLatin1String("Failed")) || code.endsWith(QLatin1String("Rejected"));
    QVariantMap info{
        {QStringLiteral("code"), code},
        {QStringLiteral("level"), error ? QStringLiteral("error") : QStringLiteral("status")}};
    emit netStatus(code, info);
}

void FakeNetConnection::serverCall(const QString& name, const QVariantList& args)
{
    if (_callHandler)
        _callHandler(name, args);
}

void FakeNetConnection::addSessionListener(QObject* context, std::function<void()> listener)
{
    _sessionListeners.append({context, std::move(listener)});
}
