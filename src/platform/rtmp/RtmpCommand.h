#pragma once

#include "AmfValue.h"

#include <QDebug>
#include <QList>
#include <QString>

// A command (name, transaction id, command object, arguments) or, with transaction 0 and an
// undefined command object, a data message (name, values).
struct RtmpCommand
{
    QString name;
    double transactionId = 0;
    AmfValue commandObject = AmfValue::null();
    QList<AmfValue> arguments;

    bool operator==(const RtmpCommand&) const = default;

    QString toString() const
    {
        QStringList args;
        for (const AmfValue& a : arguments)
            args << a.toString();
        return QStringLiteral("%1(txn %2, %3; %4)")
            .arg(name)
            .arg(transactionId)
            .arg(commandObject.toString(), args.join(QStringLiteral(", ")));
    }
};

inline QDebug operator<<(QDebug debug, const RtmpCommand& command)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << command.toString();
    return debug;
}
