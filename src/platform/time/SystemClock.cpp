#include "SystemClock.h"

#include <QObject>
#include <QTimer>

namespace {

class SystemTimer final : public Timer
{
public:
    SystemTimer(qint64 intervalMs, bool repeating)
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(static_cast<int>(intervalMs));
        _timer.setSingleShot(!repeating);
        QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] { fire(); });
    }

    void start() override
    {
        if (!_timer.isActive())
            _timer.start();
    }
    void stop() override { _timer.stop(); }
    bool isActive() const override { return _timer.isActive(); }
    void setInterval(qint64 ms) override
    {
        const bool running = _timer.isActive();
        _timer.setInterval(static_cast<int>(ms));
        if (running)
            _timer.start();
    }
    qint64 interval() const override { return _timer.interval(); }
    void setSingleShot(bool singleShot) override { _timer.setSingleShot(singleShot); }
    bool isSingleShot() const override { return _timer.isSingleShot(); }

private:
    QTimer _timer;
};

} // namespace

SystemClock::SystemClock()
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
    return std::make_unique<SystemTimer>(intervalMs, repeating);
}

void SystemClock::callLater(qint64 delayMs, const QObject* context, std::function<void()> fn)
{
    if (context)
        QTimer::singleShot(static_cast<int>(delayMs), context, std::move(fn));
    else
        QTimer::singleShot(static_cast<int>(delayMs), std::move(fn));
}
