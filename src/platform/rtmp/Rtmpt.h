#pragma once

#include "IRtmpTransport.h"
#include "RtmptAnswer.h"

#include <QNetworkAccessManager>
#include <QPointer>

#include <memory>

class Clock;
class QNetworkReply;
class Timer;

// RTMP tunnelled through HTTP POST requests (the RTMPT convention): /open/1 gives a session id,
// /send/<id>/<n> carries our bytes, /idle/<id>/<n> polls for the server's, /close/<id>/<n> ends.
// One request is in flight at a time and n counts the requests after /open from 0.
class Rtmpt final : public IRtmpTransport
{
    Q_OBJECT
public:
    static constexpr qint64 POLL_STEP_MS = RtmptAnswer::POLL_STEP_MS;
    static constexpr qint64 MAX_REPLY_BYTES = 16 * 1024 * 1024;

    explicit Rtmpt(Clock& clock, QObject* parent = nullptr);
    ~Rtmpt() override;

    void open(const QString& host, quint16 port) override;
    void send(const QByteArray& bytes) override;
    void close() override;
    QString scheme() const override { return QStringLiteral("rtmpt"); }

private:
    enum class State
    {
        Closed,
        Opening,
        Open
    };

    QNetworkReply* post(const QString& path, const QByteArray& body);
    void onOpenReply(QNetworkReply* reply);
    void onExchangeReply(QNetworkReply* reply);
    void pump();
    void end(const QString& error);

    Clock& _clock;
    QNetworkAccessManager _network;
    std::unique_ptr<Timer> _pollTimer;
    QPointer<QNetworkReply> _inFlight;
    State _state = State::Closed;
    QString _base;
    QString _sessionId;
    quint64 _sequence = 0;
    QByteArray _outbox;
};
