/*
 * Carries a row index with the event and keeps it when the event is cloned.
 */
#include "AccountListEvent.h"

AccountListEvent::AccountListEvent(QString type, int index, bool bubbles)
    : Event(std::move(type), bubbles), _index(index)
{
}

std::unique_ptr<Event> AccountListEvent::clone() const
{
    return std::unique_ptr<Event>(new AccountListEvent(*this));
}
