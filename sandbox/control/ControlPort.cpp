/*
 * Carries a line-based command console over TCP. Each accepted connection becomes a Client with
 * its own input buffer; its bytes are cut into lines, the lines go through one shared executor,
 * and the replies return to that client alone. Events go to all clients, and a closed connection
 * takes its Client out of the list.
 */
#include "ControlPort.h"

#include "SandboxConsole.h"

#include "platform/net/TcpConnection.h"
#include "platform/net/TcpServer.h"

#include <QHostAddress>

using namespace Qt::Literals::StringLiterals;

struct ControlPort::Client
{
    std::unique_ptr<TcpConnection> connection;
    QByteArray buffer;
};

ControlPort::ControlPort(Executor executor)
    : _execute(std::move(executor)), _server(std::make_unique<TcpServer>())
{
    _server->setConnectionHandler([this](std::unique_ptr<TcpConnection> connection) {
        auto client = std::make_unique<Client>();
        // The handlers hold the bare pointer, which stays the same when the unique_ptr moves into
        // the list.
        Client* raw = client.get();
        client->connection = std::move(connection);
        client->connection->setDataHandler([this, raw] { onData(raw); });
        client->connection->setClosedHandler([this, raw] { drop(raw); });
        _clients.push_back(std::move(client));
    });
}

ControlPort::~ControlPort() = default;

bool ControlPort::listen(const QString& address, int port, QString* error)
{
    if (!QHostAddress(address).isLoopback()) {
        if (error)
            *error = u"the control port listens on loopback addresses only"_s;
        return false;
    }
    return _server->listen(address, port, error);
}

quint16 ControlPort::port() const
{
    return _server->localPort();
}

void ControlPort::broadcast(const QString& line)
{
    const QByteArray bytes = (u"* "_s + line + u'\n').toUtf8();
    for (const auto& client : _clients)
        client->connection->write(bytes);
}

void ControlPort::onData(Client* client)
{
    const std::optional<QByteArray> data = client->connection->takeAvailable();
    if (!data) {
        client->connection->close();
        return;
    }
    client->buffer += *data;
    qsizetype end;
    // One read may hold several lines or part of one; an unfinished rest stays buffered for the
    // next call.
    while ((end = client->buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(client->buffer.left(end)).trimmed();
        client->buffer.remove(0, end + 1);
        QByteArray reply;
        for (const QString& out : _execute(line))
            reply += (out + u'\n').toUtf8();
        if (!reply.isEmpty() && !client->connection->write(reply))
            return;
    }
    // Only the unfinished tail is measured here, so input without a newline cannot grow the buffer
    // without end.
    if (client->buffer.size() > SandboxConsole::MAX_LINE) {
        client->connection->write("error: line too long\n");
        client->connection->discardIncoming();
        client->connection->close();
    }
}

void ControlPort::drop(Client* client)
{
    _clients.remove_if([client](const std::unique_ptr<Client>& c) { return c.get() == client; });
}
