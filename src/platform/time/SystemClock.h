#pragma once

#include "Clock.h"

#include <QElapsedTimer>

// The real clock: QDateTime for wall time, QElapsedTimer and QTimer for the rest.
class SystemClock final : public Clock
{
public:
    SystemClock();

    qint64 currentMSecsSinceEpoch() const override;
    qint64 monotonicMs() const override;
    std::unique_ptr<Timer> createTimer(qint64 intervalMs, bool repeating = true) override;
    void callLater(qint64 delayMs, const QObject* context, std::function<void()> fn) override;

private:
    QElapsedTimer _elapsed;
};
