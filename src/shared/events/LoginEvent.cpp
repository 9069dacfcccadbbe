/*
 * Stores the login JSON both as generic event data and typed; a later setData() changes only the
 * former.
 */
#include "LoginEvent.h"

LoginEvent::LoginEvent(QString type, bool bubbles, QJsonValue objData)
    : Event(std::move(type), bubbles, QVariant::fromValue(objData)), _objData(std::move(objData))
{
}

std::unique_ptr<Event> LoginEvent::clone() const
{
    return std::unique_ptr<Event>(new LoginEvent(*this));
}
