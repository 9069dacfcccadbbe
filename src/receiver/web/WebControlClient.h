#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class Clock;
class QWebSocket;

// One browser's WebSocket. What the browser sends is rationed (a burst, then a steady rate);
// what it is sent must leave: a browser that reads so slowly that the unsent bytes pile up is
// dropped rather than buffered without bound.
class WebControlClient : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 MAX_UNSENT_BYTES = 256 * 1024;
    static constexpr qint64 MAX_INCOMING_BYTES = 16 * 1024;
    static constexpr double BURST = 20;
    static constexpr double PER_SECOND = 10;
    // A flood is told once a second, not once a message.
    static constexpr qint64 REFUSAL_NOTICE_MS = 1000;

    WebControlClient(std::unique_ptr<QWebSocket> socket, const Clock& clock,
                     QObject* parent = nullptr);
    ~WebControlClient() override;

    // False when the client was dropped (now or before).
    bool send(const QByteArray& text);
    // Ends the connection with a WebSocket close code and reason.
    void refuse(int closeCode, const QString& reason);
    bool isOpen() const;
    QString peer() const;

    // For tests of the ration and the bound: the socket under this client.
    QWebSocket* socket() const { return _socket.get(); }

signals:
    // A message within the ration.
    void requestReceived(const QByteArray& text);
    // A message over the ration (told at most once a second) or not understood: not acted on.
    void requestRefused(const QString& reason);
    // Closed by the browser, or dropped; emitted once.
    void gone();

private:
    bool takeRation();
    void drop();

    std::unique_ptr<QWebSocket> _socket;
    const Clock& _clock;
    double _ration = BURST;
    qint64 _rationAtMs = 0;
    qint64 _lastFloodNoticeMs = -REFUSAL_NOTICE_MS;
    bool _gone = false;
};
