#pragma once

#include "IEventDispatcher.h"

#include <QString>

// The window's frame signal: "enterFrame" events at the screen's rate while anything listens,
// whose data is the frame's duration in seconds (double); only what they change is drawn.
// Per-frame work (meters, frame watch, busy indicator) listens here, so tests drive it with a
// fake one.
class IFrameClock : public virtual IEventDispatcher
{
public:
    static inline const QString ENTER_FRAME = QStringLiteral("enterFrame");

    ~IFrameClock() override = default;

    // Seconds since this clock's first frame; moves only with frames.
    virtual double elapsedSeconds() const = 0;
};
