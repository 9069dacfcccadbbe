#pragma once

#include "IAudioOutput.h"

class Clock;
class QIODevice;

// A device that plays at its rate on the clock and takes one period ahead, as a sound card
// does, without a sound card. What it is given may go to a QIODevice as signed 16-bit
// little-endian samples, at the moment a device would take them.
class SimulatedAudioOutput final : public IAudioOutput
{
public:
    SimulatedAudioOutput(Clock& clock, int sampleRate, int channels, qint64 periodMs,
                         QIODevice* sink = nullptr);

    bool start() override;
    void stop() override;
    QString error() const override { return _error; }
    int sampleRate() const override { return _rate; }
    int channelCount() const override { return _channels; }
    qint64 periodMs() const override { return _periodMs; }
    qint64 framesWanted() override;
    void write(const qint16* samples, qint64 frames) override;
    double bufferedSeconds() const override;

    bool isRunning() const { return _running; }
    qint64 framesWritten() const { return _written; }
    // Frames played out by now.
    qint64 framesPlayed() const;

private:
    Clock& _clock;
    const int _rate;
    const int _channels;
    const qint64 _periodMs;
    QIODevice* _sink;
    bool _running = false;
    qint64 _startMs = 0;
    qint64 _written = 0;
    QString _error;
};
