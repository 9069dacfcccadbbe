/*
 * Encodes values as AMF0 by appending to a byte array that the caller owns and must keep alive.
 * writeValue picks the marker and recurses through arrays and objects; what AMF0 cannot express
 * goes out as AMF3 behind a switch marker. Errors do not stop the writing: the first is kept and
 * output goes on, so the bytes are usable only if no error was recorded. No references are
 * written, so a value held in two places is written twice.
 */
#include "Amf0Writer.h"

#include "Amf0Marker.h"
#include "Amf3Writer.h"

#include <QtEndian>

#include <cstring>

namespace {

void appendMarker(QByteArray& out, Amf0Marker marker)
{
    out.append(static_cast<char>(marker));
}

// The type sets the width on the wire, so callers name it for literals: a bare 0 would be an int
// and take four bytes instead of two.
template <typename T> void appendBigEndian(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

void appendObjectEnd(QByteArray& out)
{
    appendBigEndian<quint16>(out, 0);
    appendMarker(out, Amf0Marker::ObjectEnd);
}

} // namespace

Amf0Writer::Amf0Writer(QByteArray& out) : _out(out) {}

QByteArray Amf0Writer::encode(const AmfValue& value)
{
    QByteArray out;
    Amf0Writer writer(out);
    writer.write(value);
    return out;
}

void Amf0Writer::write(const AmfValue& value)
{
    // Each top-level value starts its own count of nesting levels.
    _depth = 0;
    writeValue(value);
}

void Amf0Writer::writeAmf3(const AmfValue& value)
{
    appendMarker(_out, Amf0Marker::SwitchToAmf3);
    // A new writer for each value starts with empty AMF3 tables, as Amf0Reader expects after the
    // switch marker.
    Amf3Writer amf3(_out);
    amf3.write(value);
    if (!amf3.ok())
        fail(amf3.error());
}

void Amf0Writer::writeUtf8(const QString& text)
{
    writeShortUtf8(text.toUtf8());
}

void Amf0Writer::fail(const QString& message)
{
    if (_error.isEmpty())
        _error = message;
}

void Amf0Writer::writeShortUtf8(const QByteArray& utf8)
{
    // The limit is on encoded bytes: 40000 two-byte letters make 80000 bytes and fail, though the
    // text has fewer than 65536 characters.
    if (utf8.size() > 0xFFFF) {
        fail(QStringLiteral("a name of %1 bytes does not fit AMF0's 16-bit length")
                 .arg(utf8.size()));
        appendBigEndian<quint16>(_out, 0);
        return;
    }
    appendBigEndian<quint16>(_out, quint16(utf8.size()));
    _out.append(utf8);
}

void Amf0Writer::writeDouble(double value)
{
    quint64 bits = 0;
    // The bit pattern is copied to an integer so that its bytes can be put in order: 1.0 is
    // written as 3F F0 and six zero bytes.
    std::memcpy(&bits, &value, sizeof bits);
    appendBigEndian(_out, bits);
}

void Amf0Writer::writeMembers(const QList<AmfMember>& members)
{
    for (const AmfMember& member : members) {
        // An empty name would read as the end of the object.
        if (member.first.isEmpty()) {
            fail(QStringLiteral("an empty member name cannot be written"));
            // Name and value are left out together, so the members after them still line up.
            continue;
        }
        writeShortUtf8(member.first.toUtf8());
        writeValue(member.second);
    }
}

void Amf0Writer::writeObject(const AmfObject& object)
{
    if (object.traits.className.isEmpty()) {
        appendMarker(_out, Amf0Marker::Object);
    } else {
        appendMarker(_out, Amf0Marker::TypedObject);
        writeShortUtf8(object.traits.className.toUtf8());
    }
    // Sealed members (from an AMF3 peer) go out as plain members, in their order.
    QList<AmfMember> sealed;
    for (qsizetype i = 0; i < object.traits.sealedNames.size(); ++i) {
        // A name without a matching value gets a default one, so no sealed name is lost when the
        // value list is short.
        sealed.append({object.traits.sealedNames[i],
                       i < object.sealedValues.size() ? object.sealedValues[i] : AmfValue()});
    }
    writeMembers(sealed);
    writeMembers(object.dynamicMembers);
    appendObjectEnd(_out);
}

void Amf0Writer::writeValue(const AmfValue& value)
{
    // The outermost value is at depth 0, and each array or object around a value adds one.
    if (_depth > MAX_DEPTH) {
        fail(QStringLiteral("values nested deeper than %1").arg(MAX_DEPTH));
        // The placeholder takes the value's place, so a strict array still holds as many values as
        // its count says.
        appendMarker(_out, Amf0Marker::Undefined);
        return;
    }
    using Type = AmfValue::Type;
    switch (value.type()) {
    case Type::Undefined:
        appendMarker(_out, Amf0Marker::Undefined);
        return;
    case Type::Null:
        appendMarker(_out, Amf0Marker::Null);
        return;
    case Type::Bool:
        appendMarker(_out, Amf0Marker::Boolean);
        _out.append(char(value.asBool() ? 1 : 0));
        return;
    // AMF0 has a single number type, so an integer is written as a double and is read back as one.
    case Type::Integer:
    case Type::Double:
        appendMarker(_out, Amf0Marker::Number);
        writeDouble(value.asNumber());
        return;
    case Type::String: {
        const QByteArray utf8 = value.asString().toUtf8();
        // 65535 bytes still fit a plain string; 65536 need the long form.
        if (utf8.size() <= 0xFFFF) {
            appendMarker(_out, Amf0Marker::String);
            writeShortUtf8(utf8);
            return;
        }
        appendMarker(_out, Amf0Marker::LongString);
        appendBigEndian(_out, quint32(utf8.size()));
        _out.append(utf8);
        return;
    }
    case Type::XmlDocument: {
        const QByteArray utf8 = value.asString().toUtf8();
        appendMarker(_out, Amf0Marker::XmlDocument);
        appendBigEndian(_out, quint32(utf8.size()));
        _out.append(utf8);
        return;
    }
    case Type::Date:
        // The time-zone field is reserved: always zero on the wire.
        appendMarker(_out, Amf0Marker::Date);
        writeDouble(value.asDate().milliseconds);
        appendBigEndian<qint16>(_out, 0);
        return;
    case Type::Array: {
        const AmfArray& array = value.asArray();
        ++_depth;
        // A strict array has no room for names, so one associative member is enough to turn the
        // whole array into an ECMA array.
        if (array.associative.isEmpty()) {
            appendMarker(_out, Amf0Marker::StrictArray);
            appendBigEndian(_out, quint32(array.dense.size()));
            for (const AmfValue& v : array.dense)
                writeValue(v);
        } else {
            appendMarker(_out, Amf0Marker::EcmaArray);
            // Two dense values and a member "x" give a count of 3 and the names "0", "1" and "x".
            // Amf0Reader returns all three as associative members, so the dense part does not
            // survive a round trip.
            appendBigEndian(_out, quint32(array.dense.size() + array.associative.size()));
            for (qsizetype i = 0; i < array.dense.size(); ++i) {
                writeShortUtf8(QByteArray::number(i));
                writeValue(array.dense[i]);
            }
            writeMembers(array.associative);
            appendObjectEnd(_out);
        }
        --_depth;
        return;
    }
    case Type::Object:
        // An externalizable object defines its own body format, which AMF0 has no form for, so it
        // leaves the switch for the AMF3 path.
        if (value.asObject().traits.externalizable)
            break;
        ++_depth;
        writeObject(value.asObject());
        --_depth;
        return;
    case Type::Xml:
    case Type::ByteArray:
    case Type::VectorInt:
    case Type::VectorUInt:
    case Type::VectorDouble:
    case Type::VectorObject:
    case Type::Dictionary:
        break;
    }
    // Only this value switches to AMF3; the values after it in the same array or object are AMF0
    // again.
    writeAmf3(value);
}
