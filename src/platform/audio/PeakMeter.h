#pragma once

#include <QtGlobal>

// The peak level of the last full period of samples, 0 to 100; -1 before the first period.
// Callers that already walk the samples give their own peak, so nothing is read twice.
class PeakMeter
{
public:
    explicit PeakMeter(qint64 periodSamples) : _period(qMax<qint64>(1, periodSamples)) {}

    void add(const qint16* samples, qint64 count);
    // peak: the largest magnitude among count samples (0 to 32768).
    void addPeak(int peak, qint64 count);
    double level() const { return _level; }
    void reset();
    // Nothing is playing: the level is 0 from now on.
    void silence()
    {
        _count = 0;
        _peak = 0;
        _level = 0;
    }

private:
    qint64 _period;
    qint64 _count = 0;
    int _peak = 0;
    double _level = -1;
};
