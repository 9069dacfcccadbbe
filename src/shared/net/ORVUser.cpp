/*
 * Builds a user from a web API object, flattening the nested "Properties" into plain fields, and
 * writes it out with the effective id beside the raw one. The client is not read from the object
 * and stays null until setClient() is called.
 */
#include "ORVUser.h"

#include "RecordJson.h"

using namespace Qt::Literals::StringLiterals;

ORVUser::ORVUser(const QJsonObject& object)
    : _rawId(RecordJson::textOrEmpty(object.value(u"Id"_s))),
      _legacyId(RecordJson::text(object.value(u"LegacyId"_s))),
      _name(RecordJson::textOrEmpty(object.value(u"Name"_s))),
      _ownedBy(RecordJson::textOrEmpty(object.value(u"OwnedBy"_s)))
{
    // A missing or non-object "Properties" becomes an empty object, so the image stays unset and
    // the receiver flag false.
    const QJsonObject properties = object.value(u"Properties"_s).toObject();
    std::optional<QString> image = RecordJson::text(properties.value(u"Image"_s));
    if (image && !image->isEmpty())
        _image = std::move(image);
    _isPrimaryReceiver = RecordJson::isTruthy(properties.value(u"IsPrimaryReceiver"_s));
}

ORVUserPtr ORVUser::makeBadUser(const QString& userId, const QString& clientId)
{
    // Goes through the normal constructor without a LegacyId, so Id() returns the given userId
    // unchanged.
    return std::make_shared<ORVUser>(
        QJsonObject{{u"Id"_s, userId}, {u"Name"_s, BAD_USER_NAME}, {u"OwnedBy"_s, clientId}});
}

QString ORVUser::Id() const
{
    return _legacyId && !_legacyId->isEmpty() ? *_legacyId : _rawId;
}

QJsonObject ORVUser::toJson() const
{
    return QJsonObject{{u"Client"_s, _client ? QJsonValue(_client->toJson()) : QJsonValue()},
                       {u"Id"_s, Id()},
                       {u"Image"_s, _image ? QJsonValue(*_image) : QJsonValue()},
                       {u"IsPrimaryReceiver"_s, _isPrimaryReceiver},
                       {u"Name"_s, _name},
                       {u"OwnedBy"_s, _ownedBy},
                       {u"RawId"_s, _rawId}};
}

bool ORVUser::operator==(const ORVUser& other) const
{
    // Clients compare by content, so separately loaded but equal ones match; one missing client
    // against a present one does not.
    const bool sameClient =
        _client == other._client || (_client && other._client && *_client == *other._client);
    return _rawId == other._rawId && _legacyId == other._legacyId && _name == other._name &&
           _ownedBy == other._ownedBy && _image == other._image &&
           _isPrimaryReceiver == other._isPrimaryReceiver && sameClient;
}
