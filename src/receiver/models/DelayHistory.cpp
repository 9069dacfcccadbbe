/*
 * Folds delay samples into half-second steps that keep their peak; add() drops the outdated ones,
 * and points() filters by age again because time passes without samples.
 */
#include "DelayHistory.h"

#include <cmath>

void DelayHistory::add(qint64 nowMs, double seconds)
{
    forget(nowMs);
    if (!std::isfinite(seconds) || seconds < 0) {
        _currentMs = -1;
        return;
    }
    const double ms = seconds * 1000;
    _currentMs = static_cast<int>(std::lround(qMin(ms, 1e9)));
    // Rounds down to the step: 1730 gives 1500, so samples from 1500 to 1999 share one peak.
    const qint64 start = nowMs - nowMs % STEP_MS;
    if (!_steps.empty() && _steps.back().startMs == start)
        _steps.back().peakMs = qMax(_steps.back().peakMs, ms);
    else if (_steps.empty() || _steps.back().startMs < start)
        _steps.push_back({start, ms});
}

void DelayHistory::clear()
{
    _steps.clear();
    _currentMs = -1;
}

void DelayHistory::forget(qint64 nowMs)
{
    while (!_steps.empty() && _steps.front().startMs + STEP_MS <= nowMs - SPAN_MS)
        _steps.pop_front();
}

QList<QPointF> DelayHistory::points(qint64 nowMs) const
{
    QList<QPointF> result;
    for (const Step& step : _steps) {
        // The running step ends in the future and is capped at 0: start 1500 asked at 1730 gives
        // 270, hence 0.
        const qint64 age = qMin<qint64>(0, step.startMs + STEP_MS - nowMs);
        if (age > -SPAN_MS)
            result.append(QPointF(double(age), step.peakMs));
    }
    return result;
}

double DelayHistory::peakMs(qint64 nowMs) const
{
    double peak = 0;
    for (const QPointF& point : points(nowMs))
        peak = qMax(peak, point.y());
    return peak;
}
