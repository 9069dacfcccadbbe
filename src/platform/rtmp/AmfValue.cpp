/*
 * Represents one value as a type tag plus a variant payload, and converts it to and from text and
 * QVariant. The factories pair each tag with its payload kind, while the accessors look at the
 * payload and fall back to an empty result. Arrays, objects, vectors and dictionaries sit behind
 * shared pointers to const data, so copying a value is cheap and keeps its identity. Comparison,
 * toString(), toVariant() and fromVariant() recurse through nested values, so their work grows
 * with the size and depth of the tree, counting shared parts as often as they are reached.
 */
#include "AmfValue.h"

#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QVariantHash>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

// Covers both misses: data is null when the variant holds another kind, and the shared pointer
// itself may be empty. The fallback is one static object per T and lives on, but a real hit is
// owned by the values sharing it, so a caller must keep one of them while using the reference.
template <typename T> const T& sharedOrEmpty(const std::shared_ptr<const T>* data)
{
    static const T empty{};
    return data && *data ? **data : empty;
}

template <typename T>
bool sameShared(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b)
{
    // The same instance needs no walk through its contents, which matters for large shared trees.
    // Two empty pointers are equal here as well.
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return *a == *b;
}

// Plain == makes NaN differ from itself, so a value holding NaN would not equal its own copy. Zero
// and negative zero still count as equal.
bool sameDouble(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

QString numberText(double value)
{
    // The shortest text that reads back as the same double, so 0.1 prints as 0.1 without a tail of
    // rounding digits.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString quoted(const QString& text)
{
    QString out = text;
    // Backslashes go first; otherwise the ones added before quotes would be doubled. The text a"b
    // becomes a\"b, whereas the reverse order would give a\\"b.
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'"', QStringLiteral("\\\""));
    return u'"' + out + u'"';
}

template <typename T> QString listText(const QList<T>& values)
{
    QStringList parts;
    // A double holds every 32-bit integer exactly, so the integer vectors can share numberText()
    // with the double one.
    for (const T& v : values)
        parts << numberText(static_cast<double>(v));
    return parts.join(QStringLiteral(", "));
}

// Calls back into AmfValue::toString(), so nested members are written out in full.
QString membersText(const QList<AmfMember>& members)
{
    QStringList parts;
    for (const AmfMember& m : members)
        parts << m.first + QStringLiteral(": ") + m.second.toString();
    return parts.join(QStringLiteral(", "));
}

// An anonymous object has an empty class name and starts directly with its brace. A class P with
// sealed x = 1 and dynamic y = "b" gives P{x: int 1, y: "b"}.
QString objectText(const AmfObject& object)
{
    QString out = object.traits.className;
    if (object.traits.externalizable)
        return out + QStringLiteral("(externalizable ") + object.externalValue.toString() + u')';
    QStringList parts;
    for (qsizetype i = 0; i < object.traits.sealedNames.size(); ++i) {
        // The two lists may differ in length; a name without a value is shown as undefined instead
        // of reading past the end.
        const AmfValue v = i < object.sealedValues.size() ? object.sealedValues[i] : AmfValue();
        parts << object.traits.sealedNames[i] + QStringLiteral(": ") + v.toString();
    }
    // Without this test an object with no dynamic members would add an empty part and end in a
    // stray comma.
    if (!object.dynamicMembers.isEmpty())
        parts << membersText(object.dynamicMembers);
    if (!object.traits.dynamic)
        out += QStringLiteral("(sealed)");
    return out + u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

QVariant dateVariant(double ms)
{
    // Outside what QDateTime holds (and NaN) there is no sensible date.
    constexpr double LIMIT = 8.64e15;
    // Has to come before the cast below, since converting NaN or an out-of-range double to an
    // integer is undefined. The result is an invalid QDateTime, and both limits themselves are
    // accepted.
    if (!std::isfinite(ms) || ms < -LIMIT || ms > LIMIT)
        return QDateTime();
    // The cast drops any fraction of a millisecond.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

} // namespace

bool AmfDate::operator==(const AmfDate& other) const
{
    return sameDouble(milliseconds, other.milliseconds) && timezone == other.timezone;
}

AmfValue AmfValue::null()
{
    // Undefined carries the same empty payload, so the tag alone tells the two apart.
    return {Type::Null, std::monostate{}};
}

AmfValue AmfValue::boolean(bool value)
{
    return {Type::Bool, value};
}

AmfValue AmfValue::integer(qint64 value)
{
    // Any 64-bit value is accepted; the int29 bounds are not applied here.
    return {Type::Integer, value};
}

AmfValue AmfValue::number(double value)
{
    return {Type::Double, value};
}

AmfValue AmfValue::string(const QString& value)
{
    return {Type::String, value};
}

AmfValue AmfValue::date(double milliseconds, qint16 timezone)
{
    return {Type::Date, AmfDate{milliseconds, timezone}};
}

AmfValue AmfValue::xmlDocument(const QString& text)
{
    // String, XmlDocument and Xml all hold a QString, so code that must separate them has to check
    // the tag.
    return {Type::XmlDocument, text};
}

AmfValue AmfValue::xml(const QString& text)
{
    return {Type::Xml, text};
}

AmfValue AmfValue::byteArray(const QByteArray& bytes)
{
    return {Type::ByteArray, bytes};
}

AmfValue AmfValue::array(AmfArray array)
{
    // Each call allocates a new instance. Two arrays built separately from equal contents compare
    // equal but have different identities; only copies of one AmfValue share it.
    return {Type::Array, std::make_shared<const AmfArray>(std::move(array))};
}

AmfValue AmfValue::denseArray(QList<AmfValue> values)
{
    return array(AmfArray{std::move(values), {}});
}

AmfValue AmfValue::object(AmfObject object)
{
    return {Type::Object, std::make_shared<const AmfObject>(std::move(object))};
}

AmfValue AmfValue::anonymousObject(QList<AmfMember> members)
{
    AmfObject o;
    // The default traits already describe an unnamed dynamic class with no sealed members, so only
    // the member list is filled.
    o.dynamicMembers = std::move(members);
    return object(std::move(o));
}

AmfValue AmfValue::vectorInt(QList<qint32> values, bool fixed)
{
    return {Type::VectorInt,
            std::make_shared<const AmfVector<qint32>>(AmfVector<qint32>{std::move(values), fixed})};
}

AmfValue AmfValue::vectorUInt(QList<quint32> values, bool fixed)
{
    return {Type::VectorUInt, std::make_shared<const AmfVector<quint32>>(
                                  AmfVector<quint32>{std::move(values), fixed})};
}

AmfValue AmfValue::vectorDouble(QList<double> values, bool fixed)
{
    return {Type::VectorDouble,
            std::make_shared<const AmfVector<double>>(AmfVector<double>{std::move(values), fixed})};
}

AmfValue AmfValue::vectorObject(AmfObjectVector vector)
{
    return {Type::VectorObject, std::make_shared<const AmfObjectVector>(std::move(vector))};
}

AmfValue AmfValue::dictionary(AmfDictionary dictionary)
{
    return {Type::Dictionary, std::make_shared<const AmfDictionary>(std::move(dictionary))};
}

bool AmfValue::asBool() const
{
    // No conversion from other kinds: integer 1 and the string "true" both give false.
    const bool* v = std::get_if<bool>(&_data);
    return v && *v;
}

qint64 AmfValue::asInteger() const
{
    if (const qint64* v = std::get_if<qint64>(&_data))
        return *v;
    if (const double* d = std::get_if<double>(&_data)) {
        // Only a whole number well inside the qint64 range may be cast, as the cast is undefined
        // outside it. 3.0 gives 3, while 3.5, 1e19 and NaN fall through to 0.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9.2e18 && *d <= 9.2e18)
            return static_cast<qint64>(*d);
    }
    return 0;
}

double AmfValue::asNumber() const
{
    if (const qint64* v = std::get_if<qint64>(&_data))
        return static_cast<double>(*v);
    // Integers beyond 2^53 may be rounded on the branch above: 9007199254740993 becomes
    // 9007199254740992.
    if (const double* d = std::get_if<double>(&_data))
        return *d;
    return 0;
}

QString AmfValue::asString() const
{
    // Tests the payload and not the tag, which is why both XML kinds are returned as well.
    const QString* v = std::get_if<QString>(&_data);
    return v ? *v : QString();
}

AmfDate AmfValue::asDate() const
{
    const AmfDate* v = std::get_if<AmfDate>(&_data);
    return v ? *v : AmfDate{};
}

QByteArray AmfValue::asByteArray() const
{
    const QByteArray* v = std::get_if<QByteArray>(&_data);
    return v ? *v : QByteArray();
}

const AmfArray& AmfValue::asArray() const
{
    return sharedOrEmpty(std::get_if<std::shared_ptr<const AmfArray>>(&_data));
}

const AmfObject& AmfValue::asObject() const
{
    return sharedOrEmpty(std::get_if<std::shared_ptr<const AmfObject>>(&_data));
}

const AmfVector<qint32>& AmfValue::asVectorInt() const
{
    return sharedOrEmpty(std::get_if<std::shared_ptr<const AmfVector<qint32>>>(&_data));
}

const AmfVector<quint32>& AmfValue::asVectorUInt() const
{
    return sharedOrEmpty(std::get_if<std::shared_ptr<const AmfVector<quint32>>>(&_data));
}

const AmfVector<double>& AmfValue::asVectorDouble() const
{
    return sharedOrEmpty(std::get_if<std::shared_ptr<const AmfVector<double>>>(&_data));
}

const AmfObjectVector& AmfValue::asVectorObject() const
{
    return sharedOrEmpty(std::get_if<std::shared_ptr<const AmfObjectVector>>(&_data));
}

const AmfDictionary& AmfValue::asDictionary() const
{
    return sharedOrEmpty(std::get_if<std::shared_ptr<const AmfDictionary>>(&_data));
}

AmfValue AmfValue::value(const QString& name) const
{
    // The first match wins when a name occurs twice. A missing member and one stored as undefined
    // give the same result.
    const auto find = [&name](const QList<AmfMember>& members) {
        for (const AmfMember& m : members) {
            if (m.first == name)
                return m.second;
        }
        return AmfValue();
    };
    switch (_type) {
    case Type::Object: {
        const AmfObject& o = asObject();
        // Sealed names take precedence over dynamic ones. A sealed name that has no value yields
        // undefined without trying the dynamic members.
        const qsizetype i = o.traits.sealedNames.indexOf(name);
        if (i >= 0)
            return i < o.sealedValues.size() ? o.sealedValues[i] : AmfValue();
        return find(o.dynamicMembers);
    }
    case Type::Array:
        // Dense elements are not reachable by name, so "0" finds only an associative member called
        // that.
        return find(asArray().associative);
    case Type::Dictionary:
        for (const auto& [key, v] : asDictionary().entries) {
            // isString() checks the tag, so an XML key with the same text does not match.
            if (key.isString() && key.asString() == name)
                return v;
        }
        return {};
    default:
        return {};
    }
}

// Two values with the same non-null address are the same instance. The address means this only
// while some value keeps the instance alive, since freed memory can be handed out again, so a
// table keyed by it must hold on to the values.
const void* AmfValue::identity() const
{
    return std::visit(
        [](const auto& d) -> const void* {
            using D = std::decay_t<decltype(d)>;
            // Only the shared pointer alternatives have get(); strings, byte arrays and dates take
            // the other branch.
            if constexpr (requires { d.get(); })
                return d.get();
            else
                return static_cast<const D*>(nullptr);
        },
        _data);
}

bool AmfValue::operator==(const AmfValue& other) const
{
    // The tag separates undefined from null and plain strings from XML. The index check keeps
    // std::get below from throwing. Integer 1 and double 1.0 are different types and so not equal.
    if (_type != other._type || _data.index() != other._data.index())
        return false;
    return std::visit(
        [&other](const auto& a) {
            using D = std::decay_t<decltype(a)>;
            const D& b = std::get<D>(other._data);
            if constexpr (std::is_same_v<D, double>)
                return sameDouble(a, b);
            else if constexpr (requires { a.get(); })
                return sameShared(a, b);
            else
                return a == b;
        },
        _data);
}

// Integers and doubles get a prefix, so a failed comparison of int 1 with double 1 shows where
// they differ.
QString AmfValue::toString() const
{
    switch (_type) {
    case Type::Undefined:
        return QStringLiteral("undefined");
    case Type::Null:
        return QStringLiteral("null");
    case Type::Bool:
        return asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Integer:
        return QStringLiteral("int ") + QString::number(asInteger());
    case Type::Double:
        return QStringLiteral("double ") + numberText(asNumber());
    case Type::String:
        return quoted(asString());
    case Type::Date:
        return QStringLiteral("date(%1 ms, tz %2)")
            .arg(numberText(asDate().milliseconds))
            .arg(asDate().timezone);
    case Type::XmlDocument:
        return QStringLiteral("xmldoc ") + quoted(asString());
    case Type::Xml:
        return QStringLiteral("xml ") + quoted(asString());
    case Type::ByteArray:
        // Bytes 01 and FF print as bytes(01 ff).
        return QStringLiteral("bytes(") + QString::fromLatin1(asByteArray().toHex(' ')) + u')';
    case Type::Array: {
        const AmfArray& a = asArray();
        QStringList parts;
        for (const AmfValue& v : a.dense)
            parts << v.toString();
        QString out = u'[' + parts.join(QStringLiteral(", "));
        // The semicolon marks where the dense part ends: [int 1; a: int 2]. With no dense elements
        // the text starts with [; instead.
        if (!a.associative.isEmpty())
            out += QStringLiteral("; ") + membersText(a.associative);
        return out + u']';
    }
    case Type::Object:
        return objectText(asObject());
    case Type::VectorInt:
        return QStringLiteral("Vector.<int>%1[%2]")
            .arg(asVectorInt().fixed ? QStringLiteral("(fixed)") : QString(),
                 listText(asVectorInt().values));
    case Type::VectorUInt:
        return QStringLiteral("Vector.<uint>%1[%2]")
            .arg(asVectorUInt().fixed ? QStringLiteral("(fixed)") : QString(),
                 listText(asVectorUInt().values));
    case Type::VectorDouble:
        return QStringLiteral("Vector.<Number>%1[%2]")
            .arg(asVectorDouble().fixed ? QStringLiteral("(fixed)") : QString(),
                 listText(asVectorDouble().values));
    case Type::VectorObject: {
        const AmfObjectVector& v = asVectorObject();
        QStringList parts;
        for (const AmfValue& e : v.values)
            parts << e.toString();
        // All arguments go into one arg() call, which replaces the markers in a single pass.
        // Chained calls would also replace a %3 that happens to stand in the type name or in an
        // element's text.
        return QStringLiteral("Vector.<%1>%2[%3]")
            .arg(v.typeName, v.fixed ? QStringLiteral("(fixed)") : QString(),
                 parts.join(QStringLiteral(", ")));
    }
    case Type::Dictionary: {
        const AmfDictionary& d = asDictionary();
        QStringList parts;
        for (const auto& [key, v] : d.entries)
            parts << key.toString() + QStringLiteral(" => ") + v.toString();
        return QStringLiteral("Dictionary%1{%2}")
            .arg(d.weakKeys ? QStringLiteral("(weak)") : QString(),
                 parts.join(QStringLiteral(", ")));
    }
    }
    // The switch has no default, so a compiler can warn when a new Type is not handled.
    return {};
}

QVariant AmfValue::toVariant() const
{
    const auto membersInto = [](QVariantMap& map, const QList<AmfMember>& members) {
        for (const AmfMember& m : members)
            map.insert(m.first, m.second.toVariant());
    };
    switch (_type) {
    case Type::Undefined:
    case Type::Null:
        return {};
    case Type::Bool:
        return asBool();
    case Type::Integer: {
        const qint64 v = asInteger();
        // Numbers that fit become a plain int variant; 2147483648 is one too large and stays
        // 64-bit.
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return static_cast<int>(v);
        return v;
    }
    case Type::Double:
        return asNumber();
    case Type::String:
    case Type::XmlDocument:
    case Type::Xml:
        return asString();
    case Type::Date:
        // The time zone field is dropped; the result is in UTC.
        return dateVariant(asDate().milliseconds);
    case Type::ByteArray:
        return asByteArray();
    case Type::Array: {
        const AmfArray& a = asArray();
        // An array with nothing in it also takes this branch and gives an empty list.
        if (a.associative.isEmpty()) {
            QVariantList list;
            for (const AmfValue& v : a.dense)
                list << v.toVariant();
            return list;
        }
        QVariantMap map;
        // Dense elements get their index as key, so [10, 20; a: 30] becomes {"0": 10, "1": 20,
        // "a": 30}. The map sorts keys as text, which puts "10" before "2".
        for (qsizetype i = 0; i < a.dense.size(); ++i)
            map.insert(QString::number(i), a.dense[i].toVariant());
        // Inserted after the dense part, so an associative member named "0" replaces the first
        // dense element.
        membersInto(map, a.associative);
        return map;
    }
    case Type::Object: {
        const AmfObject& o = asObject();
        // The object gives way to the value it wrote of itself; its class name is lost.
        if (o.traits.externalizable)
            return o.externalValue.toVariant();
        QVariantMap map;
        // Stops at the shorter list, so a sealed name without a value is left out of the map.
        for (qsizetype i = 0; i < o.traits.sealedNames.size() && i < o.sealedValues.size(); ++i)
            map.insert(o.traits.sealedNames[i], o.sealedValues[i].toVariant());
        membersInto(map, o.dynamicMembers);
        return map;
    }
    case Type::VectorInt: {
        QVariantList list;
        for (qint32 v : asVectorInt().values)
            list << v;
        return list;
    }
    case Type::VectorUInt: {
        QVariantList list;
        for (quint32 v : asVectorUInt().values)
            list << v;
        return list;
    }
    case Type::VectorDouble: {
        QVariantList list;
        for (double v : asVectorDouble().values)
            list << v;
        return list;
    }
    case Type::VectorObject: {
        QVariantList list;
        for (const AmfValue& v : asVectorObject().values)
            list << v.toVariant();
        return list;
    }
    case Type::Dictionary: {
        QVariantMap map;
        // Text keys are used bare, others in their readable form, so integer key 1 becomes "int
        // 1". When two keys end up with the same text, the later entry wins.
        for (const auto& [key, v] : asDictionary().entries)
            map.insert(key.isString() ? key.asString() : key.toString(), v.toVariant());
        return map;
    }
    }
    return {};
}

AmfValue AmfValue::fromVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return null();
    case QMetaType::Bool:
        return boolean(value.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return integer(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        // Past the qint64 maximum only a double can hold the magnitude, at the price of precision.
        // 2^63 - 1 is still an integer, and 2^63 becomes a double.
        if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return number(static_cast<double>(v));
        return integer(static_cast<qint64>(v));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return number(value.toDouble());
    case QMetaType::QString:
    case QMetaType::QChar:
        return string(value.toString());
    case QMetaType::QByteArray:
        return byteArray(value.toByteArray());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // An invalid date has no milliseconds to send and becomes null. The variant's own time
        // zone is not kept, only the instant.
        return dt.isValid() ? date(static_cast<double>(dt.toMSecsSinceEpoch())) : null();
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QList<AmfValue> dense;
        // toList() turns a string list into a list of variants too, so both types share this
        // branch.
        for (const QVariant& v : value.toList())
            dense << fromVariant(v);
        return denseArray(std::move(dense));
    }
    case QMetaType::QVariantMap: {
        QList<AmfMember> members;
        const QVariantMap map = value.toMap();
        // QVariantMap iterates in key order, so the members come out sorted.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            members.append({it.key(), fromVariant(it.value())});
        return anonymousObject(std::move(members));
    }
    case QMetaType::QVariantHash: {
        // Sorted, so that the same hash always gives the same bytes.
        const QVariantHash hash = value.toHash();
        QStringList keys = hash.keys();
        std::sort(keys.begin(), keys.end());
        QList<AmfMember> members;
        for (const QString& key : keys)
            members.append({key, fromVariant(hash.value(key))});
        return anonymousObject(std::move(members));
    }
    default:
        // A type not listed above becomes undefined, which keeps it distinct from the null given
        // for an invalid variant.
        return {};
    }
}

QDebug operator<<(QDebug debug, const AmfValue& value)
{
    // Puts the caller's quoting and spacing back on return. Quoting is off because toString() has
    // already quoted and escaped its strings.
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << value.toString();
    return debug;
}

char* toString(const AmfValue& value)
{
    // The UTF-8 buffer is a temporary that dies with this statement, so the text is duplicated.
    // The copy belongs to the caller, and QTest releases it with delete[], which matches how
    // qstrdup() allocates.
    return qstrdup(value.toString().toUtf8().constData());
}
