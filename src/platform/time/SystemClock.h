#pragma once

#include "Clock.h"

#include <QElapsedTimer>

#include <limits>

// The real clock: QDateTime for wall time, QElapsedTimer and QTimer for the rest.
class SystemClock final : public Clock
{
public:
    // Timers longer than longestTimerPartMs wait in parts of that length; tests shorten it.
    explicit SystemClock(qint64 longestTimerPartMs = std::numeric_limits<int>::max());

    qint64 currentMSecsSinceEpoch() const override;
    qint64 monotonicMs() const override;
    std::unique_ptr<Timer> createTimer(qint64 intervalMs, bool repeating = true) override;
    void callLater(qint64 delayMs, const QObject* context, std::function<void()> fn) override;

private:
    QElapsedTimer _elapsed;
    qint64 _longestTimerPartMs;
};
