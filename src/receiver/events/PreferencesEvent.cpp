/*
 * Builds preferences events and copies them through the base type's clone().
 */
#include "PreferencesEvent.h"

PreferencesEvent::PreferencesEvent(QString type, bool bubbles) : Event(std::move(type), bubbles) {}

std::unique_ptr<Event> PreferencesEvent::clone() const
{
    return std::unique_ptr<Event>(new PreferencesEvent(*this));
}
