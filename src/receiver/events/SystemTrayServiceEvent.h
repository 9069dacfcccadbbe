/*
 * Defines the notices of the tray service, told apart by their type string alone. Copying is
 * protected, so code holding only the base type duplicates one through clone(), which keeps the
 * concrete class.
 */
#pragma once

#include "shared/interfaces/Event.h"

// Raised on the tray service; never bubbles, carries no data.
class SystemTrayServiceEvent : public Event
{
public:
    static inline const QString PREPARING_UPDATE = QStringLiteral("preparingUpdate");
    static inline const QString CLICKED_RESTART = QStringLiteral("clickedRestart");
    static inline const QString CLICKED_EXIT = QStringLiteral("clickedExit");

    explicit SystemTrayServiceEvent(QString type);

    std::unique_ptr<Event> clone() const override;

protected:
    SystemTrayServiceEvent(const SystemTrayServiceEvent&) = default;
    SystemTrayServiceEvent& operator=(const SystemTrayServiceEvent&) = default;
};
