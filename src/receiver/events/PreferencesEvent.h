/*
 * Defines an event that adds only a type name to its base.
 */
#pragma once

#include "shared/interfaces/Event.h"

// Raised on the preferences' event source; carries no data.
class PreferencesEvent : public Event
{
public:
    static inline const QString CHANNEL_MUTE_SETTING_CHANGED =
        QStringLiteral("channelMuteSettingChanged");

    explicit PreferencesEvent(QString type, bool bubbles = false);

    std::unique_ptr<Event> clone() const override;

protected:
    // Protected, so that outside code copies an event through clone() and cannot slice it.
    PreferencesEvent(const PreferencesEvent&) = default;
    PreferencesEvent& operator=(const PreferencesEvent&) = default;
};
