/*
 * Checks how AmfValue compares, shares, looks up, prints and converts its contents. Each slot
 * builds its own data, so no state passes between slots and their order does not matter. QVariant
 * pairs that survive both directions sit in one table, which a single slot runs forwards and
 * backwards; conversions that lose something, or are checked one way only, have slots of their
 * own.
 */
#include "platform/rtmp/AmfValue.h"

#include <QDateTime>
#include <QTest>

class TestAmfValue : public QObject
{
    Q_OBJECT

private slots:
    void equalityComparesContents();
    void copiesShareOneInstance();
    void memberLookup();
    void textShowsFields();
    void variantRoundTrip_data();
    void variantRoundTrip();
    void variantOfArraysAndObjects();
    void variantOfDates();
};

void TestAmfValue::equalityComparesContents()
{
    const auto make = [] {
        return AmfValue::anonymousObject(
            {{"a", AmfValue::integer(1)}, {"b", AmfValue::denseArray({AmfValue::string("x")})}});
    };
    QCOMPARE(make(), make());
    // Both temporaries live until the end of the full expression, so their identities cannot
    // coincide through reuse of freed memory.
    QVERIFY(make().identity() != make().identity());
    QVERIFY(AmfValue::integer(1) != AmfValue::number(1.0));
    QVERIFY(AmfValue::null() != AmfValue::undefined());
    QVERIFY(AmfValue::string("x") != AmfValue::xml("x"));
    // NaN never equals itself as a double, so a plain comparison of the stored numbers would fail
    // here; equality has to treat two NaNs as the same value.
    QCOMPARE(AmfValue::number(qQNaN()), AmfValue::number(qQNaN()));
    // Member order is part of the value.
    QVERIFY(AmfValue::anonymousObject({{"a", AmfValue::null()}, {"b", AmfValue::null()}}) !=
            AmfValue::anonymousObject({{"b", AmfValue::null()}, {"a", AmfValue::null()}}));
}

void TestAmfValue::copiesShareOneInstance()
{
    const AmfValue o = AmfValue::anonymousObject({{"x", AmfValue::integer(1)}});
    const AmfValue copy = o;
    QVERIFY(o.identity() != nullptr);
    QCOMPARE(copy.identity(), o.identity());
    QCOMPARE(AmfValue::integer(3).identity(), nullptr);
}

void TestAmfValue::memberLookup()
{
    AmfObject typed;
    typed.traits.className = "Point";
    typed.traits.sealedNames = QStringList{"x", "y"};
    typed.traits.dynamic = true;
    // Values pair with sealedNames by position, so "y" at index 1 finds 4 below.
    typed.sealedValues = {AmfValue::integer(3), AmfValue::integer(4)};
    typed.dynamicMembers = {{"label", AmfValue::string("p")}};
    const AmfValue v = AmfValue::object(typed);
    QCOMPARE(v.value("y"), AmfValue::integer(4));
    QCOMPARE(v.value("label"), AmfValue::string("p"));
    QCOMPARE(v.value("z"), AmfValue::undefined());
    QCOMPARE(AmfValue::integer(1).value("x"), AmfValue::undefined());
    // Wrong-type accessors give empty values rather than failing.
    QCOMPARE(AmfValue::string("s").asObject().dynamicMembers.size(), 0);
    QCOMPARE(AmfValue::string("s").asNumber(), 0.0);
    // A whole double converts, so 7.0 gives 7, but 7.5 gives 0 instead of being cut to 7.
    QCOMPARE(AmfValue::number(7.0).asInteger(), 7);
    QCOMPARE(AmfValue::number(7.5).asInteger(), 0);
}

void TestAmfValue::textShowsFields()
{
    AmfObject typed;
    typed.traits.className = "Point";
    typed.traits.sealedNames = QStringList{"x"};
    typed.traits.dynamic = false;
    typed.sealedValues = {AmfValue::number(1.5)};
    AmfArray array;
    array.dense = {AmfValue::object(typed), AmfValue::null()};
    array.associative = {{"k", AmfValue::string("w")}};
    QCOMPARE(AmfValue::array(array).toString(),
             QString("[Point(sealed){x: double 1.5}, null; k: \"w\"]"));
    QCOMPARE(AmfValue::vectorInt({1, -1}, true).toString(), QString("Vector.<int>(fixed)[1, -1]"));
    QCOMPARE(AmfValue::byteArray("\x01\x02").toString(), QString("bytes(01 02)"));
}

void TestAmfValue::variantRoundTrip_data()
{
    QTest::addColumn<QVariant>("variant");
    QTest::addColumn<AmfValue>("amf");

    QTest::newRow("invalid is null") << QVariant() << AmfValue::null();
    QTest::newRow("bool") << QVariant(true) << AmfValue::boolean(true);
    QTest::newRow("int") << QVariant(-5) << AmfValue::integer(-5);
    QTest::newRow("double") << QVariant(2.5) << AmfValue::number(2.5);
    QTest::newRow("string") << QVariant(QString("hé")) << AmfValue::string("hé");
    // The explicit length is needed because the literal begins with a zero byte, where a length
    // taken from the C string would stop and give an empty array.
    QTest::newRow("bytes") << QVariant(QByteArray("\0\1", 2))
                           << AmfValue::byteArray(QByteArray("\0\1", 2));
    QTest::newRow("list") << QVariant(QVariantList{1, QString("a")})
                          << AmfValue::denseArray({AmfValue::integer(1), AmfValue::string("a")});
    // QVariantMap sorts its keys, so a comes out before b although b is written first here; as
    // member order counts in equality, the expected object must list a first.
    QTest::newRow("map") << QVariant(QVariantMap{{"b", 2}, {"a", QVariantList{}}})
                         << AmfValue::anonymousObject(
                                {{"a", AmfValue::denseArray({})}, {"b", AmfValue::integer(2)}});
}

void TestAmfValue::variantRoundTrip()
{
    QFETCH(QVariant, variant);
    QFETCH(AmfValue, amf);
    QCOMPARE(AmfValue::fromVariant(variant), amf);
    QCOMPARE(amf.toVariant(), variant);
}

void TestAmfValue::variantOfArraysAndObjects()
{
    AmfArray mixed;
    mixed.dense = {AmfValue::integer(1)};
    mixed.associative = {{"k", AmfValue::string("w")}};
    QCOMPARE(AmfValue::array(mixed).toVariant(),
             QVariant(QVariantMap{{"0", 1}, {"k", QString("w")}}));
    // Null and undefined both become an invalid QVariant, which reads back as null, so undefined
    // cannot be a row of the round-trip table.
    QCOMPARE(AmfValue::undefined().toVariant(), QVariant());
    QCOMPARE(AmfValue::vectorUInt({1u, 2u}).toVariant(), QVariant(QVariantList{1u, 2u}));

    AmfObject sealed;
    sealed.traits.sealedNames = QStringList{"a"};
    sealed.sealedValues = {AmfValue::boolean(false)};
    sealed.dynamicMembers = {{"b", AmfValue::null()}};
    QCOMPARE(AmfValue::object(sealed).toVariant(),
             QVariant(QVariantMap{{"a", false}, {"b", QVariant()}}));
    // 2^40 does not fit in 32 bits, so this fails if the conversion narrows to int or falls back
    // to a double.
    QCOMPARE(AmfValue::fromVariant(qint64(1) << 40), AmfValue::integer(qint64(1) << 40));
}

void TestAmfValue::variantOfDates()
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
    QCOMPARE(AmfValue::fromVariant(when), AmfValue::date(1000));
    // The second argument does not move the instant: 1000 ms with 60 still equals 1000 ms UTC.
    QCOMPARE(AmfValue::date(1000, 60).toVariant().toDateTime(), when);
    // Dates no QDateTime can hold come out invalid, not as garbage.
    QVERIFY(!AmfValue::date(qQNaN()).toVariant().toDateTime().isValid());
    // 1e300 is finite but far beyond qint64, and casting such a double to an integer is undefined
    // in C++, so a NaN check alone is not enough before converting.
    QVERIFY(!AmfValue::date(1e300).toVariant().toDateTime().isValid());
}

QTEST_GUILESS_MAIN(TestAmfValue)
#include "tst_amfvalue.moc"
