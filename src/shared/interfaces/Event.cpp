/*
 * Holds an event's common fields; derived events override clone() to keep theirs.
 */
#include "Event.h"

Event::Event(QString type, bool bubbles, QVariant data)
    : _type(std::move(type)), _bubbles(bubbles), _data(std::move(data))
{
}

std::unique_ptr<Event> Event::clone() const
{
    return std::unique_ptr<Event>(new Event(*this));
}
