#pragma once

#include <QList>
#include <QPointF>
#include <QtGlobal>

#include <deque>

// The last minute of one user's live delay in milliseconds, for the row's number and its small
// graph. Samples come as often as the delay is measured; the graph keeps the highest delay of
// each half second, so a minute is 120 points whatever the rate. A delay that is not a number
// or negative (nothing measured) leaves a gap.
class DelayHistory
{
public:
    static constexpr qint64 SPAN_MS = 60000;
    static constexpr qint64 STEP_MS = 500;

    // nowMs: monotonic time of the measurement; seconds: the delay as the stream reports it.
    void add(qint64 nowMs, double seconds);
    void clear();

    // The last measured delay in whole milliseconds, -1 when the last sample was a gap.
    int currentMs() const { return _currentMs; }
    // Points of the graph, oldest first: x is the end of each half second in milliseconds
    // before nowMs (above -60000, up to 0), y its highest delay in ms. A half second without a
    // measurement has no point: the line breaks where x jumps by more than STEP_MS.
    QList<QPointF> points(qint64 nowMs) const;
    // The highest delay of the minute, 0 when there is none: the graph's scale.
    double peakMs(qint64 nowMs) const;

private:
    struct Step
    {
        qint64 startMs;
        double peakMs;
    };
    void forget(qint64 nowMs);

    std::deque<Step> _steps;
    int _currentMs = -1;
};
