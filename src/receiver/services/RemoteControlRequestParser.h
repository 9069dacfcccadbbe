#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// Reads one request as it arrived on the remote-control socket: the whole text must be
// exactly one JSON value of any kind (object, array, number, text, boolean or null).
class RemoteControlRequestParser
{
public:
    struct Result
    {
        QJsonValue value;
        QString error; // the parser's description; empty on success
    };

    static Result parse(const QByteArray& utf8);
};
