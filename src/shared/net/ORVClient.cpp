/*
 * Builds the organisation record from a web API object and writes it back out as JSON, with the
 * legacy id taking precedence in Id().
 */
#include "ORVClient.h"

#include "RecordJson.h"

using namespace Qt::Literals::StringLiterals;

ORVClient::ORVClient(const QJsonObject& object)
    : _rawId(RecordJson::textOrEmpty(object.value(u"Id"_s))),
      _legacyId(RecordJson::text(object.value(u"LegacyId"_s)))
{
    const QJsonValue region = object.value(u"Region"_s);
    if (region.isObject())
        _region = std::make_shared<ORVRegion>(region.toObject());
}

QString ORVClient::Id() const
{
    // An empty legacy id counts as none: LegacyId "" with Id 57 gives "57".
    return _legacyId && !_legacyId->isEmpty() ? *_legacyId : _rawId;
}

QJsonObject ORVClient::toJson() const
{
    return QJsonObject{{u"Id"_s, Id()},
                       {u"RawId"_s, _rawId},
                       {u"Region"_s, _region ? QJsonValue(_region->toJson()) : QJsonValue()}};
}

bool ORVClient::operator==(const ORVClient& other) const
{
    // Equal pointers cover a shared region and two missing ones; otherwise both must exist and
    // match by value.
    const bool sameRegion =
        _region == other._region || (_region && other._region && *_region == *other._region);
    return _rawId == other._rawId && _legacyId == other._legacyId && sameRegion;
}
