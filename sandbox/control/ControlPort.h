#pragma once

#include <QString>

#include <functional>
#include <list>
#include <memory>

class TcpConnection;
class TcpServer;

// The console on a loopback TCP port: one command per line in, its reply lines out, and every
// event line the sandbox prints, so tests and people can drive it from outside.
class ControlPort
{
public:
    using Executor = std::function<QStringList(const QString& line)>;

    explicit ControlPort(Executor executor);
    ~ControlPort();
    ControlPort(const ControlPort&) = delete;
    ControlPort& operator=(const ControlPort&) = delete;

    // Loopback addresses only; port 0 takes any free one.
    bool listen(const QString& address, int port, QString* error = nullptr);
    quint16 port() const;
    // Sends an event line to every client.
    void broadcast(const QString& line);

private:
    struct Client;
    void onData(Client* client);
    void drop(Client* client);

    Executor _execute;
    std::unique_ptr<TcpServer> _server;
    std::list<std::unique_ptr<Client>> _clients;
};
