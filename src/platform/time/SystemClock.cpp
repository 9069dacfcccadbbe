/*
 * Supplies real time and real timers on top of Qt. A timer whose interval fits one part runs as a
 * plain QTimer; a longer one is a chain of single-shot waits measured against a deadline, and its
 * callback runs only once that deadline has passed. Starting, changing the interval and repeating
 * a long period all go through the same arming step, which picks between the two ways.
 */
#include "SystemClock.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// A QTimer holds its interval in an int of milliseconds (under 25 days): a longer period is
// waited for in parts of at most longestPartMs, against a deadline.
class SystemTimer final : public Timer
{
public:
    SystemTimer(qint64 intervalMs, bool repeating, qint64 longestPartMs)
        : _intervalMs(intervalMs), _singleShot(!repeating), _longestPartMs(longestPartMs)
    {
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] { onTimeout(); });
    }

    void start() override
    {
        if (!_timer.isActive())
            arm();
    }
    void stop() override { _timer.stop(); }
    bool isActive() const override { return _timer.isActive(); }
    void setInterval(qint64 ms) override
    {
        _intervalMs = ms;
        if (_timer.isActive())
            arm();
    }
    qint64 interval() const override { return _intervalMs; }
    void setSingleShot(bool singleShot) override
    {
        _singleShot = singleShot;
        // During a long period the QTimer has to stay single-shot. onTimeout() reads _singleShot
        // when the period ends, so the change still counts.
        if (!_inParts)
            _timer.setSingleShot(singleShot);
    }
    bool isSingleShot() const override { return _singleShot; }

private:
    void arm()
    {
        const qint64 interval = std::max<qint64>(_intervalMs, 0);
        _inParts = interval > _longestPartMs;
        if (!_inParts) {
            // The usual case: Qt's own repeating timer, which keeps its rhythm.
            _timer.setSingleShot(_singleShot);
            _timer.start(static_cast<int>(interval));
            return;
        }
        _due = QDeadlineTimer(interval, Qt::PreciseTimer);
        _timer.setSingleShot(true);
        armPart();
    }

    void armPart()
    {
        // With an interval of 250 and parts of 100 the waits are 100, 100 and about 50. Measuring
        // against the deadline keeps a late part from delaying the end.
        const qint64 left = std::max<qint64>(_due.remainingTime(), 0);
        _timer.start(static_cast<int>(std::min(left, _longestPartMs)));
    }

    void onTimeout()
    {
        if (_inParts) {
            if (_due.remainingTime() > 0) {
                armPart();
                return;
            }
            // Armed again before the callback runs, so that a stop() or setInterval() made there
            // has the last word.
            if (!_singleShot)
                arm();
        }
        fire(); // last: the callback may destroy the timer
    }

    QTimer _timer;
    qint64 _intervalMs;
    bool _singleShot;
    qint64 _longestPartMs;
    bool _inParts = false;
    QDeadlineTimer _due;
};

// The same limit for one-off calls.
int boundedDelay(qint64 delayMs)
{
    // A negative delay becomes 0, and one above the int range is cut to 2147483647 ms.
    return static_cast<int>(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max()));
}

} // namespace

SystemClock::SystemClock(qint64 longestTimerPartMs) : _longestTimerPartMs(longestTimerPartMs)
{
    _elapsed.start();
}

qint64 SystemClock::currentMSecsSinceEpoch() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 SystemClock::monotonicMs() const
{
    return _elapsed.elapsed();
}

std::unique_ptr<Timer> SystemClock::createTimer(qint64 intervalMs, bool repeating)
{
    return std::make_unique<SystemTimer>(intervalMs, repeating, _longestTimerPartMs);
}

void SystemClock::callLater(qint64 delayMs, const QObject* context, std::function<void()> fn)
{
    // With a context, Qt drops the call if that object is destroyed first.
    if (context)
        QTimer::singleShot(boundedDelay(delayMs), context, std::move(fn));
    else
        QTimer::singleShot(boundedDelay(delayMs), std::move(fn));
}
