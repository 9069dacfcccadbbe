#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

#include <memory>
#include <utility>
#include <variant>

class QDebug;
struct AmfArray;
struct AmfObject;
struct AmfObjectVector;
struct AmfDictionary;
template <typename T> struct AmfVector;

// Milliseconds since 1970-01-01 UTC; the AMF0 time-zone field is carried but means nothing.
struct AmfDate
{
    double milliseconds = 0;
    qint16 timezone = 0;
    bool operator==(const AmfDate& other) const;
};

// One AMF0 or AMF3 value. Complex parts (arrays, objects, vectors, dictionaries) are shared
// between copies and never changed in place, so a copy is the same instance: an encoder sends
// an instance it has already written as a reference, and a decoded reference comes back as such
// a copy. Equality compares contents, members in order.
class AmfValue
{
public:
    enum class Type
    {
        Undefined,
        Null,
        Bool,
        Integer, // AMF3 int29 when in range; otherwise written as a double
        Double,
        String,
        Date,
        XmlDocument, // AMF0 0F, AMF3 07
        Xml,         // AMF3 0B (E4X)
        Array,
        Object,
        ByteArray,
        VectorInt,
        VectorUInt,
        VectorDouble,
        VectorObject,
        Dictionary
    };

    // int29 bounds of the AMF3 integer type.
    static constexpr qint64 INT29_MIN = -(qint64(1) << 28);
    static constexpr qint64 INT29_MAX = (qint64(1) << 28) - 1;

    AmfValue() = default; // undefined

    static AmfValue undefined() { return {}; }
    static AmfValue null();
    static AmfValue boolean(bool value);
    static AmfValue integer(qint64 value);
    static AmfValue number(double value);
    static AmfValue string(const QString& value);
    static AmfValue date(double milliseconds, qint16 timezone = 0);
    static AmfValue xmlDocument(const QString& text);
    static AmfValue xml(const QString& text);
    static AmfValue byteArray(const QByteArray& bytes);
    static AmfValue array(AmfArray array);
    static AmfValue denseArray(QList<AmfValue> values);
    static AmfValue object(AmfObject object);
    // An anonymous dynamic object with these members in order.
    static AmfValue anonymousObject(QList<std::pair<QString, AmfValue>> members);
    static AmfValue vectorInt(QList<qint32> values, bool fixed = false);
    static AmfValue vectorUInt(QList<quint32> values, bool fixed = false);
    static AmfValue vectorDouble(QList<double> values, bool fixed = false);
    static AmfValue vectorObject(AmfObjectVector vector);
    static AmfValue dictionary(AmfDictionary dictionary);

    Type type() const { return _type; }
    bool isUndefined() const { return _type == Type::Undefined; }
    bool isNull() const { return _type == Type::Null; }
    bool isNumber() const { return _type == Type::Integer || _type == Type::Double; }
    bool isString() const { return _type == Type::String; }
    bool isObject() const { return _type == Type::Object; }
    bool isArray() const { return _type == Type::Array; }

    // Accessors give an empty value of their kind when the type does not match.
    bool asBool() const;
    qint64 asInteger() const; // an integral double converts too
    double asNumber() const;  // integer or double
    QString asString() const; // string, XML document or XML text
    AmfDate asDate() const;
    QByteArray asByteArray() const;
    const AmfArray& asArray() const;
    const AmfObject& asObject() const;
    const AmfVector<qint32>& asVectorInt() const;
    const AmfVector<quint32>& asVectorUInt() const;
    const AmfVector<double>& asVectorDouble() const;
    const AmfObjectVector& asVectorObject() const;
    const AmfDictionary& asDictionary() const;

    // A member by name: of an object (sealed or dynamic), of an array's associative part, or
    // of a dictionary with a string key. Undefined when absent.
    AmfValue value(const QString& name) const;

    // The shared part that makes a complex value one instance; null for simple values.
    const void* identity() const;

    bool operator==(const AmfValue& other) const;

    // Readable form for logs and failed comparisons, e.g. {a: int 1, b: "x"}.
    QString toString() const;

    // Plain form for the product interfaces: undefined and null are an invalid QVariant;
    // arrays with only a dense part are lists, other arrays and objects are maps.
    QVariant toVariant() const;
    // Maps become anonymous objects, lists dense arrays; an invalid QVariant is null.
    static AmfValue fromVariant(const QVariant& value);

private:
    using Data =
        std::variant<std::monostate, bool, qint64, double, QString, QByteArray, AmfDate,
                     std::shared_ptr<const AmfArray>, std::shared_ptr<const AmfObject>,
                     std::shared_ptr<const AmfVector<qint32>>,
                     std::shared_ptr<const AmfVector<quint32>>,
                     std::shared_ptr<const AmfVector<double>>,
                     std::shared_ptr<const AmfObjectVector>, std::shared_ptr<const AmfDictionary>>;

    AmfValue(Type type, Data data) : _type(type), _data(std::move(data)) {}

    Type _type = Type::Undefined;
    Data _data;
};

using AmfMember = std::pair<QString, AmfValue>;

struct AmfArray
{
    QList<AmfValue> dense;
    QList<AmfMember> associative;
    bool operator==(const AmfArray&) const = default;
};

struct AmfTraits
{
    QString className; // empty: anonymous
    QStringList sealedNames;
    bool dynamic = true;
    bool externalizable = false;
    bool operator==(const AmfTraits&) const = default;
};

struct AmfObject
{
    AmfTraits traits;
    QList<AmfValue> sealedValues; // in the order of traits.sealedNames
    QList<AmfMember> dynamicMembers;
    // What an externalizable class writes of itself, for the classes we know (one value).
    AmfValue externalValue;
    bool operator==(const AmfObject&) const = default;
};

template <typename T> struct AmfVector
{
    QList<T> values;
    bool fixed = false;
    bool operator==(const AmfVector&) const = default;
};

struct AmfObjectVector
{
    QString typeName = QStringLiteral("*");
    QList<AmfValue> values;
    bool fixed = false;
    bool operator==(const AmfObjectVector&) const = default;
};

struct AmfDictionary
{
    QList<std::pair<AmfValue, AmfValue>> entries;
    bool weakKeys = false;
    bool operator==(const AmfDictionary&) const = default;
};

QDebug operator<<(QDebug debug, const AmfValue& value);
// Found by QTest so that QCOMPARE prints both values.
char* toString(const AmfValue& value);
