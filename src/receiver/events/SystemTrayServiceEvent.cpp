/*
 * Passes false as the base's bubbling flag and clones through the protected copy constructor.
 */
#include "SystemTrayServiceEvent.h"

SystemTrayServiceEvent::SystemTrayServiceEvent(QString type) : Event(std::move(type), false) {}

std::unique_ptr<Event> SystemTrayServiceEvent::clone() const
{
    return std::unique_ptr<Event>(new SystemTrayServiceEvent(*this));
}
