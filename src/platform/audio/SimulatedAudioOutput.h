#pragma once

#include "IAudioOutput.h"

class Clock;
class QIODevice;

// A device without a sound card: it plays what it is given at its rate on the clock, from the
// moment it is given (a device that ran dry starts again at the next sample), and holds up to
// bufferMs ahead. Its period is the margin the playback keeps ahead of it. What it is given may go
// to a QIODevice as signed 16-bit little-endian samples, at the moment the device takes them, so
// a reader who plays them in arrival order hears what the device plays.
class SimulatedAudioOutput final : public IAudioOutput
{
public:
    SimulatedAudioOutput(Clock& clock, int sampleRate, int channels, qint64 periodMs,
                         QIODevice* sink = nullptr, qint64 bufferMs = 0);

    bool start() override;
    void stop() override;
    QString error() const override { return _error; }
    int sampleRate() const override { return _rate; }
    int channelCount() const override { return _channels; }
    qint64 periodMs() const override { return _periodMs; }
    qint64 framesWanted() override;
    void write(const qint16* samples, qint64 frames) override;
    double bufferedSeconds() const override;
    qint64 msUntilFree(qint64 frames) const override;
    bool needsSilence() const override { return false; }

    bool isRunning() const { return _running; }
    qint64 framesWritten() const { return _written; }
    // Frames played out by now.
    qint64 framesPlayed() const;

private:
    double aheadMs() const;

    Clock& _clock;
    const int _rate;
    const int _channels;
    const qint64 _periodMs;
    const qint64 _capacityFrames;
    QIODevice* _sink;
    bool _running = false;
    qint64 _written = 0;
    double _playedOutAtMs = 0; // when everything written so far will have played
    QString _error;
};
