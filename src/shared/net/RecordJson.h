#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// How the account records read loosely typed members of web API objects.
namespace RecordJson {

// The text form of a member: a text as it is, a number as its decimal digits, a boolean as
// "true" or "false"; none for null, a missing member, a list or an object.
std::optional<QString> text(const QJsonValue& value);

// The same, with none read as the empty text.
QString textOrEmpty(const QJsonValue& value);

// True for JSON true, a non-zero number and a non-empty text.
bool isTruthy(const QJsonValue& value);

} // namespace RecordJson
