/*
 * Checks the AMF0 writer and reader against literal bytes, against each other and against damaged
 * input. Many tests encode a value, compare the bytes, then decode those bytes and compare the
 * value, so a mistake that writer and reader share still shows up against the literals. Tests
 * about a whole message keep one writer or reader for the sequence, because AMF0 references count
 * across its values. Where marker 0x11 switches a single value to AMF3, separate tests check that
 * the AMF3 tables start fresh while the nesting depth carries on.
 */
#include "platform/rtmp/Amf0Reader.h"
#include "platform/rtmp/Amf0Writer.h"

#include "tests/support/AmfBytes.h"

#include <QTest>

namespace {

// For inputs that hold one value. Tests that read several values build their own Amf0Reader,
// because the read position and the reference table have to survive from one read to the next.
AmfReadResult decode(const QByteArray& bytes, const AmfLimits& limits = {})
{
    return decodeWhole<Amf0Reader>(bytes, limits);
}

AmfValue members(QList<AmfMember> m)
{
    return AmfValue::anonymousObject(std::move(m));
}

// The dense part stays empty, so even members named "0" and "1" are associative here. That is the
// form the reader is expected to return for an ECMA array.
AmfValue ecma(QList<AmfMember> m)
{
    return AmfValue::array({{}, std::move(m)});
}

// A command with every AMF0 kind, one value switched to AMF3.
QList<AmfValue> command()
{
    AmfObject typed;
    typed.traits.className = "Status";
    typed.dynamicMembers = {{"level", AmfValue::string("status")}};
    return {
        AmfValue::string("onStatus"),
        AmfValue::number(0),
        AmfValue::null(),
        members({{"code", AmfValue::string("NetStream.Play.Start")},
                 {"details", ecma({{"a", AmfValue::boolean(true)}})},
                 {"list", AmfValue::denseArray({AmfValue::number(1), AmfValue::undefined()})},
                 {"when", AmfValue::date(5)},
                 {"typed", AmfValue::object(typed)}}),
        AmfValue::xmlDocument("<x/>"),
        AmfValue::byteArray(hex("0102")),
    };
}

// One writer serves the whole list and appends to the same buffer, as for a real message. Encoding
// each value with its own writer would not exercise state that carries over between values.
QByteArray encodeAll(const QList<AmfValue>& values)
{
    QByteArray out;
    Amf0Writer writer(out);
    for (const AmfValue& v : values)
        writer.write(v);
    return out;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table first, and the
// slot of the same name then runs once per row, so the two must agree on column names and types.
class TestAmf0 : public QObject
{
    Q_OBJECT

private slots:
    void publishedVectors_data();
    void publishedVectors();
    void commandSequence();
    void switchToAmf3();
    void amf3TablesStartFreshAtEachSwitch();
    void valuesOnlyAmf3Carries_data();
    void valuesOnlyAmf3Carries();
    void stringForms_data();
    void stringForms();
    void typedObjectDateAndXml();
    void references();
    void ecmaCountIsOnlyAHint();
    void namesWithoutMarker();
    void compositeRoundTrip();
    void cutAtEveryByte();
    void hostileInput_data();
    void hostileInput();
    void depthCarriesAcrossTheSwitch();
};

void TestAmf0::publishedVectors_data()
{
    QTest::addColumn<AmfValue>("value");
    QTest::addColumn<QByteArray>("bytes");

    // A number is marker 00 and an IEEE 754 double, high byte first: 3F F0 followed by six zero
    // bytes is 1.0.
    QTest::newRow("1.0") << AmfValue::number(1) << hex("00 3F F0 00 00 00 00 00 00");
    QTest::newRow("2.0") << AmfValue::number(2) << hex("00 40 00 00 00 00 00 00 00");
    QTest::newRow("-1000.0") << AmfValue::number(-1000) << hex("00 C0 8F 40 00 00 00 00 00");
    QTest::newRow("app") << AmfValue::string("app") << hex("02 00 03 61 70 70");
    // Member names carry a 16-bit length but no marker: 00 03 is the length of "app", and 02 then
    // marks the value as a string. An empty name followed by 09 closes the object.
    QTest::newRow("{app: live}") << members({{"app", AmfValue::string("live")}})
                                 << hex("03 00 03 61 70 70 02 00 04 6C 69 76 65 00 00 09");
    QTest::newRow("null") << AmfValue::null() << hex("05");
    QTest::newRow("true") << AmfValue::boolean(true) << hex("01 01");
    // A strict array has a 32-bit count and no end marker, so here the count alone tells the
    // reader where to stop.
    QTest::newRow("strict array") << AmfValue::denseArray(
                                         {AmfValue::number(1), AmfValue::string("a")})
                                  << hex("0A 00 00 00 02 00 3F F0 00 00 00 00 00 00 02 00 01 61");
    // Unlike the strict array, each element carries its key as a name ("0" is 00 01 30), and the
    // list closes with 00 00 09 like an object.
    QTest::newRow("ECMA array")
        << ecma({{"0", AmfValue::number(1)}, {"1", AmfValue::string("a")}})
        << hex("08 00 00 00 02 00 01 30 00 3F F0 00 00 00 00 00 00 00 01 31 02 00 01 61 00 00 09");
    // The date is a double in milliseconds followed by a two-byte time zone, ten bytes after the
    // marker.
    QTest::newRow("date 0") << AmfValue::date(0) << hex("0B 00 00 00 00 00 00 00 00 00 00");
}

void TestAmf0::publishedVectors()
{
    QFETCH(AmfValue, value);
    QFETCH(QByteArray, bytes);

    // Both sides are turned into spaced hex so that a mismatch prints as readable bytes.
    QCOMPARE(Amf0Writer::encode(value).toHex(' '), bytes.toHex(' '));
    const AmfReadResult result = decode(bytes);
    QVERIFY2(result.ok(), qPrintable(result.error.toString()));
    QCOMPARE(result.value, value);
}

void TestAmf0::commandSequence()
{
    const QList<AmfValue> values{AmfValue::string("createStream"), AmfValue::number(2),
                                 AmfValue::null()};
    const QByteArray bytes =
        hex("02 00 0C 63 72 65 61 74 65 53 74 72 65 61 6D 00 40 00 00 00 00 00 00 00 05");
    QCOMPARE(encodeAll(values), bytes);

    Amf0Reader reader(bytes);
    QList<AmfValue> read;
    QVERIFY(reader.readAll(read));
    QCOMPARE(read, values);

    // The AMF3 command form: one leading byte, then the same values.
    Amf0Reader amf3Command(hex("00") + bytes);
    // The leading byte belongs to the command form, not to a value. Without the skip the reader
    // would take 00 as a number marker and swallow the string's first bytes.
    QVERIFY(amf3Command.skip(1));
    QCOMPARE(amf3Command.read().value, AmfValue::string("createStream"));
    QCOMPARE(amf3Command.read().value.asInteger(), 2);
    QCOMPARE(amf3Command.read().value, AmfValue::null());
    QVERIFY(amf3Command.atEnd());
    // Reading past the end is an error, not a null value, so a caller that loops over read() has
    // to test atEnd() first.
    QCOMPARE(amf3Command.read().error.kind, AmfDecodeError::Kind::Truncated);
}

void TestAmf0::switchToAmf3()
{
    const AmfValue object = members({{"a", AmfValue::integer(1)}});
    // 11 switches to AMF3 and 0A starts an object. Its header 0B is binary 1011: inline object,
    // inline traits, dynamic, no sealed members. 01 is the empty class name, 03 61 the name "a",
    // 04 01 the integer 1, and the last 01 ends the dynamic members.
    const QByteArray bytes = hex("11 0A 0B 01 03 61 04 01 01");
    QByteArray out;
    Amf0Writer writer(out);
    // AMF0 could carry this object itself under marker 03; writeAmf3 forces the switch regardless.
    writer.writeAmf3(object);
    QCOMPARE(out, bytes);
    QCOMPARE(decode(bytes).value, object);
}

void TestAmf0::amf3TablesStartFreshAtEachSwitch()
{
    QByteArray out;
    Amf0Writer writer(out);
    writer.writeAmf3(AmfValue::string("a"));
    writer.writeAmf3(AmfValue::string("a"));
    QCOMPARE(out, hex("11 06 03 61 11 06 03 61"));

    // 06 00 asks for string 0. The "a" of the first value must be gone by then, so the table is
    // empty and the reference is malformed.
    Amf0Reader reader(hex("11 06 03 61 11 06 00"));
    QCOMPARE(reader.read().value, AmfValue::string("a"));
    QCOMPARE(reader.read().error.kind, AmfDecodeError::Kind::Malformed);
}

void TestAmf0::valuesOnlyAmf3Carries_data()
{
    QTest::addColumn<AmfValue>("value");
    QTest::addColumn<QByteArray>("bytes");

    // encode() has to choose the switch by itself for these kinds. The AMF3 header is length << 1
    // | 1, so three bytes give 07.
    QTest::newRow("byte array") << AmfValue::byteArray(hex("010203")) << hex("11 0C 07 01 02 03");
    QTest::newRow("vector") << AmfValue::vectorUInt({1}) << hex("11 0E 03 00 00 00 00 01");
    QTest::newRow("xml") << AmfValue::xml("<a/>") << hex("11 0B 09 3C 61 2F 3E");
    AmfDictionary dictionary;
    dictionary.entries = {{AmfValue::integer(1), AmfValue::null()}};
    // The two 11 bytes differ in meaning: the first is the AMF0 switch, the second the AMF3
    // dictionary marker. 03 then announces one entry and 00 is the weak-keys flag.
    QTest::newRow("dictionary") << AmfValue::dictionary(dictionary) << hex("11 11 03 00 04 01 01");
    // Inside an AMF0 object the member switches on its own.
    QTest::newRow("member") << members({{"b", AmfValue::byteArray("")}})
                            << hex("03 00 01 62 11 0C 01 00 00 09");
}

void TestAmf0::valuesOnlyAmf3Carries()
{
    QFETCH(AmfValue, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Amf0Writer::encode(value).toHex(' '), bytes.toHex(' '));
    QCOMPARE(decode(bytes).value, value);
}

void TestAmf0::stringForms_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("marker");

    QTest::newRow("empty") << 0 << 0x02;
    // 65535 is the largest length a 16-bit field holds; one more byte needs marker 0C and a 32-bit
    // length.
    QTest::newRow("65535") << 65535 << 0x02;
    QTest::newRow("65536") << 65536 << 0x0C;
}

void TestAmf0::stringForms()
{
    QFETCH(int, length);
    QFETCH(int, marker);

    // An ASCII letter takes one byte in UTF-8, so the character count is also the byte count that
    // the header and size checks rely on.
    const AmfValue value = AmfValue::string(QString(length, u'w'));
    const QByteArray bytes = Amf0Writer::encode(value);
    QCOMPARE(int(quint8(bytes[0])), marker);
    const int header = marker == 0x02 ? 2 : 4;
    QCOMPARE(bytes.size(), 1 + header + length);
    QCOMPARE(bytes.mid(1, header), marker == 0x02 ? QByteArray(AmfBytes().u16(length))
                                                  : QByteArray(AmfBytes().u32(length)));
    QCOMPARE(decode(bytes).value, value);
}

void TestAmf0::typedObjectDateAndXml()
{
    AmfObject typed;
    typed.traits.className = "Point";
    typed.dynamicMembers = {{"x", AmfValue::number(1)}};
    // Marker 10 puts the class name before the members; the rest is laid out like a plain object,
    // up to the same 00 00 09.
    const QByteArray typedBytes =
        AmfBytes().raw("10").name("Point").name("x").raw("00 3F F0 00 00 00 00 00 00 00 00 09");
    QCOMPARE(Amf0Writer::encode(AmfValue::object(typed)), typedBytes);
    QCOMPARE(decode(typedBytes).value, AmfValue::object(typed));

    // Sealed members (from an AMF3 peer) go out as plain members.
    AmfObject sealed;
    sealed.traits.sealedNames = QStringList{"s"};
    sealed.traits.dynamic = false;
    sealed.sealedValues = {AmfValue::null()};
    // With no class name the object uses marker 03 rather than 10. The sealed name "s" is paired
    // with the value at the same index in sealedValues.
    QCOMPARE(Amf0Writer::encode(AmfValue::object(sealed)), hex("03 00 01 73 05 00 00 09"));

    // The time zone is read and kept, but always written as zero.
    const AmfReadResult date = decode(hex("0B 40 8F 40 00 00 00 00 00 FF C4"));
    // FF C4 is a signed 16-bit number, -60. Read as unsigned it would come out as 65476.
    QCOMPARE(date.value, AmfValue::date(1000, -60));
    QCOMPARE(Amf0Writer::encode(date.value), hex("0B 40 8F 40 00 00 00 00 00 00 00"));

    const QByteArray xml = hex("0F 00 00 00 04 3C 61 2F 3E");
    QCOMPARE(Amf0Writer::encode(AmfValue::xmlDocument("<a/>")), xml);
    QCOMPARE(decode(xml).value, AmfValue::xmlDocument("<a/>"));

    QCOMPARE(decode(hex("06")).value, AmfValue::undefined());
    // Marker 0D also reads as undefined, but the writer only produces 06, so an 0D does not
    // survive a round trip byte for byte.
    QCOMPARE(decode(hex("0D")).value, AmfValue::undefined());
    QCOMPARE(Amf0Writer::encode(AmfValue::undefined()), hex("06"));
    // Any nonzero byte counts as true, not just 01.
    QCOMPARE(decode(hex("01 7F")).value, AmfValue::boolean(true));
}

void TestAmf0::references()
{
    // The strict array is complex value 0, the object 1.
    const QByteArray bytes =
        AmfBytes().raw("0A 00 00 00 02 03").name("a").raw("05 00 00 09").raw("07 00 01");
    const AmfReadResult result = decode(bytes);
    QVERIFY2(result.ok(), qPrintable(result.error.toString()));
    const AmfArray& array = result.value.asArray();
    QCOMPARE(array.dense.size(), 2);
    QCOMPARE(array.dense[1], members({{"a", AmfValue::null()}}));
    // Equal contents would also pass for a copy. Comparing identities shows that the reference
    // yields the very instance read before.
    QCOMPARE(array.dense[1].identity(), array.dense[0].identity());
    // Written back in full: references are optional for an AMF0 writer.
    QCOMPARE(decode(Amf0Writer::encode(result.value)).value, result.value);

    // References count across the values of one message.
    Amf0Reader reader(AmfBytes().raw("03").name("k").raw("05 00 00 09 07 00 00"));
    // The first read must come from the same reader, as it enters the object as value 0. The
    // second read is just 07 00 00, a reference back to it.
    QVERIFY(reader.read().ok());
    QCOMPARE(reader.read().value, members({{"k", AmfValue::null()}}));
}

void TestAmf0::ecmaCountIsOnlyAHint()
{
    // The count claims 4294967295 members while none follow, and the next row claims 0 while one
    // follows. In both the end marker decides, so the count must not drive the loop.
    QCOMPARE(decode(hex("08 FF FF FF FF 00 00 09")).value, ecma({}));
    QCOMPARE(decode(AmfBytes().raw("08 00 00 00 00").name("k").raw("05 00 00 09")).value,
             ecma({{"k", AmfValue::null()}}));
    // Dense and associative parts together: the dense part by index keys.
    const AmfValue mixed = AmfValue::array({{AmfValue::null()}, {{"k", AmfValue::null()}}});
    // The written count 2 covers one dense and one associative element. The dense one goes first
    // under the key "0".
    QCOMPARE(
        Amf0Writer::encode(mixed),
        QByteArray(
            AmfBytes().raw("08 00 00 00 02").name("0").raw("05").name("k").raw("05 00 00 09")));
}

void TestAmf0::namesWithoutMarker()
{
    QByteArray out;
    Amf0Writer writer(out);
    // writeUtf8 leaves out the 02 marker, so nothing in the bytes says that a string follows. The
    // reader has to call readUtf8() at the same place; read() would take the 00 as a number
    // marker.
    writer.writeUtf8("chat");
    writer.write(AmfValue::string("hi"));
    QCOMPARE(out, hex("00 04 63 68 61 74 02 00 02 68 69"));
    Amf0Reader reader(out);
    QCOMPARE(reader.readUtf8().value, AmfValue::string("chat"));
    QCOMPARE(reader.read().value, AmfValue::string("hi"));

    QByteArray tooLong;
    Amf0Writer failing(tooLong);
    // A string value this long would move to the 32-bit form, but member names have none, so the
    // writer has to report an error instead of cutting the length down.
    failing.write(members({{QString(70000, u'n'), AmfValue::null()}}));
    QVERIFY(!failing.ok());
    QVERIFY(failing.error().contains("16-bit length"));
    QByteArray emptyName;
    Amf0Writer failing2(emptyName);
    failing2.write(members({{"", AmfValue::null()}}));
    QVERIFY(!failing2.ok());
    // AMF3 allows an empty sealed name; in AMF0 it would read as the object's end.
    AmfObject sealed;
    sealed.traits.sealedNames = QStringList{""};
    sealed.sealedValues = {AmfValue::null()};
    QByteArray emptySealed;
    Amf0Writer failing3(emptySealed);
    failing3.write(AmfValue::object(sealed));
    QVERIFY(!failing3.ok());
}

void TestAmf0::compositeRoundTrip()
{
    const QList<AmfValue> values = command();
    const QByteArray bytes = encodeAll(values);
    Amf0Reader reader(bytes);
    QList<AmfValue> read;
    QVERIFY2(reader.readAll(read), qPrintable(reader.error().toString()));
    QCOMPARE(read, values);
    // Encoding the decoded list again also catches a difference that value equality would not
    // notice.
    QCOMPARE(encodeAll(read), bytes);
}

void TestAmf0::cutAtEveryByte()
{
    const QByteArray bytes = encodeAll(command());
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        Amf0Reader reader(bytes.left(cut));
        QList<AmfValue> read;
        // Cuts between two values end the sequence early; any other cut is an error.
        if (reader.readAll(read)) {
            QVERIFY2(read.size() < command().size(), qPrintable(QString::number(cut)));
            // The values read must account for all bytes before the cut; otherwise the reader has
            // dropped a tail without reporting it.
            QCOMPARE(encodeAll(read), bytes.left(cut));
            continue;
        }
        QVERIFY2(
            reader.error().kind == AmfDecodeError::Kind::Truncated,
            qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(reader.error().toString())));
    }
}

void TestAmf0::hostileInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<AmfDecodeError::Kind>("kind");
    // Holds a fragment that the error message must contain, so wording around it may change
    // without breaking the row.
    QTest::addColumn<QString>("message");
    using Kind = AmfDecodeError::Kind;
    const auto k = [](Kind kind) { return kind; };

    // 100000 nested arrays with no innermost value. The depth limit has to stop the reader long
    // before it reaches the missing end, hence Limit and not Truncated.
    QTest::newRow("depth bomb") << QByteArray(AmfBytes().repeat(hex("0A 00 00 00 01"), 100000))
                                << k(Kind::Limit) << "nested deeper than 64";
    QTest::newRow("object depth bomb") << QByteArray(AmfBytes().repeat(hex("03 00 01 61"), 100000))
                                       << k(Kind::Limit) << "nested deeper than 64";
    QTest::newRow("strict count beyond input")
        << hex("0A FF FF FF FF 05") << k(Kind::Truncated) << "strict array of 4294967295";
    // No string bytes follow at all, yet Limit is expected: the length is held against the limit
    // before the remaining input. The 16-byte string below is within the limit, so there the
    // missing bytes are the error.
    QTest::newRow("long string over limit")
        << hex("0C FF FF FF FF") << k(Kind::Limit) << "long string of 4294967295 bytes";
    QTest::newRow("string beyond input")
        << hex("02 00 10 61") << k(Kind::Truncated) << "string of 16 bytes";
    QTest::newRow("reference out of range")
        << hex("0A 00 00 00 01 07 00 01") << k(Kind::Malformed) << "reference 1 out of range";
    // The array is value 0 and still being read when its own element refers to it. In the row
    // above, index 1 was never assigned.
    QTest::newRow("circular reference") << hex("0A 00 00 00 01 07 00 00") << k(Kind::Unsupported)
                                        << "circular reference to value 0";
    QTest::newRow("object end alone") << hex("09") << k(Kind::Malformed) << "object end outside";
    QTest::newRow("empty name, no end")
        << hex("03 00 00 05") << k(Kind::Malformed) << "empty member name";
    QTest::newRow("movie clip") << hex("04") << k(Kind::Malformed) << "reserved AMF0 marker 0x04";
    QTest::newRow("record set") << hex("0E") << k(Kind::Malformed) << "reserved AMF0 marker 0x0e";
    QTest::newRow("unknown marker")
        << hex("12") << k(Kind::Malformed) << "unknown AMF0 marker 0x12";
    // AMF3 header 07 is binary 0111, which marks an externalizable class, and the second 07 is the
    // length 3 of "Foo". The error from the AMF3 part must surface through the AMF0 reader.
    QTest::newRow("bad AMF3 inside")
        << hex("11 0A 07 07 46 6F 6F") << k(Kind::Unsupported) << "externalizable class \"Foo\"";

    // Each strict array holds two references to the one before.
    AmfBytes doubling;
    doubling.raw("0A").u32(41).raw("0A 00 00 00 02 05 05");
    // The outer array is value 0 and the array of two nulls value 1, so step i adds value i + 1
    // with two references to value i. Value 41 thus reaches value 1 along 2^40 paths, from only
    // 452 bytes of input. A limit on input size would not catch this.
    for (quint32 i = 1; i <= 40; ++i)
        doubling.raw("0A 00 00 00 02 07").u16(i).raw("07").u16(i);
    QTest::newRow("references reaching 2^40 values")
        << QByteArray(doubling) << k(Kind::Limit) << "references reach more than 100000 values";
}

void TestAmf0::hostileInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(AmfDecodeError::Kind, kind);
    QFETCH(QString, message);

    const AmfReadResult result = decode(bytes);
    QCOMPARE(result.error.kind, kind);
    QVERIFY2(result.error.message.contains(message), qPrintable(result.error.toString()));
}

void TestAmf0::depthCarriesAcrossTheSwitch()
{
    AmfLimits limits;
    limits.maxDepth = 2;
    // AMF0 strict array, then an AMF3 array inside it: depth 2 is fine, 3 is not.
    QVERIFY(decode(hex("0A 00 00 00 01 11 09 01 01"), limits).ok());
    // Counted from the switch alone, the AMF3 part is two levels deep and would pass. Only with
    // the outer AMF0 array does it reach 3.
    QCOMPARE(decode(hex("0A 00 00 00 01 11 09 03 01 09 01 01"), limits).error.kind,
             AmfDecodeError::Kind::Limit);
}

// Provides a main() without a GUI. The class is declared in a .cpp file, so the moc output has to
// be included below it.
QTEST_GUILESS_MAIN(TestAmf0)
#include "tst_amf0.moc"
