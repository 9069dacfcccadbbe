#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTcpSocket;

// One accepted TCP connection. Its closed handler is always called from the event loop,
// never from inside write() or close(), so a write to a broken peer leaves its caller alone.
// Its handlers may close it; its owner lets it go from the event loop, never inside one.
class TcpConnection final : public QObject
{
public:
    // Takes ownership of the socket.
    explicit TcpConnection(QTcpSocket* socket);
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    QString peerAddress() const;
    quint16 peerPort() const;
    bool isConnected() const;

    // Every byte that has arrived and not been taken yet; none with a description on failure.
    std::optional<QByteArray> takeAvailable(QString* error = nullptr);

    // Writes the bytes and flushes at once. False with a description when they cannot go out.
    bool write(const QByteArray& bytes, QString* error = nullptr);

    void close();

    // Bytes written but not yet handed to the system: how far a slow peer lags behind.
    qint64 pendingWriteBytes() const;

    // From now on arriving data is thrown away unseen; the closed handler still runs.
    void discardIncoming();

    void setDataHandler(std::function<void()> handler) { _dataHandler = std::move(handler); }
    void setClosedHandler(std::function<void()> handler) { _closedHandler = std::move(handler); }

private:
    void onReadyRead();

    QTcpSocket* _socket;
    qint64 _bytesTaken = 0;
    std::function<void()> _dataHandler;
    std::function<void()> _closedHandler;
    bool _discarding = false;
};
