/*
 * Decodes AMF0 values recursively from one cursor, which holds the position, the limits and the
 * error. readValue takes a marker byte and either decodes a simple value itself or passes on to
 * readComplex, which calls back into readValue for its contents. Objects and arrays are also
 * recorded in _objects, in the order they start, for later references to look up. That table lasts
 * as long as the reader, so one reader must serve a whole message and the values must be read in
 * order.
 */
#include "Amf0Reader.h"

#include "Amf0Marker.h"
#include "Amf3Reader.h"

Amf0Reader::Amf0Reader(const QByteArray& data, const AmfLimits& limits) : _in(data, limits) {}

AmfReadResult Amf0Reader::read()
{
    AmfReadResult result;
    // Running out of input is an error here, whereas readAll takes it as the normal end. An error
    // already recorded is left as it is.
    if (!_in.failed() && _in.atEnd())
        _in.truncated(QStringLiteral("an AMF0 value (no bytes left)"));
    // A value that failed midway may be partly filled, so it is replaced by a default one.
    if (!readValue(result.value))
        result.value = {};
    result.error = _in.error();
    return result;
}

AmfReadResult Amf0Reader::readUtf8()
{
    AmfReadResult result;
    QString text;
    if (readShortString(text, QStringLiteral("a name")))
        result.value = AmfValue::string(text);
    result.error = _in.error();
    return result;
}

bool Amf0Reader::readAll(QList<AmfValue>& out)
{
    while (!_in.failed() && !_in.atEnd()) {
        AmfValue value;
        // Values decoded before the bad one stay in the list, so the caller must look at the
        // result before using it.
        if (!readValue(value))
            return false;
        out.append(std::move(value));
    }
    return !_in.failed();
}

bool Amf0Reader::skip(qsizetype size)
{
    QByteArrayView ignored;
    if (_in.failed())
        return false;
    if (_in.remaining() < size)
        return _in.truncated(QStringLiteral("a message header"));
    return _in.readBytes(size, ignored, QStringLiteral("a message header"));
}

bool Amf0Reader::readShortString(QString& out, const QString& what)
{
    quint16 size = 0;
    // The length counts UTF-8 bytes, not characters, and can be at most 65535.
    return _in.readU16(size) && _in.readUtf8(size, out, what);
}

bool Amf0Reader::readLongString(QString& out, const QString& what)
{
    quint32 size = 0;
    return _in.readU32(size) && _in.readUtf8(size, out, what);
}

// Reads name and value pairs until the end sequence. For example 00 01 61 05 00 00 09 is one
// member named "a" holding null, then the end. Members keep their wire order, and a repeated name
// is appended again rather than merged.
bool Amf0Reader::readMembers(QList<AmfMember>& out)
{
    for (;;) {
        QString name;
        if (!readShortString(name, QStringLiteral("a member name")))
            return false;
        if (name.isEmpty()) {
            // An empty name is only the start of the end sequence 00 00 09.
            quint8 marker = 0;
            if (!_in.readU8(marker))
                return false;
            if (marker != quint8(Amf0Marker::ObjectEnd))
                return _in.malformed(QStringLiteral("empty member name without object end"));
            return true;
        }
        AmfValue value;
        if (!readValue(value))
            return false;
        out.append({std::move(name), std::move(value)});
    }
}

bool Amf0Reader::readReference(AmfValue& out)
{
    quint16 index = 0;
    if (!_in.readU16(index))
        return false;
    // Indexes start at 0, so with two recorded values only 0 and 1 are valid.
    if (index >= _objects.size()) {
        return _in.malformed(QStringLiteral("reference %1 out of range (%2 complex values)")
                                 .arg(index)
                                 .arg(_objects.size()));
    }
    const Entry& entry = _objects[index];
    // The entry is incomplete while its own contents are being read, so this reference sits inside
    // the value it points to. Copying it would give an unfinished value.
    if (!entry.complete) {
        return _in.fail(AmfDecodeError::Kind::Unsupported,
                        QStringLiteral("circular reference to value %1").arg(index));
    }
    // The cost stored when the value was first read is put to the cursor, which can refuse the
    // reference. A few bytes could otherwise stand for a large value many times over.
    if (!_in.reach(entry.cost))
        return false;
    out = entry.value;
    return true;
}

// Reads an object or array whose marker readValue has already consumed.
bool Amf0Reader::readComplex(quint8 marker, AmfValue& out)
{
    const AmfCursor::Mark start = _in.begin();
    if (!_in.spendValue() || !_in.enter())
        return false;
    const qsizetype index = _objects.size();
    // The slot is taken before the contents are read, because references count values by where
    // they start. An object holding an array gets index 0 and the array 1, though the array is
    // finished first.
    _objects.append(Entry{});
    switch (static_cast<Amf0Marker>(marker)) {
    case Amf0Marker::Object:
    case Amf0Marker::TypedObject: {
        AmfObject object;
        // Only a typed object has a class name, and it comes before the members.
        if (marker == quint8(Amf0Marker::TypedObject) &&
            !readShortString(object.traits.className, QStringLiteral("a class name")))
            return false;
        if (!readMembers(object.dynamicMembers))
            return false;
        out = AmfValue::object(std::move(object));
        break;
    }
    case Amf0Marker::EcmaArray: {
        // The count is only a hint; the end marker is what ends the array.
        quint32 hint = 0;
        AmfArray array;
        // All members go to the associative part, even those with names such as "0".
        if (!_in.readU32(hint) || !readMembers(array.associative))
            return false;
        out = AmfValue::array(std::move(array));
        break;
    }
    default: { // strict array
        quint32 count = 0;
        if (!_in.readU32(count))
            return false;
        // Each value takes at least its marker byte, so a count above the bytes left cannot be
        // met. A count of 1000000 with 10 bytes left fails here, before anything is read or
        // stored.
        if (count > quint64(_in.remaining()))
            return _in.truncated(QStringLiteral("a strict array of %1 values").arg(count));
        AmfArray array;
        for (quint32 i = 0; i < count; ++i) {
            AmfValue value;
            if (!readValue(value))
                return false;
            array.dense.append(std::move(value));
        }
        out = AmfValue::array(std::move(array));
        break;
    }
    }
    _in.leave();
    // Addressed by index because nested values may have grown the list and moved its entries,
    // which would leave a held reference dangling. From here on the value can be referred to.
    _objects[index] = Entry{out, _in.end(start), true};
    return true;
}

bool Amf0Reader::readValue(AmfValue& out)
{
    quint8 marker = 0;
    if (!_in.readU8(marker))
        return false;
    switch (static_cast<Amf0Marker>(marker)) {
    case Amf0Marker::Number: {
        double value = 0;
        if (!_in.readDouble(value))
            return false;
        out = AmfValue::number(value);
        return _in.spendValue();
    }
    case Amf0Marker::Boolean: {
        quint8 value = 0;
        if (!_in.readU8(value))
            return false;
        // Any byte other than zero counts as true.
        out = AmfValue::boolean(value != 0);
        return _in.spendValue();
    }
    // Only the plain string has a 16-bit length; long strings and XML documents carry a 32-bit
    // one.
    case Amf0Marker::String:
    case Amf0Marker::LongString:
    case Amf0Marker::XmlDocument: {
        QString text;
        const bool ok = marker == quint8(Amf0Marker::String)
                            ? readShortString(text, QStringLiteral("a string"))
                            : readLongString(text, QStringLiteral("a long string"));
        if (!ok)
            return false;
        out = marker == quint8(Amf0Marker::XmlDocument) ? AmfValue::xmlDocument(text)
                                                        : AmfValue::string(text);
        return _in.spendValue();
    }
    case Amf0Marker::Null:
        out = AmfValue::null();
        return _in.spendValue();
    case Amf0Marker::Undefined:
    // Unsupported has no value type of its own and comes out as undefined.
    case Amf0Marker::Unsupported:
        out = AmfValue::undefined();
        return _in.spendValue();
    case Amf0Marker::Reference:
        return readReference(out);
    case Amf0Marker::Date: {
        double ms = 0;
        qint16 timezone = 0;
        if (!_in.readDouble(ms) || !_in.readS16(timezone))
            return false;
        out = AmfValue::date(ms, timezone);
        return _in.spendValue();
    }
    case Amf0Marker::Object:
    case Amf0Marker::TypedObject:
    case Amf0Marker::EcmaArray:
    case Amf0Marker::StrictArray:
        return readComplex(marker, out);
    case Amf0Marker::SwitchToAmf3: {
        // A new AMF3 reader is made for each switch, so no AMF3 table carries over from an earlier
        // value. What it decodes gets no entry in _objects, and AMF0 reference indexes do not
        // count it.
        Amf3Reader amf3(_in);
        AmfReadResult result = amf3.read();
        out = result.value;
        return result.ok();
    }
    // readMembers consumes the end marker that closes an object, so one met here stands where a
    // value should be, for instance inside a strict array.
    case Amf0Marker::ObjectEnd:
        return _in.malformed(QStringLiteral("object end outside an object"));
    case Amf0Marker::MovieClip:
    case Amf0Marker::RecordSet:
        return _in.malformed(
            QStringLiteral("reserved AMF0 marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
    }
    // Reached for bytes that the enum does not name, such as 0x12.
    return _in.malformed(
        QStringLiteral("unknown AMF0 marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
}
