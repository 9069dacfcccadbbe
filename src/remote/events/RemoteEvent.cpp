/*
 * Builds the remote's event and copies it with its own type kept.
 */
#include "RemoteEvent.h"

RemoteEvent::RemoteEvent(QString type, bool bubbles, QVariant data)
    : Event(std::move(type), bubbles, std::move(data))
{
}

std::unique_ptr<Event> RemoteEvent::clone() const
{
    // std::make_unique could not reach the protected copy constructor.
    return std::unique_ptr<Event>(new RemoteEvent(*this));
}
