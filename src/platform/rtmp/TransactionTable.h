#pragma once

#include "RtmpCommand.h"

#include <QHash>

#include <functional>

// The commands that wait for "_result" or "_error", by transaction id.
class TransactionTable
{
public:
    // ok: "_result" (true) or "_error"; reply: the whole answer.
    using Handler = std::function<void(bool ok, const RtmpCommand& reply)>;

    // The next id: 1 goes to connect, every later command gets the next number.
    double add(Handler handler);
    // False when nobody waits for that id (the answer is then dropped).
    bool resolve(const RtmpCommand& reply);
    // Every waiting handler gets an "_error" with this information object.
    void failAll(const AmfValue& info);
    void restart();
    qsizetype size() const { return _pending.size(); }

private:
    QHash<quint32, Handler> _pending;
    quint32 _next = 1;
};
