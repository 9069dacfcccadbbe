#pragma once

#include "shared/interfaces/Event.h"

// What a channel slot reports: "change" when on air, cue or mute takes a new value, "update"
// when the live delay does.
class ChannelSlotEvent : public Event
{
public:
    static inline const QString CHANGE = QStringLiteral("change");
    static inline const QString UPDATE = QStringLiteral("update");

    explicit ChannelSlotEvent(QString type) : Event(std::move(type)) {}

    std::unique_ptr<Event> clone() const override
    {
        return std::unique_ptr<Event>(new ChannelSlotEvent(*this));
    }

protected:
    ChannelSlotEvent(const ChannelSlotEvent&) = default;
    ChannelSlotEvent& operator=(const ChannelSlotEvent&) = default;
};
