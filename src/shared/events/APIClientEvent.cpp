/*
 * Builds and copies the web API client's answers; the JSON is stored twice, as the base's generic
 * data and as a typed member.
 */
#include "APIClientEvent.h"

APIClientEvent::APIClientEvent(QString type, APIRequestHandle request, QJsonValue objData,
                               int httpStatus)
    : Event(std::move(type), false, QVariant::fromValue(objData)), _request(request),
      _objData(std::move(objData)), _httpStatus(httpStatus)
{
}

std::unique_ptr<Event> APIClientEvent::clone() const
{
    return std::unique_ptr<Event>(new APIClientEvent(*this));
}
