#pragma once

#include <QString>

#include <functional>
#include <memory>

class QTcpServer;
class TcpConnection;

// A listening IPv4 TCP socket that hands over every accepted connection.
class TcpServer
{
public:
    using ConnectionHandler = std::function<void(std::unique_ptr<TcpConnection>)>;

    TcpServer();
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Binds to an IPv4 address ("0.0.0.0": every local address) and a port (0: any free one).
    // Gives false with a description when the address is not IPv4 or the socket cannot be bound.
    bool listen(const QString& address, int port, QString* error = nullptr);
    void close();
    // Whether the last listen failed because another socket holds the address and port.
    bool addressInUse() const { return _addressInUse; }

    bool isListening() const;
    QString localAddress() const;
    quint16 localPort() const;

    // The handler owns each connection it is given; without one, connections are refused.
    // It may close the server but not destroy it.
    void setConnectionHandler(ConnectionHandler handler) { _handler = std::move(handler); }

private:
    void acceptPending();

    std::unique_ptr<QTcpServer> _server;
    ConnectionHandler _handler;
    bool _addressInUse = false;
};
