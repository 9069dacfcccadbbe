#pragma once

#include "shared/interfaces/Event.h"

// What the remote's connection tells its screen beyond the connection events.
class RemoteEvent : public Event
{
public:
    // The channel-control object holds the empty command: no receiver is running.
    static inline const QString NO_RECEIVER = QStringLiteral("noReceiver");

    explicit RemoteEvent(QString type, bool bubbles = false, QVariant data = {});

    std::unique_ptr<Event> clone() const override;

protected:
    RemoteEvent(const RemoteEvent&) = default;
    RemoteEvent& operator=(const RemoteEvent&) = default;
};
