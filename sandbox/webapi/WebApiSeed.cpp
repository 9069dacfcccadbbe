/*
 * Reads accounts and regions from JSON, checks them once, then answers lookups by scanning its
 * lists. load adds the file name to the errors of parse, which fills a local seed, so a failure
 * never hands out a half-filled one. Lookups return copies: those of users go through
 * withoutCredentials, and region puts the host name override into its copy, so the stored records
 * stay as loaded.
 */
#include "WebApiSeed.h"

#include <QFile>
#include <QJsonDocument>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

// Works on its own copy, so the stored record keeps the password that signIn compares with.
QJsonObject withoutCredentials(QJsonObject user)
{
    user.remove(u"Password"_s);
    return user;
}

// A where value matches a member when both are equal, or when one is a number and the other
// its decimal text (legacy ids come as numbers and as texts).
QString comparable(const QJsonValue& value)
{
    // The number 42 becomes "42" and so equals the text "42".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (value.isString())
        return value.toString();
    // A JSON document needs an array or object at the top, hence the wrapping: true compares as
    // "[true]".
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// A missing member, one of another type and an empty text all fail.
bool requireText(const QJsonObject& object, const QString& member, const QString& what,
                 QString* error)
{
    if (object.value(member).isString() && !object.value(member).toString().isEmpty())
        return true;
    *error = u"%1 without a text \"%2\""_s.arg(what, member);
    return false;
}

} // namespace

std::optional<WebApiSeed> WebApiSeed::load(const QString& file, QString* error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = u"cannot read the seed file %1: %2"_s.arg(file, in.errorString());
        return std::nullopt;
    }
    auto seed = parse(in.readAll(), error);
    // The new text is built in full before the assignment, so the old error can be part of it.
    if (!seed)
        *error = u"seed file %1: %2"_s.arg(file, *error);
    return seed;
}

std::optional<WebApiSeed> WebApiSeed::parse(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error =
            u"not JSON at offset %1: %2"_s.arg(parseError.offset).arg(parseError.errorString());
        return std::nullopt;
    }
    if (!doc.isObject() || !doc.object().value(u"users"_s).isArray() ||
        !doc.object().value(u"regions"_s).isArray()) {
        *error = u"expected an object with the lists \"users\" and \"regions\""_s;
        return std::nullopt;
    }
    WebApiSeed seed;
    QSet<QString> ids;
    for (const QJsonValue& value : doc.object().value(u"users"_s).toArray()) {
        // An entry that is not an object becomes an empty one here and fails the Id check.
        const QJsonObject user = value.toObject();
        if (!requireText(user, u"Id"_s, u"a user"_s, error) ||
            !requireText(user, u"Role"_s, u"user "_s + user.value(u"Id"_s).toString(), error))
            return std::nullopt;
        // user returns the first match, so a second record with the same Id could never be reached
        // through it.
        if (ids.contains(user.value(u"Id"_s).toString())) {
            *error = u"two users with the Id %1"_s.arg(user.value(u"Id"_s).toString());
            return std::nullopt;
        }
        ids.insert(user.value(u"Id"_s).toString());
        seed._users.append(user);
    }
    for (const QJsonValue& value : doc.object().value(u"regions"_s).toArray()) {
        const QJsonObject region = value.toObject();
        if (!requireText(region, u"Id"_s, u"a region"_s, error) ||
            !requireText(region, u"HostName"_s, u"region "_s + region.value(u"Id"_s).toString(),
                         error))
            return std::nullopt;
        seed._regions.append(region);
    }
    return seed;
}

std::optional<QJsonObject> WebApiSeed::user(const QString& id) const
{
    for (const QJsonObject& user : _users) {
        if (user.value(u"Id"_s).toString() == id)
            return withoutCredentials(user);
    }
    return std::nullopt;
}

QJsonArray WebApiSeed::users(const QJsonObject& where) const
{
    QJsonArray found;
    for (const QJsonObject& user : _users) {
        // An empty where leaves this true, so every user is found. The contains check matters for
        // null: without it a missing member would compare equal to a null in where.
        bool matches = true;
        for (auto it = where.begin(); it != where.end() && matches; ++it)
            matches = user.contains(it.key()) &&
                      comparable(user.value(it.key())) == comparable(it.value());
        if (matches)
            found.append(withoutCredentials(user));
    }
    return found;
}

std::optional<QJsonObject> WebApiSeed::signIn(const QString& identifier,
                                              const QString& password) const
{
    // A user without "Username" or "Password" reads as empty texts below, so empty credentials
    // would otherwise match such a record.
    if (identifier.isEmpty() || password.isEmpty())
        return std::nullopt;
    for (const QJsonObject& user : _users) {
        if (user.value(u"Username"_s).toString() == identifier &&
            user.value(u"Password"_s).toString() == password)
            return withoutCredentials(user);
    }
    return std::nullopt;
}

std::optional<QJsonObject> WebApiSeed::region(const QString& id) const
{
    // Iterates by value because the host name may be replaced in the copy.
    for (QJsonObject region : _regions) {
        if (region.value(u"Id"_s).toString() == id) {
            if (!_regionHostName.isEmpty())
                region.insert(u"HostName"_s, _regionHostName);
            return region;
        }
    }
    return std::nullopt;
}

std::optional<QJsonObject> WebApiSeed::userWithImage(const QString& fileName) const
{
    for (const QJsonObject& record : _users) {
        // Users without "Properties" or "Image" give an undefined value; isString keeps an empty
        // fileName from matching them.
        const QJsonValue image = record.value(u"Properties"_s).toObject().value(u"Image"_s);
        if (image.isString() && image.toString() == fileName)
            return user(record.value(u"Id"_s).toString());
    }
    return std::nullopt;
}
