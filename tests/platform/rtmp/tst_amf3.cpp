/*
 * Checks the AMF3 writer and reader: literal byte vectors, the size boundaries of integers and
 * length headers, the reference tables, and damaged or oversized input. AMF3 keeps separate tables
 * for strings, objects and traits, and an index is right only if writer and reader add entries in
 * the same order. Much of the code therefore fixes exact bytes, decodes them and encodes the
 * result again, where sharing has to survive. The error tests check the kind of failure as well as
 * the text, since running out of input, breaking a limit and malformed data are told apart.
 */
#include "platform/rtmp/Amf3Reader.h"
#include "platform/rtmp/Amf3Writer.h"

#include "tests/support/AmfBytes.h"

#include <QTest>

namespace {

AmfReadResult decode(const QByteArray& bytes, const AmfLimits& limits = {})
{
    return decodeWhole<Amf3Reader>(bytes, limits);
}

AmfValue members(QList<AmfMember> m)
{
    return AmfValue::anonymousObject(std::move(m));
}

// sealedValues matches sealedNames by position. dynamic is cleared explicitly because default
// traits are dynamic, which would change the header and add an end marker after the members.
AmfObject point(int x, int y)
{
    AmfObject p;
    p.traits.className = "Point";
    p.traits.sealedNames = QStringList{"x", "y"};
    p.traits.dynamic = false;
    p.sealedValues = {AmfValue::integer(x), AmfValue::integer(y)};
    return p;
}

// A shared-object change list as the channel objects carry them, every AMF3 kind once.
AmfValue composite()
{
    AmfObject typed = point(3, -4);
    // The "label" member needs dynamic traits. They now differ from those of the plain point in
    // the object vector below, although class and sealed names match, so the two must not share a
    // traits entry.
    typed.traits.dynamic = true;
    typed.dynamicMembers = {{"label", AmfValue::string("é")}};
    // Copies of this value keep its identity, so the second use in the list is written as an
    // object reference.
    const AmfValue shared = members({{"code", AmfValue::string("change")}});
    AmfDictionary dictionary;
    dictionary.entries = {{AmfValue::string("k"), AmfValue::integer(1)}};
    AmfArray mixed;
    mixed.dense = {AmfValue::number(0.5), AmfValue::null(), AmfValue::undefined()};
    // "code" has already appeared as a member name. Names and string values share one table, so
    // this value becomes a string reference.
    mixed.associative = {{"name", AmfValue::string("code")}};
    return AmfValue::denseArray({
        AmfValue::object(typed),
        shared,
        shared,
        AmfValue::array(mixed),
        AmfValue::date(1000),
        AmfValue::byteArray(hex("00ff")),
        AmfValue::xml("<a/>"),
        AmfValue::xmlDocument("<b/>"),
        AmfValue::vectorInt({1, -1}, true),
        AmfValue::vectorUInt({7}),
        AmfValue::vectorDouble({2.5}),
        AmfValue::vectorObject({"Point", {AmfValue::object(point(1, 2))}, false}),
        AmfValue::dictionary(dictionary),
        AmfValue::integer(-268435456),
        AmfValue::boolean(true),
    });
}

} // namespace

class TestAmf3 : public QObject
{
    Q_OBJECT

private slots:
    void publishedVectors_data();
    void publishedVectors();
    void integerForms_data();
    void integerForms();
    void lengthForms_data();
    void lengthForms();
    void sameInstanceIsOneReference();
    void objectTableCountsEveryComplexKind();
    void emptyStringIsNeverReferenced();
    void tablesStartFreshForEachValue();
    void sealedAndDynamicTraits();
    void externalizableTraits();
    void compositeRoundTrip();
    void cutAtEveryByte();
    void hostileInput_data();
    void hostileInput();
    void limitsAreConfigurable();
};

void TestAmf3::publishedVectors_data()
{
    QTest::addColumn<AmfValue>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<AmfValue>("decoded");

    // For values that come back unchanged. Rows whose decoded form differs from the input spell
    // out all three columns.
    const auto row = [](const char* name, const AmfValue& v, const char* bytes) {
        QTest::newRow(name) << v << hex(bytes) << v;
    };
    row("1 int 0", AmfValue::integer(0), "04 00");
    row("2 int 127", AmfValue::integer(127), "04 7F");
    // Integers up to three bytes long hold seven bits per byte, with the high bit set while more
    // follow: 128 is 1 << 7, giving 81 00.
    row("3 int 128", AmfValue::integer(128), "04 81 00");
    row("4 int 16383", AmfValue::integer(16383), "04 FF 7F");
    row("5 int 16384", AmfValue::integer(16384), "04 81 80 00");
    row("6 int 2^21-1", AmfValue::integer(2097151), "04 FF FF 7F");
    // The four-byte form takes 7 + 7 + 7 + 8 bits, the last byte being used whole. 2^21 therefore
    // splits into 0, 64, 0 and 0, written 80 C0 80 00.
    row("7 int 2^21", AmfValue::integer(2097152), "04 80 C0 80 00");
    row("8 int 2^28-1", AmfValue::integer(268435455), "04 BF FF FF FF");
    // Integers have 29 bits including the sign. One step beyond the range the writer falls back to
    // a double, and the reader cannot tell that it began as an integer.
    QTest::newRow("9 2^28 as double")
        << AmfValue::integer(268435456) << hex("05 41 B0 00 00 00 00 00 00")
        << AmfValue::number(268435456.0);
    // Negative values are 29-bit two's complement, so they always need the four-byte form.
    row("10 int -1", AmfValue::integer(-1), "04 FF FF FF FF");
    row("11 int -2^28", AmfValue::integer(-268435456), "04 C0 80 80 00");
    QTest::newRow("12 -2^28-1 as double")
        << AmfValue::integer(-268435457) << hex("05 C1 B0 00 00 01 00 00 00")
        << AmfValue::number(-268435457.0);
    row("13 empty string", AmfValue::string(""), "06 01");
    // The header is length << 1 | 1; five bytes give 0B. A clear low bit would mean a table
    // reference.
    row("14 hello", AmfValue::string("hello"), "06 0B 68 65 6C 6C 6F");
    // The length counts UTF-8 bytes, not characters: one letter, two bytes, header 05.
    row("15 e-acute", AmfValue::string("é"), "06 05 C3 A9");
    row("16 string reference",
        AmfValue::denseArray({AmfValue::string("hi"), AmfValue::string("hi")}),
        "09 05 01 06 05 68 69 06 00");
    row("17 anonymous dynamic", members({{"a", AmfValue::integer(1)}}), "0A 0B 01 03 61 04 01 01");
    // The names enter the string table too: "a" is 0, "x" is 1 and "b" is 2. The second "x" is
    // therefore reference 1, written 1 << 1 = 02.
    row("18 shared member names",
        members({{"a", AmfValue::string("x")}, {"b", AmfValue::string("x")}}),
        "0A 0B 01 03 61 06 03 78 03 62 06 02 01");
    // 0A 01 is an inline object whose traits are reference 0. Dynamic names are not part of the
    // traits, so "a" is written again, as string reference 00.
    row("19 traits reference",
        AmfValue::denseArray(
            {members({{"a", AmfValue::integer(1)}}), members({{"a", AmfValue::integer(2)}})}),
        "09 05 01 0A 0B 01 03 61 04 01 01 0A 01 00 04 02 01");
    // The same handle used twice gives a reference, unlike the two separately built objects of row
    // 19. The array itself is object 0, so o is object 1 and its reference 02.
    const AmfValue o = members({{"x", AmfValue::integer(1)}});
    row("20 same instance", AmfValue::denseArray({o, o}), "09 05 01 0A 0B 01 03 78 04 01 01 0A 02");
    // The associative part comes first on the wire, closed by an empty name (01), and the dense
    // values follow. The header 03 counts the dense part only.
    row("21 dense and associative",
        AmfValue::array({{AmfValue::string("v")}, {{"k", AmfValue::string("w")}}}),
        "09 03 03 6B 06 03 77 01 06 03 76");
    row("22 date", AmfValue::date(1000), "08 01 40 8F 40 00 00 00 00 00");
    row("23 byte array", AmfValue::byteArray(hex("010203")), "0C 07 01 02 03");
    // The 00 after the count is the fixed-length flag. Elements are plain four-byte values without
    // markers.
    row("24 vector uint", AmfValue::vectorUInt({1}), "0E 03 00 00 00 00 01");
    row("25 vector double", AmfValue::vectorDouble({1.5}), "0F 03 00 3F F8 00 00 00 00 00 00");
    row("26 undefined", AmfValue::undefined(), "00");
    row("26 null", AmfValue::null(), "01");
    row("26 false", AmfValue::boolean(false), "02");
    row("26 true", AmfValue::boolean(true), "03");
    row("27 vector int", AmfValue::vectorInt({1, -1}), "0D 05 00 00 00 00 01 FF FF FF FF");
    AmfDictionary dictionary;
    dictionary.entries = {{AmfValue::string("k"), AmfValue::integer(1)}};
    row("28 dictionary", AmfValue::dictionary(dictionary), "11 03 00 06 03 6B 04 01");
}

void TestAmf3::publishedVectors()
{
    QFETCH(AmfValue, value);
    QFETCH(QByteArray, bytes);
    QFETCH(AmfValue, decoded);

    QByteArray out;
    // A writer is used here instead of encode() so that its error text can be shown when a row
    // fails.
    Amf3Writer writer(out);
    writer.write(value);
    QVERIFY2(writer.ok(), qPrintable(writer.error()));
    QCOMPARE(out.toHex(' '), bytes.toHex(' '));

    const AmfReadResult result = decode(bytes);
    QVERIFY2(result.ok(), qPrintable(result.error.toString()));
    QCOMPARE(result.value, decoded);
}

void TestAmf3::integerForms_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("size"); // bytes after the marker; 8 = written as a double

    QTest::newRow("0") << qint64(0) << 1;
    QTest::newRow("0x7F") << qint64(0x7F) << 1;
    QTest::newRow("0x80") << qint64(0x80) << 2;
    QTest::newRow("0x3FFF") << qint64(0x3FFF) << 2;
    QTest::newRow("0x4000") << qint64(0x4000) << 3;
    QTest::newRow("0x1FFFFF") << qint64(0x1FFFFF) << 3;
    QTest::newRow("0x200000") << qint64(0x200000) << 4;
    // Adding or subtracting one from these bounds, as two rows below do, must flip the encoding
    // from four bytes to a double.
    QTest::newRow("int29 max") << AmfValue::INT29_MAX << 4;
    QTest::newRow("int29 min") << AmfValue::INT29_MIN << 4;
    QTest::newRow("-1") << qint64(-1) << 4;
    QTest::newRow("int29 max + 1") << AmfValue::INT29_MAX + 1 << 8;
    QTest::newRow("int29 min - 1") << AmfValue::INT29_MIN - 1 << 8;
    QTest::newRow("2^40") << (qint64(1) << 40) << 8;
}

void TestAmf3::integerForms()
{
    QFETCH(qint64, value);
    QFETCH(int, size);

    const QByteArray bytes = Amf3Writer::encode(AmfValue::integer(value));
    QCOMPARE(bytes.size(), 1 + size);
    QCOMPARE(quint8(bytes[0]), size == 8 ? 0x05 : 0x04);
    const AmfReadResult result = decode(bytes);
    QVERIFY2(result.ok(), qPrintable(result.error.toString()));
    // A double holds every tested value exactly, the largest being 2^40, so exact comparison is
    // fine for both encodings.
    QCOMPARE(result.value.asNumber(), double(value));
    QCOMPARE(result.value.type(), size == 8 ? AmfValue::Type::Double : AmfValue::Type::Integer);
}

void TestAmf3::lengthForms_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("headerSize");

    // A length header holds length << 1 | 1, so its forms change at half the integer bounds.
    QTest::newRow("0") << 0 << 1;
    // 63 << 1 | 1 is 127, the last one-byte value; 64 gives 129 and needs two bytes.
    QTest::newRow("63") << 63 << 1;
    QTest::newRow("64") << 64 << 2;
    QTest::newRow("8191") << 8191 << 2;
    QTest::newRow("8192") << 8192 << 3;
    QTest::newRow("1048575") << 1048575 << 3;
    QTest::newRow("1048576") << 1048576 << 4;
}

void TestAmf3::lengthForms()
{
    QFETCH(int, length);
    QFETCH(int, headerSize);

    QByteArray payload(length, 'z');
    // A payload of equal bytes would still compare equal if it were read from a shifted position.
    // Changing every seventh byte makes such a shift visible.
    for (int i = 0; i < length; i += 7)
        payload[i] = char(i);
    const AmfValue value = AmfValue::byteArray(payload);
    const QByteArray bytes = Amf3Writer::encode(value);
    QCOMPARE(bytes.size(), 1 + headerSize + length);
    // The header is compared on its own, since the right total size does not prove that it holds
    // the right length.
    QCOMPARE(bytes.mid(1, headerSize), QByteArray(AmfBytes().u29(quint32(length) << 1 | 1)));
    QCOMPARE(decode(bytes).value, value);

    // Strings use the same header but another code path. ASCII letters keep the byte length equal
    // to the character count, so the same boundaries are hit.
    const AmfValue text = AmfValue::string(QString(length, u'q'));
    QCOMPARE(decode(Amf3Writer::encode(text)).value, text);
}

void TestAmf3::sameInstanceIsOneReference()
{
    const AmfReadResult result = decode(hex("09 05 01 0A 0B 01 03 78 04 01 01 0A 02"));
    QVERIFY(result.ok());
    const AmfArray& array = result.value.asArray();
    QCOMPARE(array.dense.size(), 2);
    // The reference is the same instance, so writing it again gives the reference again.
    QCOMPARE(array.dense[1].identity(), array.dense[0].identity());
    // If the reader returned an equal copy instead, the writer would write the object out in full
    // and these bytes would differ.
    QCOMPARE(Amf3Writer::encode(result.value), hex("09 05 01 0A 0B 01 03 78 04 01 01 0A 02"));
}

void TestAmf3::objectTableCountsEveryComplexKind()
{
    // Dates, byte arrays and XML take object-table entries even though they are written in
    // full, so a later reference must skip their indices: o is entry 5 (after the array).
    const AmfValue o = members({{"x", AmfValue::null()}});
    const AmfValue value =
        AmfValue::denseArray({AmfValue::date(0), AmfValue::byteArray("b"), AmfValue::xml("x"),
                              AmfValue::xmlDocument("d"), o, o});
    const QByteArray bytes = Amf3Writer::encode(value);
    // The first 0A is the object marker, the second the reference 5 << 1. If one of the four kinds
    // before it took no entry, the index would be lower and point to another object in a
    // conforming reader.
    QCOMPARE(bytes.right(2), hex("0A 0A"));
    const AmfReadResult result = decode(bytes);
    QVERIFY2(result.ok(), qPrintable(result.error.toString()));
    QCOMPARE(result.value, value);
}

void TestAmf3::emptyStringIsNeverReferenced()
{
    const AmfValue value = AmfValue::denseArray(
        {AmfValue::string(""), AmfValue::string(""), AmfValue::string("a"), AmfValue::string("a")});
    // "a" is string 0 although two empty strings come before it, which is why the final reference
    // is 00. The empty string is written in full as 01 each time.
    const QByteArray bytes = hex("09 09 01 06 01 06 01 06 03 61 06 00");
    QCOMPARE(Amf3Writer::encode(value), bytes);
    QCOMPARE(decode(bytes).value, value);
    // A reader that had put "" in the table would read reference 0 as "".
    const AmfReadResult r = decode(hex("09 05 01 06 01 06 00"));
    QCOMPARE(r.error.kind, AmfDecodeError::Kind::Malformed);
    QVERIFY2(r.error.message.contains("string reference 0"), qPrintable(r.error.message));
}

void TestAmf3::tablesStartFreshForEachValue()
{
    QByteArray out;
    Amf3Writer writer(out);
    writer.write(AmfValue::string("a"));
    writer.write(AmfValue::string("a"));
    QCOMPARE(out, hex("06 03 61 06 03 61"));

    // The second value refers to string 0 of a table that was emptied after the first read, so one
    // reader object does not mean one shared table.
    Amf3Reader reader(hex("06 03 61 06 00"));
    QCOMPARE(reader.read().value, AmfValue::string("a"));
    const AmfReadResult second = reader.read();
    QCOMPARE(second.error.kind, AmfDecodeError::Kind::Malformed);
    // The position is measured from the start of the input, not of the second value: marker at 3,
    // reference at 4, and 5 is just past it.
    QCOMPARE(second.error.position, 5);
}

void TestAmf3::sealedAndDynamicTraits()
{
    // Sealed traits, then the same traits by reference for the second instance.
    const AmfValue points =
        AmfValue::denseArray({AmfValue::object(point(1, 2)), AmfValue::object(point(3, 4))});
    // 23 is 2 << 4 | 3: two sealed members, inline traits, not dynamic. All names come before the
    // values, and no 01 follows the values as there is no dynamic part. The second point needs
    // only 0A 01, traits reference 0, and its two integers.
    const QByteArray bytes = AmfBytes()
                                 .raw("09 05 01")
                                 .raw("0A 23")
                                 .text("Point")
                                 .text("x")
                                 .text("y")
                                 .raw("04 01 04 02")
                                 .raw("0A 01 04 03 04 04");
    QCOMPARE(Amf3Writer::encode(points).toHex(' '), bytes.toHex(' '));
    QCOMPARE(decode(bytes).value, points);

    // Sealed members followed by dynamic ones: header count 1, dynamic bit.
    AmfObject both;
    both.traits.sealedNames = QStringList{"s"};
    both.sealedValues = {AmfValue::boolean(true)};
    both.dynamicMembers = {{"d", AmfValue::boolean(false)}};
    // 1B is binary 11011. After the empty class name come the name "s" and its value, then "d"
    // with its value, and 01 closes the dynamic part.
    const QByteArray bothBytes = hex("0A 1B 01 03 73 03 03 64 02 01");
    QCOMPARE(Amf3Writer::encode(AmfValue::object(both)), bothBytes);
    const AmfReadResult decoded = decode(bothBytes);
    QCOMPARE(decoded.value, AmfValue::object(both));
    // Lookup by name has to find sealed members as well, although names and values are stored in
    // separate lists.
    QCOMPARE(decoded.value.value("s"), AmfValue::boolean(true));

    // Different traits are not confused: same names, other class.
    AmfObject other = point(5, 6);
    // A traits lookup that compared member names only would write Pixel as a reference to Point,
    // and it would decode with the wrong class.
    other.traits.className = "Pixel";
    const AmfValue two =
        AmfValue::denseArray({AmfValue::object(point(1, 2)), AmfValue::object(other)});
    QCOMPARE(decode(Amf3Writer::encode(two)).value, two);

    // 05 is binary 101: an inline object whose traits are reference 5 >> 2 = 1, while the table is
    // still empty.
    const AmfReadResult badTraits = decode(hex("0A 05"));
    QCOMPARE(badTraits.error.kind, AmfDecodeError::Kind::Malformed);
    QVERIFY(badTraits.error.message.contains("traits reference 1"));
}

void TestAmf3::externalizableTraits()
{
    // Header 07 marks the class as externalizable, so its body has no member list. For this class
    // the body is one more AMF3 value, here an array holding 5.
    const QByteArray collection =
        AmfBytes().raw("0A 07").text("flex.messaging.io.ArrayCollection").raw("09 03 01 04 05");
    const AmfReadResult known = decode(collection);
    QVERIFY2(known.ok(), qPrintable(known.error.toString()));
    QVERIFY(known.value.asObject().traits.externalizable);
    QCOMPARE(known.value.asObject().externalValue, AmfValue::denseArray({AmfValue::integer(5)}));
    // Conversion drops the wrapper and gives the plain list, while the object keeps class and flag
    // so that it can be written back unchanged.
    QCOMPARE(known.value.toVariant(), QVariant(QVariantList{5}));
    QCOMPARE(Amf3Writer::encode(known.value), collection);

    // The bytes of an unknown class cannot be skipped: an error, never a guess.
    const AmfReadResult unknown = decode(AmfBytes().raw("0A 07").text("com.example.Foo").raw("01"));
    QCOMPARE(unknown.error.kind, AmfDecodeError::Kind::Unsupported);
    QVERIFY(unknown.error.message.contains("com.example.Foo"));
}

void TestAmf3::compositeRoundTrip()
{
    const AmfValue value = composite();
    QByteArray bytes;
    Amf3Writer writer(bytes);
    writer.write(value);
    QVERIFY(writer.ok());
    const AmfReadResult result = decode(bytes);
    QVERIFY2(result.ok(), qPrintable(result.error.toString()));
    QCOMPARE(result.value, value);
    // The repeated object and strings must come back as references, so this also checks that
    // decoding kept the table order.
    QCOMPARE(Amf3Writer::encode(result.value), bytes);
}

void TestAmf3::cutAtEveryByte()
{
    const QByteArray bytes = Amf3Writer::encode(composite());
    // The input is one value, so no cut can fall on a clean end, as it can between the values of
    // an AMF0 sequence. Every prefix, the empty one included, must be Truncated.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        const AmfReadResult result = decode(bytes.left(cut));
        QVERIFY2(result.error.kind == AmfDecodeError::Kind::Truncated,
                 qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(result.error.toString())));
        QVERIFY(result.error.position <= cut);
        // A failed decode must hand back a default value, never the part read so far.
        QCOMPARE(result.value, AmfValue());
    }
}

void TestAmf3::hostileInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<AmfDecodeError::Kind>("kind");
    QTest::addColumn<QString>("message");

    const auto k = [](AmfDecodeError::Kind kind) { return kind; };
    using Kind = AmfDecodeError::Kind;

    QTest::newRow("depth bomb") << QByteArray(AmfBytes().repeat(hex("09 03 01"), 100000))
                                << k(Kind::Limit) << "nested deeper than 64";
    // FF FF FF FF is the largest 29-bit number; without its flag bit it leaves a count of
    // 268435455. One byte remains, so the array can't be complete.
    QTest::newRow("array count beyond input")
        << hex("09 FF FF FF FF 01") << k(Kind::Truncated) << "array of 268435455";
    // The low bits of F3 mark an inline, non-dynamic object. Shifting the header right by four
    // leaves 33554431 sealed names, with one byte left.
    QTest::newRow("sealed count beyond input")
        << hex("0A FF FF FF F3 01") << k(Kind::Truncated) << "sealed member names";
    QTest::newRow("string length over limit")
        << hex("06 FF FF FF FF") << k(Kind::Limit) << "string of 268435455 bytes";
    // The same count as in the array row, but for a vector the limit is expected to answer first,
    // so the kind is Limit.
    QTest::newRow("vector count over limit")
        << hex("0D FF FF FF FF 00") << k(Kind::Limit) << "vector";
    QTest::newRow("dictionary count beyond input")
        << hex("11 FF FF FF FF 00 01") << k(Kind::Truncated) << "dictionary";
    QTest::newRow("object reference out of range")
        << hex("09 03 01 0A 04") << k(Kind::Malformed) << "object reference 2 out of range";
    // The array takes entry 0 before its elements are read, so a reference from inside it finds an
    // unfinished object. That has its own error, unlike an index that was never assigned.
    QTest::newRow("circular reference")
        << hex("09 03 01 09 00") << k(Kind::Unsupported) << "circular reference to object 0";
    QTest::newRow("unknown marker")
        << hex("12") << k(Kind::Malformed) << "unknown AMF3 marker 0x12";
    QTest::newRow("no bytes") << QByteArray() << k(Kind::Truncated) << "no bytes left";

    // Each array holds two references to the one before: few bytes, 2^n values reached.
    AmfBytes doubling;
    doubling.raw("09").u29(41 << 1 | 1).raw("01").raw("09 05 01 01 01");
    // The outer array is object 0 and the array of two nulls object 1, so step i adds object i +
    // 1. The index is shifted left with a clear low bit, which makes it a reference rather than a
    // new array.
    for (quint32 i = 1; i <= 40; ++i)
        doubling.raw("09 05 01").raw("09").u29(i << 1).raw("09").u29(i << 1);
    QTest::newRow("references reaching 2^40 values")
        << QByteArray(doubling) << k(Kind::Limit) << "references reach more than 100000 values";
    // The same through a long string: each level doubles the bytes reached.
    AmfBytes wide;
    wide.raw("09").u29(60 << 1 | 1).raw("01").raw("09 05 01 06").text(QByteArray(60000, 's'));
    wide.raw("06 00");
    // Object 1 reaches the text twice, 120000 bytes, and each step doubles that. Object 10 already
    // reaches about 61 million bytes through only 2047 values, so the byte limit has to trip
    // before the limit on values.
    for (quint32 i = 1; i < 60; ++i)
        wide.raw("09 05 01").raw("09").u29(i << 1).raw("09").u29(i << 1);
    QTest::newRow("references reaching too many bytes")
        << QByteArray(wide) << k(Kind::Limit) << "bytes of text and data";
}

void TestAmf3::hostileInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(AmfDecodeError::Kind, kind);
    QFETCH(QString, message);

    const AmfReadResult result = decode(bytes);
    QCOMPARE(result.error.kind, kind);
    QVERIFY2(result.error.message.contains(message), qPrintable(result.error.toString()));
    QVERIFY(result.error.toString().startsWith("AMF decode error at byte "));
}

void TestAmf3::limitsAreConfigurable()
{
    AmfLimits limits;
    limits.maxDepth = 2;
    // The depth limit is inclusive: an array in an array passes at 2, and a third level fails.
    QVERIFY(decode(hex("09 03 01 09 01 01"), limits).ok());
    QCOMPARE(decode(hex("09 03 01 09 03 01 09 01 01"), limits).error.kind,
             AmfDecodeError::Kind::Limit);

    // Limits are reset before each group so that only the one under test can cause the failure.
    limits = {};
    limits.maxMessageBytes = 4;
    // The message is five bytes long with marker and header, and the limit covers them all, not
    // just the three letters. A limit of exactly 5 passes.
    QCOMPARE(decode(hex("06 07 61 62 63"), limits).error.kind, AmfDecodeError::Kind::Limit);
    limits.maxMessageBytes = 5;
    QVERIFY(decode(hex("06 07 61 62 63"), limits).ok());

    limits = {};
    limits.maxValues = 3;
    // The array counts as a value itself: with two nulls it makes 3, and with three nulls 4.
    QVERIFY(decode(hex("09 05 01 01 01"), limits).ok());
    QCOMPARE(decode(hex("09 07 01 01 01 01"), limits).error.kind, AmfDecodeError::Kind::Limit);

    limits = {};
    limits.maxStringBytes = 2;
    // The string limit covers byte arrays too; this one holds three bytes.
    QCOMPARE(decode(hex("0C 07 01 02 03"), limits).error.kind, AmfDecodeError::Kind::Limit);
}

QTEST_GUILESS_MAIN(TestAmf3)
#include "tst_amf3.moc"
