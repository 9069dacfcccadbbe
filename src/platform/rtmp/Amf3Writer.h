#pragma once

#include "AmfValue.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>

// Encodes AMF3 values, appending to a buffer. Each top-level value is one serialization pass:
// repeated strings, traits and instances within it are written as references.
class Amf3Writer
{
public:
    explicit Amf3Writer(QByteArray& out);
    Amf3Writer(const Amf3Writer&) = delete;
    Amf3Writer& operator=(const Amf3Writer&) = delete;

    void write(const AmfValue& value);

    // False once a value could not be encoded (a length beyond what AMF3 can express, an
    // empty member name, nesting beyond MAX_DEPTH); error() says which.
    bool ok() const { return _error.isEmpty(); }
    QString error() const { return _error; }

    static QByteArray encode(const AmfValue& value);

    static constexpr int MAX_DEPTH = 256;
    static constexpr quint32 U29_MAX = 0x1FFFFFFF;

private:
    void writeValue(const AmfValue& value);
    void writeU29(quint32 value);
    void writeString(const QString& text);
    void writeUtf8Payload(const QByteArray& utf8);
    void writeDouble(double value);
    // Writes the reference when the instance was written before; otherwise takes its index.
    bool writeReference(const AmfValue& value);
    bool writeCountHeader(qsizetype count);
    void writeMembers(const QList<AmfMember>& members);
    void writeObject(const AmfObject& object);
    void fail(const QString& message);

    QByteArray& _out;
    QHash<QString, quint32> _strings;
    QHash<const void*, quint32> _objects;
    quint32 _objectCount = 0;
    QList<AmfTraits> _traits;
    QMultiHash<size_t, quint32> _traitsByHash;
    int _depth = 0;
    QString _error;
};
