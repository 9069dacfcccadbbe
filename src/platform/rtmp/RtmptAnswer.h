#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the bodies of a tunnel server's answers say.
namespace RtmptAnswer {

constexpr qsizetype MAX_SESSION_ID = 64;
constexpr qint64 POLL_STEP_MS = 20;
constexpr qint64 MAX_POLL_DELAY_MS = 500;

// The session id that the answer to /open gives: a plain token of letters, digits, '-' and
// '_'; none when the server refused (a lone zero byte) or sent anything else.
std::optional<QString> sessionId(const QByteArray& body);

struct Exchange
{
    qint64 pollDelayMs = POLL_STEP_MS; // how long to wait before polling again
    QByteArray data;                   // the server's bytes since the last answer
};

// The answer to /send or /idle: a byte of poll hint, then the server's bytes; none when empty.
std::optional<Exchange> exchange(const QByteArray& body);

} // namespace RtmptAnswer
