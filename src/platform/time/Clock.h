#pragma once

#include "Timer.h"

#include <QDateTime>

#include <functional>
#include <memory>

class QObject;

// The one source of "now" and of timers. Production uses SystemClock, tests FakeClock.
class Clock
{
public:
    virtual ~Clock() = default;

    // Wall time as Unix time in milliseconds.
    virtual qint64 currentMSecsSinceEpoch() const = 0;
    // Wall time as local date and time.
    QDateTime currentDateTime() const;
    // Monotonic milliseconds from an arbitrary origin; never goes back.
    virtual qint64 monotonicMs() const = 0;

    virtual std::unique_ptr<Timer> createTimer(qint64 intervalMs, bool repeating = true) = 0;

    // Calls fn once after delayMs, unless context is destroyed first.
    virtual void callLater(qint64 delayMs, const QObject* context, std::function<void()> fn) = 0;
};
