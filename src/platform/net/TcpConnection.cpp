/*
 * Wraps a socket it owns and turns its signals into a data handler and a closed handler. The data
 * handler is told only that bytes are there and fetches them with takeAvailable. Every signal
 * connection and queued call is bound to _context, so deleting that object cuts them all off at
 * once.
 */
#include "TcpConnection.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

TcpConnection::TcpConnection(QTcpSocket* socket)
    : _socket(socket), _context(std::make_unique<QObject>())
{
    // A socket from QTcpServer is a child of the server and would be deleted with it; without a
    // parent it lives as long as this connection.
    _socket->setParent(nullptr);
    QObject::connect(_socket, &QTcpSocket::readyRead, _context.get(), [this] { onReadyRead(); });
    QObject::connect(
        _socket, &QTcpSocket::disconnected, _context.get(),
        [this] {
            if (_closedHandler) {
                // The copy keeps the callable alive if it replaces the handler or destroys this
                // connection while running.
                auto handler = _closedHandler;
                handler();
            }
        },
        Qt::QueuedConnection);
}

void TcpConnection::onReadyRead()
{
    if (_discarding) {
        if (_socket->isOpen())
            _socket->readAll();
        return;
    }
    // The bytes stay buffered in the socket. Setting a handler later does not by itself call it
    // for them.
    if (!_dataHandler)
        return;
    // Becomes null once the destructor has deleted _context, which tells the code after the
    // handler whether members may still be touched.
    const QPointer<QObject> alive = _context.get();
    auto handler = _dataHandler; // the handler may destroy this connection
    handler();
    // A nested event loop in the handler leaves what arrived meanwhile buffered without
    // another readyRead: take it from the event loop.
    if (alive && _socket->isOpen() && _socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            _context.get(), [this] { onReadyRead(); }, Qt::QueuedConnection);
}

TcpConnection::~TcpConnection()
{
    // Deleting the socket later: this may run inside one of its own signals.
    _context.reset();
    // By now _context is gone, so the disconnection caused here does not reach the closed handler.
    _socket->abort();
    _socket->deleteLater();
}

QString TcpConnection::peerAddress() const
{
    return _socket->peerAddress().toString();
}

quint16 TcpConnection::peerPort() const
{
    return _socket->peerPort();
}

bool TcpConnection::isConnected() const
{
    return _socket->state() == QAbstractSocket::ConnectedState;
}

std::optional<QByteArray> TcpConnection::takeAvailable(QString* error)
{
    if (!_socket->isOpen()) {
        if (error)
            *error = QStringLiteral("The connection is closed");
        return std::nullopt;
    }
    // With nothing buffered on an open socket the result is an empty array, not nullopt.
    const qint64 available = _socket->bytesAvailable();
    QByteArray bytes(available, Qt::Uninitialized);
    const qint64 read = _socket->read(bytes.data(), available);
    if (read < 0) {
        if (error)
            *error = _socket->errorString();
        return std::nullopt;
    }
    bytes.truncate(read);
    return bytes;
}

bool TcpConnection::write(const QByteArray& bytes, QString* error)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!isConnected())
        return fail(QStringLiteral("The connection is closed"));
    if (_socket->write(bytes) != bytes.size())
        return fail(_socket->errorString());
    _socket->flush();
    // The flush may itself discover that the peer has gone, so the state is checked again before
    // success is reported.
    if (!isConnected())
        return fail(_socket->errorString());
    return true;
}

qint64 TcpConnection::pendingWriteBytes() const
{
    return _socket->bytesToWrite();
}

void TcpConnection::close()
{
    _socket->close();
}

void TcpConnection::discardIncoming()
{
    // Later arrivals are still read, in onReadyRead, so that they do not pile up in the socket's
    // buffer.
    _discarding = true;
    _dataHandler = nullptr;
    if (_socket->isOpen())
        _socket->readAll();
}
