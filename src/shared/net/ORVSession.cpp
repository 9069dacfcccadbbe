/*
 * Reads a session's id and events; user and client stay null until set.
 */
#include "ORVSession.h"

#include "RecordJson.h"

using namespace Qt::Literals::StringLiterals;

ORVSession::ORVSession(const QJsonObject& object)
    : _id(RecordJson::textOrEmpty(object.value(u"Id"_s))),
      _events(object.value(u"Events"_s).toArray())
{
}
