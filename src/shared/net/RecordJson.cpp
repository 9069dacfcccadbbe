/*
 * Converts loosely typed JSON members by their actual type, so an id sent as 57 or as "57" ends up
 * as the same text. Lists, objects, null and missing members take the default branches: no text,
 * and not truthy.
 */
#include "RecordJson.h"

#include <QLocale>

#include <cmath>

namespace RecordJson {

namespace {

// Largest double below which every whole number is exact.
constexpr double EXACT_WHOLE_LIMIT = 9007199254740992.0; // 2^53

QString numberText(double number)
{
    // The limit keeps the cast within qint64 and turns away infinity. Whole numbers printed as
    // integers get no exponent, which the general format below may use for large ones.
    if (std::trunc(number) == number && std::fabs(number) < EXACT_WHOLE_LIMIT)
        return QString::number(static_cast<qint64>(number));
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

} // namespace

std::optional<QString> text(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return std::nullopt;
    }
}

QString textOrEmpty(const QJsonValue& value)
{
    return text(value).value_or(QString());
}

bool isTruthy(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0.0;
    case QJsonValue::String:
        return !value.toString().isEmpty();
    default:
        return false;
    }
}

} // namespace RecordJson
