#pragma once

#include "AmfValue.h"

#include <QByteArray>
#include <QString>

// Encodes AMF0 values, appending to a buffer. Values that AMF0 cannot carry (byte arrays,
// vectors, dictionaries, E4X XML, externalizable objects) are written switched to AMF3.
// Repeated instances are written again in full: AMF0 readers need not see references.
class Amf0Writer
{
public:
    explicit Amf0Writer(QByteArray& out);
    Amf0Writer(const Amf0Writer&) = delete;
    Amf0Writer& operator=(const Amf0Writer&) = delete;

    void write(const AmfValue& value);
    // The switch marker 11 and one AMF3 value with fresh tables.
    void writeAmf3(const AmfValue& value);
    // A text without marker (U16 length + UTF-8).
    void writeUtf8(const QString& text);

    // False once a value could not be encoded (a name over 65535 bytes, nesting beyond
    // MAX_DEPTH, an AMF3 part that failed); error() says which.
    bool ok() const { return _error.isEmpty(); }
    QString error() const { return _error; }

    static QByteArray encode(const AmfValue& value);

    static constexpr int MAX_DEPTH = 256;

private:
    void writeValue(const AmfValue& value);
    void writeShortUtf8(const QByteArray& utf8);
    void writeMembers(const QList<AmfMember>& members);
    void writeObject(const AmfObject& object);
    void writeDouble(double value);
    void fail(const QString& message);

    QByteArray& _out;
    int _depth = 0;
    QString _error;
};
