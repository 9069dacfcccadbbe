#pragma once

#include "ToneGenerator.h"

#include "platform/rtmp/IAudioTagSource.h"

#include <functional>
#include <memory>

class Clock;
class Timer;

// A reporter's "microphone": a tone of its own pitch, encoded as FLV audio tags in real time
// while at least one stream takes them. Silence stops the tags without stopping the stream.
class ToneSource final : public IAudioTagSource
{
    Q_OBJECT
public:
    // Turns 16-bit mono PCM into whole tag bodies (header byte first); may keep a remainder.
    using Encoder = std::function<QList<QByteArray>(const std::vector<qint16>& samples)>;

    static constexpr qint64 TICK_MS = 20;

    // encoder: none sends 16-bit linear PCM tags.
    ToneSource(Clock& clock, double pitchHz, int sampleRate, Encoder encoder = {},
               int samplesPerTag = 0, QObject* parent = nullptr);
    ~ToneSource() override;

    void addTagConsumer() override;
    void removeTagConsumer() override;

    void setSilent(bool silent) { _silent = silent; }
    bool isSilent() const { return _silent; }
    double pitchHz() const { return _tone.pitchHz(); }
    // The level a microphone would show now, 0 to 100 (0 while silent or stopped).
    int activityLevel() const;
    bool isRunning() const;

private:
    void tick();

    Clock& _clock;
    ToneGenerator _tone;
    Encoder _encoder;
    int _samplesPerTag;
    std::unique_ptr<Timer> _timer;
    int _consumers = 0;
    bool _silent = false;
    qint64 _startedAt = 0;
    qint64 _samplesMade = 0;
    qint64 _samplesTagged = 0;
};
