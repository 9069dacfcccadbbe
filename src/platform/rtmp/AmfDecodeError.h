#pragma once

#include <QString>
#include <QtGlobal>

// Why a decoder stopped. The first error of a message is kept; the reader goes no further.
struct AmfDecodeError
{
    enum class Kind
    {
        None,
        Truncated,  // the input ends inside a value
        Malformed,  // bytes that no encoder writes (unknown marker, bad reference, ...)
        Limit,      // a bound of AmfLimits was reached
        Unsupported // valid but not understood here (an unknown externalizable class)
    };

    Kind kind = Kind::None;
    qsizetype position = 0;
    QString message;

    bool isError() const { return kind != Kind::None; }
    QString toString() const
    {
        if (!isError())
            return QStringLiteral("no error");
        return QStringLiteral("AMF decode error at byte %1: %2").arg(position).arg(message);
    }
    bool operator==(const AmfDecodeError&) const = default;
};
