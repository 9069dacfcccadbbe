/*
 * Implements virtual time. Timers enter themselves in the clock's schedule when armed, and
 * advance() repeatedly takes out the earliest, sets the time to its due moment and ticks it. A
 * timer has at most one slot, because arming removes the old one first. The schedule holds plain
 * pointers, so a timer leaves it on destruction, and a dying clock detaches the timers still in
 * it.
 */
#include "FakeClock.h"

#include <QObject>
#include <QPointer>

#include <limits>
#include <vector>

class FakeClock::FakeTimer final : public Timer
{
public:
    FakeTimer(FakeClock* clock, qint64 intervalMs, bool repeating)
        : _clock(clock), _interval(intervalMs), _singleShot(!repeating)
    {
    }
    ~FakeTimer() override
    {
        if (_clock)
            _clock->unschedule(this);
    }

    void start() override
    {
        // Starting an active timer keeps its due time, while setInterval() counts anew from now: a
        // 1000 ms timer set to 500 at time 400 is due at 900.
        if (!_active)
            arm();
    }
    void stop() override
    {
        _active = false;
        if (_clock)
            _clock->unschedule(this);
    }
    bool isActive() const override { return _active; }
    void setInterval(qint64 ms) override
    {
        _interval = ms;
        if (_active)
            arm();
    }
    qint64 interval() const override { return _interval; }
    void setSingleShot(bool singleShot) override { _singleShot = singleShot; }
    bool isSingleShot() const override { return _singleShot; }

    void detach() { _clock = nullptr; }
    // A timer of callLater, which deletes itself when it fires.
    void setSelfOwned() { _selfOwned = true; }
    bool selfOwned() const { return _selfOwned; }

    // Called by the clock when due; the callback may destroy this timer.
    void tick()
    {
        // State is settled before fire(), since the callback may stop, restart or destroy this
        // timer; no member may be touched afterwards. A repeating timer is re-armed from its own
        // due time, so at 100 ms advance(250) fires at 100 and 200.
        if (_singleShot)
            _active = false;
        else
            arm();
        fire();
    }

private:
    void arm()
    {
        _active = true;
        if (_clock) {
            _clock->unschedule(this);
            // A repeating timer of 0 ms would never let time move on.
            _clock->schedule(this, _clock->_now + std::max<qint64>(_interval, _singleShot ? 0 : 1));
        }
    }

    FakeClock* _clock;
    qint64 _interval;
    bool _singleShot;
    bool _active = false;
    bool _selfOwned = false;
};

FakeClock::FakeClock(qint64 wallMs) : _wallOffset(wallMs) {}

FakeClock::~FakeClock()
{
    // Self-owned timers are only collected here and deleted after the loop. Being detached, they
    // no longer call back into the schedule, and their callbacks never run.
    std::vector<FakeTimer*> unfired;
    for (auto& [seq, slot] : _scheduled) {
        slot.timer->detach();
        if (slot.timer->selfOwned())
            unfired.push_back(slot.timer);
    }
    _scheduled.clear();
    // Calls that never came due go with the clock.
    for (FakeTimer* timer : unfired)
        delete timer;
}

std::unique_ptr<Timer> FakeClock::createTimer(qint64 intervalMs, bool repeating)
{
    return std::make_unique<FakeTimer>(this, intervalMs, repeating);
}

void FakeClock::callLater(qint64 delayMs, const QObject* context, std::function<void()> fn)
{
    // The timer owns itself until it fires.
    auto* timer = new FakeTimer(this, delayMs, false);
    timer->setSelfOwned();
    QPointer<const QObject> guard = context;
    // The guard is null both when no context was given and when the context has died. Only the
    // second case must suppress the call.
    const bool hasContext = context != nullptr;
    timer->setCallback([timer, guard, hasContext, fn = std::move(fn)] {
        if (!hasContext || guard)
            fn();
        // This must stay last, as it destroys the timer that this callback belongs to.
        delete timer;
    });
    timer->start();
}

quint64 FakeClock::schedule(FakeTimer* timer, qint64 due)
{
    // Re-arming takes a new number, so a restarted timer queues behind others with the same due
    // time.
    const quint64 seq = _nextSequence++;
    _scheduled.emplace(seq, Slot{timer, due});
    return seq;
}

void FakeClock::unschedule(FakeTimer* timer)
{
    for (auto it = _scheduled.begin(); it != _scheduled.end(); ++it) {
        if (it->second.timer == timer) {
            _scheduled.erase(it);
            return;
        }
    }
}

void FakeClock::advance(qint64 ms)
{
    // A negative step counts as 0, and advance(0) still fires whatever is due now.
    const qint64 target = _now + std::max<qint64>(ms, 0);
    for (;;) {
        // Earliest due first; equal due times in the order they were scheduled.
        auto next = _scheduled.end();
        qint64 bestDue = std::numeric_limits<qint64>::max();
        for (auto it = _scheduled.begin(); it != _scheduled.end(); ++it) {
            if (it->second.due < bestDue) {
                bestDue = it->second.due;
                next = it;
            }
        }
        if (next == _scheduled.end() || bestDue > target)
            break;
        FakeTimer* timer = next->second.timer;
        _now = bestDue;
        // The slot goes before the tick because the callback may re-arm or delete the timer. The
        // schedule can change in any way meanwhile, so each round searches it afresh.
        _scheduled.erase(next);
        timer->tick();
    }
    _now = target;
}

int FakeClock::activeTimerCount() const
{
    return static_cast<int>(_scheduled.size());
}
