#pragma once

#include "IEventDispatcher.h"

#include <QString>

// The window's frame signal: one "enterFrame" event per drawn frame, whose data is the
// frame's duration in seconds (double). Per-frame work (meters, frame watch, busy
// indicator) listens here, so tests drive it with a fake one.
class IFrameClock : public virtual IEventDispatcher
{
public:
    static inline const QString ENTER_FRAME = QStringLiteral("enterFrame");

    ~IFrameClock() override = default;

    // Seconds since this clock's first frame; moves only with frames.
    virtual double elapsedSeconds() const = 0;
};
