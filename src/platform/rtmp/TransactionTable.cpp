/*
 * Numbers outgoing commands and hands each reply to the handler stored under its number, which
 * runs at most once. Commands without a handler still use up a number.
 */
#include "TransactionTable.h"

#include <limits>

double TransactionTable::add(Handler handler)
{
    const quint32 id = _next++;
    if (handler)
        _pending.insert(id, std::move(handler));
    return id;
}

bool TransactionTable::resolve(const RtmpCommand& reply)
{
    const double id = reply.transactionId;
    // The negated test also rejects NaN, and the range is checked before the cast to qint64. An id
    // of 2.5 fails the last comparison.
    if (!(id >= 1 && id <= double(std::numeric_limits<quint32>::max())) || id != qint64(id))
        return false;
    auto handler = _pending.take(quint32(id));
    if (!handler)
        return false;
    handler(reply.name == QLatin1String("_result"), reply);
    return true;
}

void TransactionTable::failAll(const AmfValue& info)
{
    // The table is emptied first, so handlers may add new commands during the loop.
    const QHash<quint32, Handler> pending = std::exchange(_pending, {});
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        RtmpCommand reply;
        reply.name = QStringLiteral("_error");
        reply.transactionId = it.key();
        reply.arguments = {info};
        it.value()(false, reply);
    }
}

void TransactionTable::restart()
{
    _pending.clear();
    _next = 1;
}
