#pragma once

#include "AmfCursor.h"
#include "AmfReadResult.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>

// Decodes AMF3 values from one message body. Each top-level value is one serialization pass
// with its own string, object and traits tables. Circular references (an object that contains
// itself) are refused: values here are trees with shared parts, and outside peers never send
// cycles in commands or shared-object data.
class Amf3Reader
{
public:
    explicit Amf3Reader(const QByteArray& data, const AmfLimits& limits = {});
    // Reads inside a cursor that an AMF0 reader owns (a value switched to AMF3).
    explicit Amf3Reader(AmfCursor& input);
    ~Amf3Reader();
    Amf3Reader(const Amf3Reader&) = delete;
    Amf3Reader& operator=(const Amf3Reader&) = delete;

    AmfReadResult read();

    bool atEnd() const { return _in->atEnd(); }
    qsizetype position() const { return _in->position(); }
    const AmfDecodeError& error() const { return _in->error(); }

    // Externalizable classes whose own form is one AMF3 value; any other is a decode error.
    static bool isKnownExternalizable(const QString& className);

private:
    struct Entry
    {
        AmfValue value;
        AmfCursor::Cost cost;
        bool complete = false;
    };
    struct StringEntry
    {
        QString text;
        qsizetype bytes = 0;
    };

    bool readValue(AmfValue& out);
    bool readU29(quint32& out);
    bool readString(QString& out);
    bool readReference(quint32 index, AmfValue& out);
    bool readComplex(quint8 marker, AmfValue& out);
    bool readBody(quint8 marker, quint32 header, AmfValue& out);
    bool readArray(quint32 header, AmfValue& out);
    bool readObject(quint32 header, AmfValue& out);
    bool readTraits(quint32 header, AmfTraits& out);
    bool readVectorObject(quint32 header, AmfValue& out);
    bool readDictionary(quint32 header, AmfValue& out);
    bool readMembers(QList<AmfMember>& out);
    bool checkCount(quint64 count, qsizetype bytesEach, const QString& what);

    std::unique_ptr<AmfCursor> _own;
    AmfCursor* _in;
    QList<StringEntry> _strings;
    QList<Entry> _objects;
    QList<AmfTraits> _traits;
};
