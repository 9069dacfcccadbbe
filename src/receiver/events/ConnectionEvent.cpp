/*
 * Builds connection events that carry a user beside the base event's data.
 */
#include "ConnectionEvent.h"

ConnectionEvent::ConnectionEvent(QString type, ORVUserPtr user)
    : Event(std::move(type)), _user(std::move(user))
{
}

ConnectionEvent::ConnectionEvent(QString type, bool bubbles, QVariant data, ORVUserPtr user)
    : Event(std::move(type), bubbles, std::move(data)), _user(std::move(user))
{
}

std::unique_ptr<Event> ConnectionEvent::clone() const
{
    // std::make_unique could not reach the protected copy constructor.
    return std::unique_ptr<Event>(new ConnectionEvent(*this));
}
