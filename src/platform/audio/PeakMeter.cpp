#include "PeakMeter.h"

#include <cstdlib>

void PeakMeter::add(const qint16* samples, qint64 count)
{
    // In period-sized steps, so a long block still ends with the level of its last period.
    while (count > 0) {
        const qint64 step = qMin(count, _period - _count);
        int peak = 0;
        for (qint64 i = 0; i < step; ++i)
            peak = qMax(peak, std::abs(int(samples[i])));
        addPeak(peak, step);
        samples += step;
        count -= step;
    }
}

void PeakMeter::addPeak(int peak, qint64 count)
{
    _peak = qMax(_peak, peak);
    _count += count;
    if (_count >= _period) {
        _level = qMin(100.0, _peak * 100.0 / 32767.0);
        _peak = 0;
        _count = 0;
    }
}

void PeakMeter::reset()
{
    _count = 0;
    _peak = 0;
    _level = -1;
}
