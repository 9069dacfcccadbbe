#pragma once

#include "shared/interfaces/Event.h"
#include "shared/interfaces/EventDispatcher.h"
#include "shared/interfaces/IFrameClock.h"

// Frames on demand: each frame() raises "enterFrame" with the given duration.
class FakeFrameClock final : public EventDispatcher, public IFrameClock
{
public:
    void frame(double seconds = 1.0 / 60.0)
    {
        _elapsed += seconds;
        dispatchEvent(Event(ENTER_FRAME, false, seconds));
    }
    // Many frames of one duration, e.g. frames(300) for five seconds at 60 Hz.
    void frames(int count, double seconds = 1.0 / 60.0)
    {
        for (int i = 0; i < count; ++i)
            frame(seconds);
    }
    double elapsedSeconds() const override { return _elapsed; }

private:
    double _elapsed = 0.0;
};
