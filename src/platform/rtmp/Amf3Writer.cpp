/*
 * Turns an AmfValue tree into AMF3 bytes appended to the caller's buffer. write() resets the
 * tables and depth, then writeValue emits marker and payload and recurses through containers, with
 * writeObject adding the class traits. Strings, instances and traits are numbered by first
 * appearance and repeats can be written as these numbers, so table inserts must keep the order a
 * reader uses. A failure does not stop the pass: the first message is kept, and ok() has to be
 * checked before the bytes are used.
 */
#include "Amf3Writer.h"

#include "Amf3Marker.h"

#include <QtEndian>

#include <cstring>

namespace {

void appendMarker(QByteArray& out, Amf3Marker marker)
{
    out.append(static_cast<char>(marker));
}

template <typename T> void appendBigEndian(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// The seed can differ between runs, so the hash serves only as a key in memory. Different traits
// may share one; writeObject therefore compares the traits themselves.
size_t traitsHash(const AmfTraits& traits)
{
    return qHashMulti(QHashSeed::globalSeed(), traits.className, traits.sealedNames, traits.dynamic,
                      traits.externalizable);
}

Amf3Marker containerMarker(AmfValue::Type type)
{
    switch (type) {
    case AmfValue::Type::Array:
        return Amf3Marker::Array;
    case AmfValue::Type::Object:
        return Amf3Marker::Object;
    case AmfValue::Type::VectorInt:
        return Amf3Marker::VectorInt;
    case AmfValue::Type::VectorUInt:
        return Amf3Marker::VectorUInt;
    case AmfValue::Type::VectorDouble:
        return Amf3Marker::VectorDouble;
    case AmfValue::Type::VectorObject:
        return Amf3Marker::VectorObject;
    default:
        return Amf3Marker::Dictionary;
    }
}

} // namespace

Amf3Writer::Amf3Writer(QByteArray& out) : _out(out) {}

QByteArray Amf3Writer::encode(const AmfValue& value)
{
    QByteArray out;
    Amf3Writer writer(out);
    writer.write(value);
    return out;
}

// _error is not reset, so ok() speaks for every write() since construction.
void Amf3Writer::write(const AmfValue& value)
{
    _strings.clear();
    _objects.clear();
    _objectCount = 0;
    _traits.clear();
    _traitsByHash.clear();
    _depth = 0;
    writeValue(value);
}

void Amf3Writer::fail(const QString& message)
{
    if (_error.isEmpty())
        _error = message;
}

// Uses the shortest of four lengths. 300 takes two bytes: 0x80 | (300 >> 7) = 0x82, then 300 &
// 0x7F = 0x2C. A value out of range is recorded as an error and written as 0.
void Amf3Writer::writeU29(quint32 value)
{
    if (value > U29_MAX) {
        fail(QStringLiteral("%1 does not fit a U29").arg(value));
        value = 0;
    }
    if (value < 0x80) {
        _out.append(char(value));
    } else if (value < 0x4000) {
        _out.append(char(0x80 | (value >> 7)));
        _out.append(char(value & 0x7F));
    } else if (value < 0x200000) {
        _out.append(char(0x80 | (value >> 14)));
        _out.append(char(0x80 | ((value >> 7) & 0x7F)));
        _out.append(char(value & 0x7F));
    } else {
        // The last byte carries 8 bits, not 7, so the shifts are 22, 15 and 8. 0x200000 becomes 80
        // C0 80 00 in hex.
        _out.append(char(0x80 | (value >> 22)));
        _out.append(char(0x80 | ((value >> 15) & 0x7F)));
        _out.append(char(0x80 | ((value >> 8) & 0x7F)));
        _out.append(char(value & 0xFF));
    }
}

void Amf3Writer::writeDouble(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendBigEndian(_out, bits);
}

// The low bit marks contents that follow, so 3 elements give header 7 and the count has 28 bits. A
// larger count is written as an empty one and returns false; the caller must then leave out the
// contents.
bool Amf3Writer::writeCountHeader(qsizetype count)
{
    if (count > qsizetype(U29_MAX >> 1)) {
        fail(QStringLiteral("%1 elements or bytes are too many for AMF3").arg(count));
        writeU29(1);
        return false;
    }
    writeU29((quint32(count) << 1) | 1);
    return true;
}

// The header counts UTF-8 bytes, not characters. XML text comes here directly, so it takes no
// string table entry.
void Amf3Writer::writeUtf8Payload(const QByteArray& utf8)
{
    if (writeCountHeader(utf8.size()))
        _out.append(utf8);
}

void Amf3Writer::writeString(const QString& text)
{
    // The empty string is never a table entry.
    if (text.isEmpty()) {
        writeU29(1);
        return;
    }
    const auto it = _strings.constFind(text);
    if (it != _strings.cend()) {
        writeU29(*it << 1);
        return;
    }
    // Numbers follow first appearance, across text values, member names, class names and vector
    // type names alike. A repeat of entry 2 is written as header 4, with the low bit clear.
    const quint32 index = quint32(_strings.size());
    _strings.insert(text, index);
    writeUtf8Payload(text.toUtf8());
}

// _objects is keyed by address, so the value tree must stay alive and unchanged during write().
bool Amf3Writer::writeReference(const AmfValue& value)
{
    const void* id = value.identity();
    if (id) {
        const auto it = _objects.constFind(id);
        if (it != _objects.cend()) {
            writeU29(*it << 1);
            return true;
        }
        _objects.insert(id, _objectCount);
    }
    // A value without an identity takes an index too, because the reader counts it;
    // _objects.size() would fall behind. After an array at 0 and such a value at 1, the next
    // container gets 2.
    ++_objectCount;
    return false;
}

void Amf3Writer::writeMembers(const QList<AmfMember>& members)
{
    for (const AmfMember& member : members) {
        // An empty name would end the list for the reader, so the member is left out and its value
        // with it.
        if (member.first.isEmpty()) {
            fail(QStringLiteral("an empty member name cannot be written"));
            continue;
        }
        writeString(member.first);
        writeValue(member.second);
    }
    writeU29(1); // the empty name ends the list
}

void Amf3Writer::writeObject(const AmfObject& object)
{
    const AmfTraits& traits = object.traits;
    const size_t hash = traitsHash(traits);
    qint64 known = -1;
    for (auto it = _traitsByHash.constFind(hash); it != _traitsByHash.cend() && it.key() == hash;
         ++it) {
        if (_traits[*it] == traits) {
            known = *it;
            break;
        }
    }
    if (known >= 0) {
        // Bit 1 clear means known traits: entry 1 gives 5, and readTraits gets 1 back from 5 >> 2.
        writeU29((quint32(known) << 2) | 1);
    } else {
        _traitsByHash.insert(hash, quint32(_traits.size()));
        _traits.append(traits);
        if (traits.externalizable) {
            writeU29(0x07);
        } else {
            const qsizetype count = traits.sealedNames.size();
            if (count > qsizetype(U29_MAX >> 4)) {
                fail(QStringLiteral("too many sealed members"));
                return;
            }
            // Two sealed names on a dynamic class give (2 << 4) | 0x08 | 0x03 = 0x2B.
            writeU29((quint32(count) << 4) | (traits.dynamic ? 0x08 : 0) | 0x03);
        }
        writeString(traits.className);
        for (const QString& name : traits.sealedNames)
            writeString(name);
    }
    if (traits.externalizable) {
        writeValue(object.externalValue);
        return;
    }
    // A reader expects one value per sealed name, so missing ones are filled with a default
    // AmfValue to keep what follows aligned.
    for (qsizetype i = 0; i < traits.sealedNames.size(); ++i)
        writeValue(i < object.sealedValues.size() ? object.sealedValues[i] : AmfValue());
    if (traits.dynamic)
        writeMembers(object.dynamicMembers);
    else if (!object.dynamicMembers.isEmpty())
        fail(QStringLiteral("dynamic members on an object whose traits are not dynamic"));
}

void Amf3Writer::writeValue(const AmfValue& value)
{
    // Undefined stands in for the value, so the parent still has one value in each place. The top
    // value has depth 0.
    if (_depth > MAX_DEPTH) {
        fail(QStringLiteral("values nested deeper than %1").arg(MAX_DEPTH));
        appendMarker(_out, Amf3Marker::Undefined);
        return;
    }
    using Type = AmfValue::Type;
    switch (value.type()) {
    case Type::Undefined:
        appendMarker(_out, Amf3Marker::Undefined);
        return;
    case Type::Null:
        appendMarker(_out, Amf3Marker::Null);
        return;
    case Type::Bool:
        appendMarker(_out, value.asBool() ? Amf3Marker::True : Amf3Marker::False);
        return;
    case Type::Integer: {
        const qint64 v = value.asInteger();
        // Integers outside the 29-bit range go out as doubles, which are exact up to 2^53.
        if (v < AmfValue::INT29_MIN || v > AmfValue::INT29_MAX) {
            appendMarker(_out, Amf3Marker::Double);
            writeDouble(double(v));
            return;
        }
        appendMarker(_out, Amf3Marker::Integer);
        // The mask keeps the low 29 bits of the two's complement form, so -1 is sent as
        // 0x1FFFFFFF.
        writeU29(quint32(v) & U29_MAX);
        return;
    }
    case Type::Double:
        appendMarker(_out, Amf3Marker::Double);
        writeDouble(value.asNumber());
        return;
    case Type::String:
        appendMarker(_out, Amf3Marker::String);
        writeString(value.asString());
        return;
    case Type::XmlDocument:
    case Type::Xml:
        appendMarker(_out, value.type() == Type::Xml ? Amf3Marker::Xml : Amf3Marker::XmlDocument);
        writeReference(value);
        writeUtf8Payload(value.asString().toUtf8());
        return;
    case Type::Date:
        appendMarker(_out, Amf3Marker::Date);
        writeReference(value);
        writeU29(1);
        writeDouble(value.asDate().milliseconds);
        return;
    case Type::ByteArray: {
        appendMarker(_out, Amf3Marker::ByteArray);
        writeReference(value);
        const QByteArray bytes = value.asByteArray();
        if (writeCountHeader(bytes.size()))
            _out.append(bytes);
        return;
    }
    default:
        break;
    }

    // Containers: a reference if this instance was written already.
    appendMarker(_out, containerMarker(value.type()));
    // Returning here, before _depth is raised, keeps the count balanced with the decrement at the
    // end. The marker is already out, as a reference needs one too.
    if (writeReference(value))
        return;
    ++_depth;
    switch (value.type()) {
    case Type::Array: {
        const AmfArray& array = value.asArray();
        if (writeCountHeader(array.dense.size())) {
            writeMembers(array.associative);
            for (const AmfValue& v : array.dense)
                writeValue(v);
        }
        break;
    }
    case Type::Object:
        writeObject(value.asObject());
        break;
    case Type::VectorInt: {
        const auto& vector = value.asVectorInt();
        // An empty vector still gets its fixed byte, which the reader expects right after the
        // count.
        if (writeCountHeader(vector.values.size())) {
            _out.append(char(vector.fixed ? 1 : 0));
            for (qint32 v : vector.values)
                appendBigEndian(_out, v);
        }
        break;
    }
    case Type::VectorUInt: {
        const auto& vector = value.asVectorUInt();
        if (writeCountHeader(vector.values.size())) {
            _out.append(char(vector.fixed ? 1 : 0));
            for (quint32 v : vector.values)
                appendBigEndian(_out, v);
        }
        break;
    }
    case Type::VectorDouble: {
        const auto& vector = value.asVectorDouble();
        if (writeCountHeader(vector.values.size())) {
            _out.append(char(vector.fixed ? 1 : 0));
            for (double v : vector.values)
                writeDouble(v);
        }
        break;
    }
    case Type::VectorObject: {
        const AmfObjectVector& vector = value.asVectorObject();
        if (writeCountHeader(vector.values.size())) {
            _out.append(char(vector.fixed ? 1 : 0));
            writeString(vector.typeName);
            for (const AmfValue& v : vector.values)
                writeValue(v);
        }
        break;
    }
    case Type::Dictionary: {
        const AmfDictionary& dictionary = value.asDictionary();
        if (writeCountHeader(dictionary.entries.size())) {
            _out.append(char(dictionary.weakKeys ? 1 : 0));
            // Key and value each carry a marker, and both go through the same tables.
            for (const auto& [key, v] : dictionary.entries) {
                writeValue(key);
                writeValue(v);
            }
        }
        break;
    }
    default:
        break;
    }
    --_depth;
}
