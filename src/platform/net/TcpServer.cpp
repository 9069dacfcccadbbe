/*
 * Listens on an IPv4 address and wraps each accepted socket in a TcpConnection, which it moves to
 * the handler. listen builds and binds a new QTcpServer before storing it, so _server is set only
 * once listening has succeeded. close empties _server, which also ends an accept loop that is
 * running.
 */
#include "TcpServer.h"

#include "TcpConnection.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

TcpServer::TcpServer() = default;

TcpServer::~TcpServer()
{
    close();
}

bool TcpServer::listen(const QString& address, int port, QString* error)
{
    // The old socket is closed first, so the same address and port can be bound again.
    close();
    _addressInUse = false;
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // Four decimal parts only: the host parser also takes short forms such as "127.1".
    static const QRegularExpression dottedQuad(
        QStringLiteral("^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])"
                       "(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}$"));
    QHostAddress host;
    if (!dottedQuad.match(address).hasMatch() || !host.setAddress(address))
        return fail(QStringLiteral("\"%1\" is not an IPv4 address").arg(address));
    // Checked while still an int: cast to quint16, 65536 would become 0 and ask for any free port.
    if (port < 0 || port > 65535)
        return fail(QStringLiteral("%1 is not a port number").arg(port));

    // Held locally until bound; a failed listen deletes it on return and leaves this object not
    // listening.
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(host, static_cast<quint16>(port))) {
        _addressInUse = server->serverError() == QAbstractSocket::AddressInUseError;
        return fail(server->errorString());
    }
    QObject::connect(server.get(), &QTcpServer::newConnection, server.get(),
                     [this] { acceptPending(); });
    _server = std::move(server);
    return true;
}

void TcpServer::close()
{
    if (!_server)
        return;
    // The server may be closed from inside its own accept handler.
    QTcpServer* server = _server.release();
    // Without its connections the server can no longer call acceptPending during the time until it
    // is deleted.
    server->disconnect();
    server->close();
    server->deleteLater();
}

bool TcpServer::isListening() const
{
    return _server && _server->isListening();
}

QString TcpServer::localAddress() const
{
    return _server ? _server->serverAddress().toString() : QString();
}

quint16 TcpServer::localPort() const
{
    return _server ? _server->serverPort() : 0;
}

void TcpServer::acceptPending()
{
    // A handler may close the server, never destroy it: its owner retires it afterwards.
    while (_server && _server->hasPendingConnections()) {
        // The socket starts as the server's child; TcpConnection takes it out, so accepted
        // connections outlive the server.
        QTcpSocket* socket = _server->nextPendingConnection();
        auto connection = std::make_unique<TcpConnection>(socket);
        if (!_handler)
            continue; // dropping it closes it
        // A copy is called, so the handler may set another one while it runs.
        auto handler = _handler;
        handler(std::move(connection));
    }
}
