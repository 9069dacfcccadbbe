#include "TcpTransport.h"

#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// Acknowledges what arrives at once instead of after the delayed-ACK timer: a server that
// holds small writes back until its last one is acknowledged (Nagle) would otherwise deliver
// audio messages in pairs, 40 ms late. Linux leaves quick-ACK mode on its own, so it is set
// again after every read.
void acknowledgeQuickly(QTcpSocket* socket)
{
#ifdef TCP_QUICKACK
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return;
    const int on = 1;
    ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    Q_UNUSED(socket);
#endif
}

} // namespace

TcpTransport::TcpTransport(QObject* parent) : IRtmpTransport(parent) {}

TcpTransport::~TcpTransport()
{
    close();
}

void TcpTransport::open(const QString& host, quint16 port)
{
    close();
    _socket = new QTcpSocket(this);
    QObject::connect(_socket, &QTcpSocket::connected, this, [this] {
        _open = true;
        _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        acknowledgeQuickly(_socket);
        emit opened();
    });
    QObject::connect(_socket, &QTcpSocket::readyRead, this, &TcpTransport::readAvailable);
    QObject::connect(_socket, &QTcpSocket::disconnected, this, [this] { end({}); });
    QObject::connect(
        _socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            end(error == QAbstractSocket::RemoteHostClosedError ? QString()
                                                                : _socket->errorString());
        });
    _socket->connectToHost(host, port);
}

void TcpTransport::readAvailable()
{
    // Until the socket is empty: what arrives while a handler runs a nested event loop is
    // buffered without another readyRead, and would wait until the peer sends again.
    while (_socket && _socket->bytesAvailable() > 0) {
        const QByteArray bytes = _socket->readAll();
        acknowledgeQuickly(_socket);
        if (!bytes.isEmpty())
            emit received(bytes); // may close us
    }
}

void TcpTransport::send(const QByteArray& bytes)
{
    if (_socket && _open)
        _socket->write(bytes);
}

void TcpTransport::end(const QString& error)
{
    if (!_socket)
        return;
    const bool wasOpen = _open;
    close();
    if (wasOpen)
        emit closed(error);
    else
        emit failed(error.isEmpty() ? QStringLiteral("connection closed") : error);
}

void TcpTransport::close()
{
    if (!_socket)
        return;
    QTcpSocket* socket = std::exchange(_socket, nullptr);
    _open = false;
    socket->disconnect(this);
    if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0) {
        // Let the last commands (deleteStream, ...) leave before the socket goes.
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        return;
    }
    socket->abort();
    socket->deleteLater();
}
