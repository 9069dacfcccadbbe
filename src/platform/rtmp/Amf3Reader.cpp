/*
 * Turns AMF3 bytes into AmfValue trees by recursive descent over an AmfCursor. read() empties the
 * string, object and traits tables and calls readValue, which decodes scalars itself and passes
 * other markers through readComplex to readBody and the container readers; those call readValue
 * again for their parts. References are indices into the tables, so entries must be appended in
 * the order the writer numbered them. A step that fails returns false, its callers stop too, and
 * read() takes the error from the cursor.
 */
#include "Amf3Reader.h"

#include "Amf3Marker.h"

#include <QtEndian>

#include <cstring>

namespace {

QString hex(quint8 byte)
{
    return QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

} // namespace

Amf3Reader::Amf3Reader(const QByteArray& data, const AmfLimits& limits)
    : _own(std::make_unique<AmfCursor>(data, limits)), _in(_own.get())
{
}

// The cursor is borrowed: it must outlive this reader, and reading here moves its owner's position
// too.
Amf3Reader::Amf3Reader(AmfCursor& input) : _in(&input) {}

Amf3Reader::~Amf3Reader() = default;

bool Amf3Reader::isKnownExternalizable(const QString& className)
{
    return className == QLatin1String("flex.messaging.io.ArrayCollection") ||
           className == QLatin1String("flex.messaging.io.ObjectProxy");
}

AmfReadResult Amf3Reader::read()
{
    _strings.clear();
    _objects.clear();
    _traits.clear();
    AmfReadResult result;
    if (!_in->failed() && _in->atEnd())
        _in->truncated(QStringLiteral("an AMF3 value (no bytes left)"));
    // A scalar is stored before spendValue can refuse it, so a failed read may leave a value
    // behind; the reset keeps it from the caller.
    if (!readValue(result.value))
        result.value = {};
    result.error = _in->error();
    return result;
}

// High bits come first. Three bytes give 7 bits each, their top bit saying that more follow; a
// fourth gives all 8, for 29 in total. 0x82 0x2C gives (2 << 7) | 0x2C = 300.
bool Amf3Reader::readU29(quint32& out)
{
    quint32 value = 0;
    for (int i = 0; i < 3; ++i) {
        quint8 byte = 0;
        if (!_in->readU8(byte))
            return false;
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) {
            out = value;
            return true;
        }
    }
    quint8 last = 0;
    if (!_in->readU8(last))
        return false;
    out = (value << 8) | last;
    return true;
}

// bytesEach must be the smallest encoding of one element, or valid input is refused. With 10 bytes
// left and bytesEach 2, a count of 5 passes and 6 fails. Dividing instead of multiplying the count
// avoids overflow.
bool Amf3Reader::checkCount(quint64 count, qsizetype bytesEach, const QString& what)
{
    // Every element takes at least bytesEach bytes, so a count the input cannot hold is
    // refused before anything is read or allocated.
    if (count > quint64(_in->remaining()) / quint64(bytesEach))
        return _in->truncated(QStringLiteral("%1 of %2 elements").arg(what).arg(count));
    return true;
}

// With the low header bit set, the rest is a byte length and the text follows; clear, it is a
// table index. Header 7 means three bytes of text, header 4 means entry 2.
bool Amf3Reader::readString(QString& out)
{
    quint32 header = 0;
    if (!readU29(header))
        return false;
    const quint32 index = header >> 1;
    if (!(header & 1)) {
        if (index >= quint32(_strings.size())) {
            return _in->malformed(QStringLiteral("string reference %1 out of range (%2 strings)")
                                      .arg(index)
                                      .arg(_strings.size()));
        }
        // A short reference can stand for a long text, so each use is charged the stored UTF-8
        // length first.
        const StringEntry& entry = _strings[index];
        if (!_in->spendBytes(entry.bytes))
            return false;
        out = entry.text;
        return true;
    }
    if (!_in->readUtf8(index, out, QStringLiteral("a string")))
        return false;
    // The empty string is never a table entry.
    if (index > 0)
        _strings.append({out, qsizetype(index)});
    return true;
}

bool Amf3Reader::readReference(quint32 index, AmfValue& out)
{
    if (index >= quint32(_objects.size())) {
        return _in->malformed(QStringLiteral("object reference %1 out of range (%2 objects)")
                                  .arg(index)
                                  .arg(_objects.size()));
    }
    // An incomplete entry is a container still being read further up the call stack, so this
    // reference points back to an enclosing value.
    const Entry& entry = _objects[index];
    if (!entry.complete) {
        return _in->fail(AmfDecodeError::Kind::Unsupported,
                         QStringLiteral("circular reference to object %1").arg(index));
    }
    // The cursor gets the cost of the first read again for each reference and can refuse it, since
    // a few bytes here may stand for a large subtree.
    if (!_in->reach(entry.cost))
        return false;
    out = entry.value;
    return true;
}

bool Amf3Reader::readValue(AmfValue& out)
{
    quint8 marker = 0;
    if (!_in->readU8(marker))
        return false;
    switch (static_cast<Amf3Marker>(marker)) {
    case Amf3Marker::Undefined:
        out = AmfValue::undefined();
        return _in->spendValue();
    case Amf3Marker::Null:
        out = AmfValue::null();
        return _in->spendValue();
    case Amf3Marker::False:
    case Amf3Marker::True:
        out = AmfValue::boolean(marker == quint8(Amf3Marker::True));
        return _in->spendValue();
    case Amf3Marker::Integer: {
        quint32 raw = 0;
        if (!readU29(raw))
            return false;
        // The 29 bits are two's complement with bit 28 as the sign: 0x1FFFFFFF becomes 0x1FFFFFFF
        // - 0x20000000 = -1.
        qint64 value = raw;
        if (raw & 0x10000000)
            value -= 0x20000000;
        out = AmfValue::integer(value);
        return _in->spendValue();
    }
    case Amf3Marker::Double: {
        double value = 0;
        if (!_in->readDouble(value))
            return false;
        out = AmfValue::number(value);
        return _in->spendValue();
    }
    case Amf3Marker::String: {
        QString text;
        if (!readString(text))
            return false;
        out = AmfValue::string(text);
        return _in->spendValue();
    }
    case Amf3Marker::XmlDocument:
    case Amf3Marker::Date:
    case Amf3Marker::Array:
    case Amf3Marker::Object:
    case Amf3Marker::Xml:
    case Amf3Marker::ByteArray:
    case Amf3Marker::VectorInt:
    case Amf3Marker::VectorUInt:
    case Amf3Marker::VectorDouble:
    case Amf3Marker::VectorObject:
    case Amf3Marker::Dictionary:
        return readComplex(marker, out);
    }
    return _in->malformed(QStringLiteral("unknown AMF3 marker %1").arg(hex(marker)));
}

// A clear low header bit makes the rest an index into _objects. Otherwise a body follows and the
// value takes the next index, dates, XML and byte arrays included.
bool Amf3Reader::readComplex(quint8 marker, AmfValue& out)
{
    quint32 header = 0;
    if (!readU29(header))
        return false;
    if (!(header & 1))
        return readReference(header >> 1, out);

    // The entry exists before the contents are read, so indices match the writer's.
    const AmfCursor::Mark start = _in->begin();
    if (!_in->spendValue())
        return false;
    // Nested values append to _objects and may move its storage, so the slot is kept as an index.
    // In an array holding one date, the array is 0 and the date 1.
    const qsizetype index = _objects.size();
    _objects.append(Entry{});
    if (!readBody(marker, header, out))
        return false;
    // Until this line the entry counts as incomplete, which is how references from inside the body
    // are recognised as circular.
    _objects[index] = Entry{out, _in->end(start), true};
    return true;
}

bool Amf3Reader::readBody(quint8 marker, quint32 header, AmfValue& out)
{
    const quint32 count = header >> 1;
    switch (static_cast<Amf3Marker>(marker)) {
    case Amf3Marker::XmlDocument:
    case Amf3Marker::Xml: {
        QString text;
        if (!_in->readUtf8(count, text, QStringLiteral("XML text")))
            return false;
        out = marker == quint8(Amf3Marker::Xml) ? AmfValue::xml(text) : AmfValue::xmlDocument(text);
        return true;
    }
    case Amf3Marker::Date: {
        double ms = 0;
        if (!_in->readDouble(ms))
            return false;
        out = AmfValue::date(ms);
        return true;
    }
    case Amf3Marker::ByteArray: {
        QByteArrayView bytes;
        if (!_in->readBytes(count, bytes, QStringLiteral("a byte array")))
            return false;
        out = AmfValue::byteArray(bytes.toByteArray());
        return true;
    }
    case Amf3Marker::VectorInt:
    case Amf3Marker::VectorUInt:
    case Amf3Marker::VectorDouble: {
        quint8 fixed = 0;
        if (!_in->readU8(fixed))
            return false;
        const qsizetype width = marker == quint8(Amf3Marker::VectorDouble) ? 8 : 4;
        QByteArrayView raw;
        // count has at most 28 bits, so even 8 bytes each makes 2147483640, within a signed 32-bit
        // size. The lists below are allocated only once these bytes are known to be present.
        if (!_in->readBytes(qsizetype(count) * width, raw, QStringLiteral("a vector")))
            return false;
        const char* p = raw.data();
        if (marker == quint8(Amf3Marker::VectorDouble)) {
            QList<double> values(count);
            for (quint32 i = 0; i < count; ++i) {
                const quint64 bits = qFromBigEndian<quint64>(p + 8 * qsizetype(i));
                std::memcpy(&values[i], &bits, sizeof(double));
            }
            out = AmfValue::vectorDouble(std::move(values), fixed != 0);
        } else if (marker == quint8(Amf3Marker::VectorInt)) {
            QList<qint32> values(count);
            for (quint32 i = 0; i < count; ++i)
                values[i] = qFromBigEndian<qint32>(p + 4 * qsizetype(i));
            out = AmfValue::vectorInt(std::move(values), fixed != 0);
        } else {
            QList<quint32> values(count);
            for (quint32 i = 0; i < count; ++i)
                values[i] = qFromBigEndian<quint32>(p + 4 * qsizetype(i));
            out = AmfValue::vectorUInt(std::move(values), fixed != 0);
        }
        return true;
    }
    case Amf3Marker::Array:
        return readArray(header, out);
    case Amf3Marker::Object:
        return readObject(header, out);
    case Amf3Marker::VectorObject:
        return readVectorObject(header, out);
    case Amf3Marker::Dictionary:
        return readDictionary(header, out);
    default:
        return _in->malformed(QStringLiteral("unknown AMF3 marker %1").arg(hex(marker)));
    }
}

// Pairs run until an empty name. Repeated names stay separate members in input order. Each pair
// takes at least two bytes, so the loop cannot outlast the input.
bool Amf3Reader::readMembers(QList<AmfMember>& out)
{
    for (;;) {
        QString name;
        if (!readString(name))
            return false;
        if (name.isEmpty())
            return true;
        AmfValue value;
        if (!readValue(value))
            return false;
        out.append({std::move(name), std::move(value)});
    }
}

bool Amf3Reader::readArray(quint32 header, AmfValue& out)
{
    const quint32 count = header >> 1;
    if (!_in->enter())
        return false;
    AmfArray array;
    if (!readMembers(array.associative))
        return false;
    // The dense values follow the associative members, so their count is checked only here,
    // against the bytes left for them. The smallest value is a lone marker byte, hence 1.
    if (!checkCount(count, 1, QStringLiteral("an array")))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        AmfValue value;
        if (!readValue(value))
            return false;
        array.dense.append(std::move(value));
    }
    _in->leave();
    out = AmfValue::array(std::move(array));
    return true;
}

// From the lowest bit, header holds inline object, inline traits, externalizable and dynamic
// flags, then the sealed count. 0x2B is binary 101011: new dynamic traits with two sealed names.
// With the traits bit clear, the bits above it are an index, so 5 means entry 1.
bool Amf3Reader::readTraits(quint32 header, AmfTraits& out)
{
    if (!(header & 2)) {
        const quint32 index = header >> 2;
        if (index >= quint32(_traits.size())) {
            return _in->malformed(QStringLiteral("traits reference %1 out of range (%2 traits)")
                                      .arg(index)
                                      .arg(_traits.size()));
        }
        out = _traits[index];
        return true;
    }
    AmfTraits traits;
    if (header & 4) {
        traits.externalizable = true;
        traits.dynamic = false;
        if (!readString(traits.className))
            return false;
    } else {
        traits.dynamic = (header & 8) != 0;
        const quint32 sealedCount = header >> 4;
        if (!readString(traits.className))
            return false;
        // Each sealed member needs at least one byte for its name here and one for its value
        // later, hence 2.
        if (!checkCount(sealedCount, 2, QStringLiteral("sealed member names")))
            return false;
        for (quint32 i = 0; i < sealedCount; ++i) {
            QString name;
            if (!readString(name))
                return false;
            traits.sealedNames.append(std::move(name));
        }
    }
    // Stored before the object's values are read, so a nested object of the same class can refer
    // to these traits.
    _traits.append(traits);
    out = std::move(traits);
    return true;
}

bool Amf3Reader::readObject(quint32 header, AmfValue& out)
{
    AmfObject object;
    if (!readTraits(header, object.traits))
        return false;
    if (!_in->enter())
        return false;
    const AmfTraits& traits = object.traits;
    if (traits.externalizable) {
        // Its bytes have no generic form; reading on without knowing the class would be a guess.
        if (!isKnownExternalizable(traits.className)) {
            return _in->fail(
                AmfDecodeError::Kind::Unsupported,
                QStringLiteral("unknown externalizable class \"%1\"").arg(traits.className));
        }
        if (!readValue(object.externalValue))
            return false;
    } else {
        // Traits taken by reference skipped the count check in readTraits, so the names are
        // checked here against the bytes left for their values.
        if (!checkCount(traits.sealedNames.size(), 1, QStringLiteral("sealed values")))
            return false;
        for (qsizetype i = 0; i < traits.sealedNames.size(); ++i) {
            AmfValue value;
            if (!readValue(value))
                return false;
            object.sealedValues.append(std::move(value));
        }
        if (traits.dynamic && !readMembers(object.dynamicMembers))
            return false;
    }
    _in->leave();
    out = AmfValue::object(std::move(object));
    return true;
}

// The type name uses the shared string table; elements carry their own markers and are not
// compared with it.
bool Amf3Reader::readVectorObject(quint32 header, AmfValue& out)
{
    const quint32 count = header >> 1;
    AmfObjectVector vector;
    quint8 fixed = 0;
    if (!_in->readU8(fixed) || !readString(vector.typeName))
        return false;
    vector.fixed = fixed != 0;
    if (!checkCount(count, 1, QStringLiteral("a vector")) || !_in->enter())
        return false;
    for (quint32 i = 0; i < count; ++i) {
        AmfValue value;
        if (!readValue(value))
            return false;
        vector.values.append(std::move(value));
    }
    _in->leave();
    out = AmfValue::vectorObject(std::move(vector));
    return true;
}

bool Amf3Reader::readDictionary(quint32 header, AmfValue& out)
{
    const quint32 count = header >> 1;
    AmfDictionary dictionary;
    quint8 weak = 0;
    if (!_in->readU8(weak))
        return false;
    dictionary.weakKeys = weak != 0;
    if (!checkCount(count, 2, QStringLiteral("a dictionary")) || !_in->enter())
        return false;
    // Keys may be of any AMF3 type. Equal keys are not merged; entries keep input order.
    for (quint32 i = 0; i < count; ++i) {
        AmfValue key;
        AmfValue value;
        if (!readValue(key) || !readValue(value))
            return false;
        dictionary.entries.append({std::move(key), std::move(value)});
    }
    _in->leave();
    out = AmfValue::dictionary(std::move(dictionary));
    return true;
}
