#pragma once

#include <QString>

// One thing a browser asks the receiver to do with one field user.
struct WebControlRequest
{
    enum class Action
    {
        OnAir,
        CueOn,
        CueOff,
        Mute,
        Unmute,
        Remove
    };

    Action action = Action::OnAir;
    QString userId;

    bool operator==(const WebControlRequest&) const = default;
};
