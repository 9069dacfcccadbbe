/*
 * Turns a socket's signals into calls of two replaceable handlers: one for arriving data, which
 * the handler collects with takeAvailable(), and one for the disconnect. The count in _bytesTaken
 * links the two halves of reading, since onReadyRead() repeats the data handler only while
 * takeAvailable() moves that count forward. After discardIncoming(), what arrives is read and
 * dropped instead.
 */
#include "TcpConnection.h"

#include <QHostAddress>
#include <QTcpSocket>

TcpConnection::TcpConnection(QTcpSocket* socket) : _socket(socket)
{
    _socket->setParent(nullptr);
    QObject::connect(_socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
    QObject::connect(
        _socket, &QTcpSocket::disconnected, this,
        [this] {
            if (_closedHandler) {
                // The copy keeps the running closure alive if the handler sets another one.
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
    // For as long as the reader takes what is there: what arrives while it runs a nested
    // event loop is buffered without another readyRead.
    while (_dataHandler && _socket->isOpen() && _socket->bytesAvailable() > 0) {
        // If 10 bytes wait and the handler takes them, the count grows by 10 and the loop looks
        // again; an unchanged count ends it, which prevents endless spinning.
        const qint64 taken = _bytesTaken;
        auto handler = _dataHandler; // survives its own replacement
        handler();
        if (_bytesTaken == taken)
            return; // the reader leaves the rest for later
    }
}

TcpConnection::~TcpConnection()
{
    // No signal of the socket may reach this object once its destruction has begun.
    _socket->disconnect(this);
    // Deleting the socket later: this may run inside one of its own signals.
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
    const qint64 available = _socket->bytesAvailable();
    QByteArray bytes(available, Qt::Uninitialized);
    const qint64 read = _socket->read(bytes.data(), available);
    if (read < 0) {
        if (error)
            *error = _socket->errorString();
        return std::nullopt;
    }
    bytes.truncate(read);
    _bytesTaken += read;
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
    // Flushing can reveal a broken peer and drop the connection, so the state is checked again
    // afterwards. Success can still leave bytes in pendingWriteBytes().
    _socket->flush();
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
    _discarding = true;
    // Clearing the handler also ends the loop in onReadyRead() when this is called from inside the
    // handler, whose running copy stays valid.
    _dataHandler = nullptr;
    if (_socket->isOpen())
        _socket->readAll();
}
