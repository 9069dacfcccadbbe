/*
 * Turns the raw bodies of tunnel answers into a checked session id, or into a poll delay with
 * data.
 */
#include "RtmptAnswer.h"

#include <QtGlobal>

#include <algorithm>

std::optional<QString> RtmptAnswer::sessionId(const QByteArray& body)
{
    const QByteArray id = body.trimmed();
    // The id becomes part of request paths, so a slash inside it rules it out.
    const bool plain = !id.isEmpty() && id.size() <= MAX_SESSION_ID &&
                       std::all_of(id.begin(), id.end(), [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                                  (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
                       });
    if (!plain)
        return std::nullopt;
    return QString::fromLatin1(id);
}

std::optional<RtmptAnswer::Exchange> RtmptAnswer::exchange(const QByteArray& body)
{
    if (body.isEmpty())
        return std::nullopt;
    const quint8 hint = quint8(body[0]);
    // A hint of 5 waits 100 ms, 0 is raised to 20 and 200 is cut to 500.
    return Exchange{qBound<qint64>(POLL_STEP_MS, hint * POLL_STEP_MS, MAX_POLL_DELAY_MS),
                    body.mid(1)};
}
