/*
 * Reads a region from JSON and writes it back, with a missing or null member read as empty text.
 */
#include "ORVRegion.h"

#include "RecordJson.h"

using namespace Qt::Literals::StringLiterals;

ORVRegion::ORVRegion(const QJsonObject& object)
    : _id(RecordJson::textOrEmpty(object.value(u"Id"_s))),
      _hostName(RecordJson::textOrEmpty(object.value(u"HostName"_s)))
{
}

QJsonObject ORVRegion::toJson() const
{
    return QJsonObject{{u"Id"_s, _id}, {u"HostName"_s, _hostName}};
}
