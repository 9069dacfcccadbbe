#pragma once

#include "platform/audio/IAudioOutput.h"
#include "platform/time/Clock.h"

#include <QtGlobal>

#include <cmath>

// A sound card on the fake clock: it plays on at its rate whether fed or not, holds up to
// bufferMs, and must be kept fed with silence. Counts its writes and the times it ran dry.
class FilledDeviceOutput final : public IAudioOutput
{
public:
    FilledDeviceOutput(Clock& clock, int rate, qint64 bufferMs, qint64 periodMs)
        : _clock(clock), _rate(rate), _capacity(bufferMs * rate / 1000), _periodMs(periodMs)
    {
    }

    bool start() override
    {
        _endMs = double(_clock.monotonicMs());
        return true;
    }
    void stop() override {}
    QString error() const override { return {}; }
    int sampleRate() const override { return _rate; }
    int channelCount() const override { return 1; }
    qint64 periodMs() const override { return _periodMs; }
    qint64 framesWanted() override { return _capacity - aheadFrames(); }
    void write(const qint16*, qint64 frames) override
    {
        const double now = double(_clock.monotonicMs());
        if (_writes > 0 && _endMs < now)
            ++_dry;
        _endMs = qMax(_endMs, now) + double(frames) * 1000 / _rate;
        ++_writes;
    }
    double bufferedSeconds() const override { return double(aheadFrames()) / _rate; }
    qint64 msUntilFree(qint64 frames) const override
    {
        const qint64 missing = frames - (_capacity - aheadFrames());
        return missing <= 0 ? 0 : (missing * 1000 + _rate - 1) / _rate;
    }

    int writes() const { return _writes; }
    int timesDry() const { return _dry; }

private:
    qint64 aheadFrames() const
    {
        const double ms = qMax(0.0, _endMs - double(_clock.monotonicMs()));
        return static_cast<qint64>(std::ceil(ms * _rate / 1000));
    }

    Clock& _clock;
    const int _rate;
    const qint64 _capacity;
    const qint64 _periodMs;
    double _endMs = 0;
    int _writes = 0;
    int _dry = 0;
};
