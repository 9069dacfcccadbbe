#pragma once

#include <QtGlobal>

#include <functional>

// A timer made by a Clock. start() on a running timer changes nothing;
// restart() begins a fresh period from now.
class Timer
{
public:
    virtual ~Timer() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    // A running timer begins its new period now.
    virtual void setInterval(qint64 ms) = 0;
    virtual qint64 interval() const = 0;

    virtual void setSingleShot(bool singleShot) = 0;
    virtual bool isSingleShot() const = 0;

    // Stops and clears the count of ticks.
    void reset()
    {
        stop();
        _count = 0;
    }
    void restart()
    {
        reset();
        start();
    }
    int currentCount() const { return _count; }

    void setCallback(std::function<void()> callback) { _callback = std::move(callback); }

protected:
    // Called by the implementations at every tick. The callback may destroy the timer.
    void fire()
    {
        ++_count;
        if (_callback) {
            auto callback = _callback;
            callback();
        }
    }

private:
    std::function<void()> _callback;
    int _count = 0;
};
