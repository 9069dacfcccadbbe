/*
 * Wraps one WebSocket and turns its signals into requests, refusals and a single notice of its
 * end. Each incoming message must first take one unit from a ration that refills with the
 * monotonic clock, while outgoing text is judged by the bytes still unsent after each send. A
 * closed connection and a dropped one both end in drop, whose flag silences whatever the socket
 * still delivers.
 */
#include "WebControlClient.h"

#include "WebControlLog.h"

#include "platform/time/Clock.h"

#include <QWebSocket>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

WebControlClient::WebControlClient(std::unique_ptr<QWebSocket> socket, const Clock& clock,
                                   QObject* parent)
    : QObject(parent), _socket(std::move(socket)), _clock(clock), _rationAtMs(clock.monotonicMs())
{
    // The unique_ptr owns the socket, so no QObject parent may delete it as well.
    _socket->setParent(nullptr);
    _socket->setMaxAllowedIncomingMessageSize(MAX_INCOMING_BYTES);
    _socket->setMaxAllowedIncomingFrameSize(MAX_INCOMING_BYTES);
    QObject::connect(_socket.get(), &QWebSocket::textMessageReceived, this,
                     [this](const QString& text) {
                         if (_gone)
                             return;
                         if (takeRation()) {
                             emit requestReceived(text.toUtf8());
                             return;
                         }
                         const qint64 now = _clock.monotonicMs();
                         // The last notice starts one interval below zero, so the first refusal is
                         // told even when the clock reads 0.
                         if (now - _lastFloodNoticeMs >= REFUSAL_NOTICE_MS) {
                             _lastFloodNoticeMs = now;
                             emit requestRefused(u"too many messages: slow down"_s);
                         }
                     });
    QObject::connect(_socket.get(), &QWebSocket::binaryMessageReceived, this,
                     [this](const QByteArray&) {
                         // Binary messages use up the ration too; one beyond it is passed over
                         // without a notice.
                         if (!_gone && takeRation())
                             emit requestRefused(u"binary messages are not understood"_s);
                     });
    QObject::connect(_socket.get(), &QWebSocket::disconnected, this, [this] { drop(); });
}

WebControlClient::~WebControlClient()
{
    if (_socket) {
        // Disconnected first, since abort can emit disconnected, which would run drop on an object
        // being destroyed.
        _socket->disconnect(this);
        _socket->abort();
    }
}

bool WebControlClient::send(const QByteArray& text)
{
    if (_gone || !isOpen())
        return false;
    _socket->sendTextMessage(QString::fromUtf8(text));
    if (_socket->bytesToWrite() > MAX_UNSENT_BYTES) {
        qCInfo(lcWebControl) << "dropping a browser that does not read:" << peer();
        _socket->abort();
        // abort may already have led to drop through the disconnected signal; the flag then makes
        // this call do nothing.
        drop();
        return false;
    }
    return true;
}

void WebControlClient::refuse(int closeCode, const QString& reason)
{
    if (_gone)
        return;
    // The flag stays unset here: gone follows when the socket reports that it is disconnected.
    _socket->close(QWebSocketProtocol::CloseCode(closeCode), reason);
}

bool WebControlClient::isOpen() const
{
    return _socket && _socket->state() == QAbstractSocket::ConnectedState;
}

QString WebControlClient::peer() const
{
    return _socket ? _socket->peerAddress().toString() : QString();
}

bool WebControlClient::takeRation()
{
    const qint64 now = _clock.monotonicMs();
    // After 250 ms the ration grows by 250 * 10 / 1000 = 2.5, and a long silence fills it to 20
    // and no further. Fractions are kept, so short gaps add up.
    _ration = std::min(BURST, _ration + double(now - _rationAtMs) * PER_SECOND / 1000.0);
    _rationAtMs = now;
    if (_ration < 1)
        return false;
    _ration -= 1;
    return true;
}

void WebControlClient::drop()
{
    if (_gone)
        return;
    _gone = true;
    emit gone();
}
