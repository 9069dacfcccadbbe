#pragma once

#include "SharedValue.h"

#include <QList>
#include <QString>

// One event of a shared-object message from the server to a party.
struct SharedObjectEvent
{
    enum class Type
    {
        UseSuccess,
        Clear,
        Change,  // key, value: another party (or the first sync) set the property
        Success, // key: the party's own write was applied
        Remove,  // key: the property was deleted
        Message, // key: handler name, args: its arguments
        Status   // key: code, value: level
    };

    Type type = Type::Change;
    QString key;
    SharedValue value;
    QList<SharedValue> args;

    bool operator==(const SharedObjectEvent&) const = default;
};

// What one party is told about one object in one go.
struct SharedObjectNotice
{
    QString object;
    quint32 version = 0;
    QList<SharedObjectEvent> events;
};
