/*
 * Keeps typed values in memory and mirrors them into one JSON file. A value enters through
 * normalised(), which reduces it to one of the six kept types or refuses it, and toJson() then
 * encodes the whole map at each save. load() runs once, from the constructor, and takes the way
 * back through fromJson(); it is all or nothing, so one bad entry leaves the map empty. What
 * load() finds goes into _fileState, which decides whether save() may touch the file at all.
 */
#include "LocalStore.h"

#include "StoreFiles.h"
#include "StoreLog.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;

// File layout: {"tessavoStore": 1, "values": {"<key>": {"type": "<type>", "value": ...}}}.
// Whole numbers are decimal texts (exact beyond 2^53), dates Unix milliseconds (null when
// invalid), bytes base64, numbers that JSON cannot hold the texts "nan", "inf" and "-inf".
namespace {

const QString FORMAT_KEY = u"tessavoStore"_s;
constexpr int FORMAT_VERSION = 1;
const QString VALUES = u"values"_s;
const QString TYPE = u"type"_s;
const QString VALUE = u"value"_s;
const QString TYPE_BOOL = u"bool"_s;
const QString TYPE_WHOLE = u"int"_s;
const QString TYPE_NUMBER = u"number"_s;
const QString TYPE_TEXT = u"text"_s;
const QString TYPE_DATE = u"date"_s;
const QString TYPE_BYTES = u"bytes"_s;
// Lies below 2^53 (about 9.007e15), so every whole millisecond within the limit survives the trip
// through a JSON double exactly.
constexpr double DATE_LIMIT_MS = 8.64e15;

// The stored form of a value: the types the store keeps, others none.
std::optional<QVariant> normalised(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // One width for all integers: an int 5 is held as qint64 5 at once, so value() gives the
        // same type before and after the store is reopened.
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // 9223372036854775808 and above would turn negative as qint64, so they are refused rather
        // than changed.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(value.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return QVariant(value.toDouble());
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        // Compared as double, because the absolute value of the smallest qint64 does not fit in a
        // qint64. Invalid dates pass and are written as null.
        if (date.isValid() && std::abs(double(date.toMSecsSinceEpoch())) > DATE_LIMIT_MS)
            return std::nullopt;
        // The time zone is held in memory only. After reopening, a UTC date comes back as local
        // time for the same instant.
        return value;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    default:
        return std::nullopt;
    }
}

QJsonValue numberToJson(double number)
{
    if (std::isnan(number))
        return u"nan"_s;
    if (std::isinf(number))
        return number > 0 ? u"inf"_s : u"-inf"_s;
    return number;
}

// A value that is neither a number nor a string, such as null or true, gives an empty text here
// and so matches none of the three names.
std::optional<double> numberFromJson(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    const QString text = value.toString();
    if (text == u"nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (text == u"inf")
        return std::numeric_limits<double>::infinity();
    if (text == u"-inf")
        return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

// Dates are whole milliseconds within 100 million days of 1970, as this store writes them;
// anything else read (a huge number, a fraction) is damage, never converted.
std::optional<qint64> dateFromJson(double ms)
{
    // Checked before the cast, since converting a double outside the range of qint64 is undefined.
    // 1e300 fails the limit and 1.5 fails the trunc test.
    if (!std::isfinite(ms) || std::abs(ms) > DATE_LIMIT_MS || std::trunc(ms) != ms)
        return std::nullopt;
    return qint64(ms);
}

// Expects a value that normalised() or fromJson() has let through: the last case takes whatever is
// left for bytes, so a type added to normalised() needs its own case here and in fromJson().
QJsonObject toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return {{TYPE, TYPE_BOOL}, {VALUE, value.toBool()}};
    case QMetaType::LongLong:
        return {{TYPE, TYPE_WHOLE}, {VALUE, QString::number(value.toLongLong())}};
    case QMetaType::Double:
        return {{TYPE, TYPE_NUMBER}, {VALUE, numberToJson(value.toDouble())}};
    case QMetaType::QString:
        return {{TYPE, TYPE_TEXT}, {VALUE, value.toString()}};
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        return {
            {TYPE, TYPE_DATE},
            {VALUE, date.isValid() ? QJsonValue(double(date.toMSecsSinceEpoch())) : QJsonValue()}};
    }
    default: // QByteArray
        return {{TYPE, TYPE_BYTES}, {VALUE, QString::fromLatin1(value.toByteArray().toBase64())}};
    }
}

// The type name and the JSON kind must agree, otherwise the entry counts as damage. An entry that
// is no object has an empty type and falls through to the end.
std::optional<QVariant> fromJson(const QJsonValue& entry)
{
    const QJsonObject object = entry.toObject();
    const QString type = object.value(TYPE).toString();
    const QJsonValue value = object.value(VALUE);
    if (type == TYPE_BOOL && value.isBool())
        return QVariant(value.toBool());
    if (type == TYPE_WHOLE && value.isString()) {
        bool ok = false;
        // Text such as "12x" or "9223372036854775808" clears ok instead of giving a wrong or
        // clipped number.
        const qint64 whole = value.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(whole)) : std::nullopt;
    }
    if (type == TYPE_NUMBER) {
        const std::optional<double> number = numberFromJson(value);
        return number ? std::optional<QVariant>(QVariant(*number)) : std::nullopt;
    }
    if (type == TYPE_TEXT && value.isString())
        return QVariant(value.toString());
    // Only an explicit null is an invalid date. When "value" is missing altogether it is
    // undefined, not null, and the entry is refused.
    if (type == TYPE_DATE && value.isNull())
        return QVariant(QDateTime());
    if (type == TYPE_DATE && value.isDouble()) {
        const std::optional<qint64> ms = dateFromJson(value.toDouble());
        return ms ? std::optional<QVariant>(QVariant(QDateTime::fromMSecsSinceEpoch(*ms)))
                  : std::nullopt;
    }
    if (type == TYPE_BYTES && value.isString()) {
        // Strict decoding: the default would skip bad characters and hand back altered bytes as if
        // they were whole.
        auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? std::optional<QVariant>(QVariant(*decoded)) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// An empty name throws std::invalid_argument while _path is being made, before anything is read.
LocalStore::LocalStore(const QString& folder, const QString& name)
    : _name(name), _path(filePath(folder, name))
{
    load();
}

QString LocalStore::filePath(const QString& folder, const QString& name)
{
    return StoreFiles::path(folder, name, u".store"_s);
}

QStringList LocalStore::keys() const
{
    // QHash has no fixed order; sorting gives callers the same list each time.
    QStringList result = _values.keys();
    result.sort();
    return result;
}

bool LocalStore::isStorable(const QVariant& value)
{
    return normalised(value).has_value();
}

bool LocalStore::setValue(const QString& key, const QVariant& value)
{
    const std::optional<QVariant> stored = normalised(value);
    if (!stored) {
        qCWarning(lcStore) << "store" << _name << "cannot keep a value of type"
                           << value.metaType().name() << "under" << key;
        return false;
    }
    // The map changes before the write and is not rolled back when save() fails.
    _values.insert(key, *stored);
    return save();
}

bool LocalStore::remove(const QString& key)
{
    // A key that is not there counts as removed and costs no write, so true here does not mean
    // that earlier failed changes have reached the disk.
    if (!_values.remove(key))
        return true;
    return save();
}

// Writes even when the store was already empty, so it can create the file.
bool LocalStore::clear()
{
    _values.clear();
    return save();
}

void LocalStore::load()
{
    QFile file(_path);
    // The state stays Missing, and the first save creates the file.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        _fileState = FileState::Unreadable;
        qCCritical(lcStore).noquote() << "store" << _name << "opened empty:" << _path
                                      << u"cannot be read (%1);"_s.arg(file.errorString())
                                      << "it is left as it is and changes last for this run only";
        return;
    }
    QString problem;
    // Filled aside from _values, so that a bad entry late in the file cannot leave the store half
    // loaded.
    QHash<QString, QVariant> values;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    const QJsonObject root = document.object();
    // Tested first: a document that failed to parse has an empty root and would otherwise be
    // reported as an unknown version.
    if (parseError.error != QJsonParseError::NoError) {
        problem = parseError.errorString();
    } else if (root.value(FORMAT_KEY).toInt() != FORMAT_VERSION || !root.value(VALUES).isObject()) {
        problem = u"not a store file of a known version"_s;
    } else {
        const QJsonObject entries = root.value(VALUES).toObject();
        for (auto it = entries.begin(); it != entries.end() && problem.isEmpty(); ++it) {
            const std::optional<QVariant> value = fromJson(it.value());
            if (value)
                values.insert(it.key(), *value);
            else
                problem = u"the value of %1 cannot be read"_s.arg(it.key());
        }
    }
    if (problem.isEmpty()) {
        _values = std::move(values);
        _fileState = FileState::Read;
        return;
    }
    // Unlike Unreadable, this state does not stop save(): the next change writes a file holding
    // only what was set since opening.
    _fileState = FileState::Damaged;
    const QString keptAs = StoreFiles::setAside(_path);
    qCWarning(lcStore).noquote() << "store" << _name << "opened empty:" << _path
                                 << u"is unreadable (%1), kept as"_s.arg(problem) << keptAs;
}

bool LocalStore::save()
{
    // Returns before the write report, so the reason load() has logged is not repeated at every
    // change.
    if (_fileState == FileState::Unreadable)
        return false;
    QJsonObject entries;
    // The whole map is encoded again for a single change, so the cost of setValue() grows with
    // everything in the store.
    for (auto it = _values.cbegin(); it != _values.cend(); ++it)
        entries.insert(it.key(), toJson(it.value()));
    const QJsonObject root{{FORMAT_KEY, FORMAT_VERSION}, {VALUES, entries}};
    QString error;
    // Empty permissions make writeAtomically() skip setting any. The report logs only when writing
    // starts or stops failing, and hands the result through.
    const bool written = StoreFiles::writeAtomically(
        _path, QJsonDocument(root).toJson(QJsonDocument::Indented), {}, &error, _beforeCommit);
    return _writeReport.note(written, _name, _path, error);
}
