/*
 * Carries a byte stream over HTTP by chaining POST requests, each answer deciding when the next
 * one leaves. open() posts the first request, and its answer supplies the session id that later
 * paths carry. From then on send() only fills _outbox, pump() turns it into a request, and
 * onExchangeReply() hands out the answer's bytes and either pumps again or starts the poll timer.
 * _inFlight is the gate that keeps requests in order. Failures go through end(), which signals;
 * close() by itself emits nothing.
 */
#include "Rtmpt.h"

#include "RtmpLog.h"
#include "RtmptAnswer.h"
#include "platform/time/Clock.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <utility>

Rtmpt::Rtmpt(Clock& clock, QObject* parent) : IRtmpTransport(parent), _clock(clock)
{
    _pollTimer = _clock.createTimer(POLL_STEP_MS, false);
    _pollTimer->setCallback([this] { pump(); });
}

Rtmpt::~Rtmpt()
{
    // abort() emits finished at once, so the disconnect must come first or a reply handler would
    // run on a half-destroyed object.
    if (_inFlight) {
        _inFlight->disconnect(this);
        _inFlight->abort();
    }
}

void Rtmpt::open(const QString& host, quint16 port)
{
    close();
    QUrl base;
    base.setScheme(QStringLiteral("http"));
    base.setHost(host);
    base.setPort(port);
    _base = base.toString();
    _state = State::Opening;
    _sequence = 0;
    QNetworkReply* reply = post(QStringLiteral("/open/1"), QByteArray(1, '\0'));
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] { onOpenReply(reply); });
}

QNetworkReply* Rtmpt::post(const QString& path, const QByteArray& body)
{
    QNetworkRequest request(QUrl(_base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-fcs"));
    request.setRawHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    // A redirect is not followed; it comes back as a status other than 200, which ends the tunnel.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply* reply = _network.post(request, body);
    // A tunnel answer holds what arrived since the last poll; a flood is not a session.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received) {
        // The abort makes the reply finish with an error, so the usual reply handler ends the
        // tunnel.
        if (received > MAX_REPLY_BYTES)
            reply->abort();
    });
    _inFlight = reply;
    return reply;
}

void Rtmpt::onOpenReply(QNetworkReply* reply)
{
    reply->deleteLater();
    _inFlight = nullptr;
    if (_state != State::Opening)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        end(QStringLiteral("tunnel open failed: %1").arg(reply->errorString()));
        return;
    }
    const std::optional<QString> id = RtmptAnswer::sessionId(body);
    if (!id) {
        end(QStringLiteral("tunnel refused"));
        return;
    }
    _sessionId = *id;
    _state = State::Open;
    // A handler may send or close here. The pump() below then does nothing, since a request is
    // already in flight or the state is no longer Open.
    emit opened();
    pump();
}

void Rtmpt::send(const QByteArray& bytes)
{
    if (_state == State::Closed)
        return;
    // While the tunnel is still opening, bytes collect here and leave with the first pump().
    _outbox += bytes;
    if (_state == State::Open && !_inFlight) {
        _pollTimer->stop();
        pump();
    }
}

// Sends what waits, or polls when nothing does; one request at a time.
void Rtmpt::pump()
{
    if (_state != State::Open || _inFlight)
        return;
    _pollTimer->stop();
    // Chosen before the exchange below empties _outbox. With five bytes waiting, the first request
    // after opening is /send/<id>/0; with nothing waiting the next is /idle/<id>/1.
    const QString command = _outbox.isEmpty() ? QStringLiteral("idle") : QStringLiteral("send");
    const QByteArray body = _outbox.isEmpty() ? QByteArray(1, '\0') : std::exchange(_outbox, {});
    const QString path = QStringLiteral("/%1/%2/%3").arg(command, _sessionId).arg(_sequence++);
    QNetworkReply* reply = post(path, body);
    QObject::connect(reply, &QNetworkReply::finished, this,
                     [this, reply] { onExchangeReply(reply); });
}

void Rtmpt::onExchangeReply(QNetworkReply* reply)
{
    reply->deleteLater();
    _inFlight = nullptr;
    if (_state != State::Open)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const std::optional<RtmptAnswer::Exchange> answer = RtmptAnswer::exchange(reply->readAll());
    if (reply->error() != QNetworkReply::NoError || status != 200 || !answer) {
        end(reply->error() != QNetworkReply::NoError
                ? reply->errorString()
                : QStringLiteral("tunnel answered HTTP %1").arg(status));
        return;
    }
    const bool gotData = !answer->data.isEmpty();
    if (gotData) {
        emit received(answer->data);
        if (_state != State::Open)
            return; // closed by a handler
    }
    // Data suggests more is coming, so the next request goes out without delay. If a handler of
    // received() already sent something, pump() finds that request in flight and returns.
    if (gotData || !_outbox.isEmpty()) {
        pump();
        return;
    }
    // Nothing came: wait as the server suggests before the next poll.
    _pollTimer->setInterval(answer->pollDelayMs);
    _pollTimer->start();
}

void Rtmpt::end(const QString& error)
{
    // Read before close() resets the state, as it decides between closed and failed.
    const bool wasOpen = _state == State::Open;
    close();
    qCDebug(lcRtmp) << "tunnel ended:" << error;
    if (wasOpen)
        emit closed(error);
    else
        emit failed(error);
}

void Rtmpt::close()
{
    if (_state == State::Closed)
        return;
    const bool wasOpen = _state == State::Open;
    // Set before anything else, so that a second close() returns early.
    _state = State::Closed;
    _pollTimer->stop();
    _outbox.clear();
    if (_inFlight) {
        _inFlight->disconnect(this);
        _inFlight->abort();
        _inFlight->deleteLater();
        _inFlight = nullptr;
    }
    if (wasOpen) {
        // Fire and forget: the server drops the session either way.
        QNetworkReply* reply = post(QStringLiteral("/close/%1/%2").arg(_sessionId).arg(_sequence++),
                                    QByteArray(1, '\0'));
        // The farewell request must not count as in flight, or a following open() would have its
        // state mixed with it; the reply deletes itself instead.
        _inFlight = nullptr;
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
}
