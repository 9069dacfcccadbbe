#pragma once

#include "AmfCursor.h"
#include "AmfReadResult.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

// Decodes a sequence of AMF0 values from one message body (a command, data or shared-object
// message). References (07) index the complex values of the whole message. A value switched
// to AMF3 (11) is read with fresh AMF3 tables. Circular references are refused, as in AMF3.
class Amf0Reader
{
public:
    explicit Amf0Reader(const QByteArray& data, const AmfLimits& limits = {});

    AmfReadResult read();
    // A text without marker (U16 length + UTF-8), as keys of shared-object events are written.
    AmfReadResult readUtf8();
    // Every value up to the end of the input; false (and error()) on the first bad one.
    bool readAll(QList<AmfValue>& out);

    bool atEnd() const { return _in.atEnd(); }
    qsizetype position() const { return _in.position(); }
    qsizetype remaining() const { return _in.remaining(); }
    const AmfDecodeError& error() const { return _in.error(); }
    // Skips bytes that are not AMF (such as the leading byte of AMF3 messages).
    bool skip(qsizetype size);

private:
    struct Entry
    {
        AmfValue value;
        AmfCursor::Cost cost;
        bool complete = false;
    };

    bool readValue(AmfValue& out);
    bool readShortString(QString& out, const QString& what);
    bool readLongString(QString& out, const QString& what);
    bool readMembers(QList<AmfMember>& out);
    bool readComplex(quint8 marker, AmfValue& out);
    bool readReference(AmfValue& out);

    AmfCursor _in;
    QList<Entry> _objects;
};
