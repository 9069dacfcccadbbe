#pragma once

#include "platform/time/Clock.h"

#include <map>

// Virtual time for tests: nothing moves until advance(); due timers fire in due order,
// timers created or restarted by a callback included.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(qint64 wallMs = 946684800000); // 2000-01-01T00:00:00Z
    ~FakeClock() override;

    qint64 currentMSecsSinceEpoch() const override { return _wallOffset + _now; }
    qint64 monotonicMs() const override { return _now; }
    std::unique_ptr<Timer> createTimer(qint64 intervalMs, bool repeating = true) override;
    void callLater(qint64 delayMs, const QObject* context, std::function<void()> fn) override;

    // Moves virtual time forward, firing every timer that falls due on the way.
    void advance(qint64 ms);
    // Sets the wall time; monotonic time and timers are not moved.
    void setWallTime(qint64 unixMs) { _wallOffset = unixMs - _now; }
    void setWallTime(const QDateTime& local) { setWallTime(local.toMSecsSinceEpoch()); }

    int activeTimerCount() const;

private:
    class FakeTimer;
    friend class FakeTimer;
    quint64 schedule(FakeTimer* timer, qint64 due);
    void unschedule(FakeTimer* timer);

    struct Slot
    {
        FakeTimer* timer;
        qint64 due;
    };
    std::map<quint64, Slot> _scheduled; // key: order of scheduling
    quint64 _nextSequence = 1;
    qint64 _now = 0;
    qint64 _wallOffset = 0;
};
