#pragma once

#include "ToneGenerator.h"

#include "platform/rtmp/IAudioTagSource.h"

#include <memory>

class AacToneEncoder;
class AudioEncoder;
class Clock;
class Timer;

// A reporter's "microphone": a tone of its own pitch, encoded as FLV audio tags in real time
// while at least one stream takes them. Silence stops the tags without stopping the stream.
class ToneSource final : public IAudioTagSource
{
    Q_OBJECT
public:
    enum class Codec
    {
        Speex,
        Nellymoser,
        Aac,
        Pcm // 16-bit linear PCM, little-endian
    };

    static constexpr qint64 TICK_MS = 20;

    ToneSource(Clock& clock, double pitchHz, Codec codec, QObject* parent = nullptr);
    ~ToneSource() override;

    void addTagConsumer() override;
    void removeTagConsumer() override;

    // False when this FFmpeg cannot encode the codec; error() says why.
    bool isUsable() const { return _error.isEmpty(); }
    QString error() const { return _error; }
    Codec codec() const { return _codec; }
    static QString codecName(Codec codec);

    void setSilent(bool silent) { _silent = silent; }
    bool isSilent() const { return _silent; }
    double pitchHz() const { return _tone.pitchHz(); }
    // A steady reference tone at a peak level of dbfs, or the reporter's own swelling tone.
    void setSteady(double pitchHz, double dbfs) { _tone.setSteady(pitchHz, dbfs); }
    void setSwell() { _tone.setSwell(); }
    bool isSteady() const { return _tone.isSteady(); }
    double steadyDbfs() const { return _tone.steadyDbfs(); }
    // The level a microphone would show now, 0 to 100 (0 while silent or stopped).
    int activityLevel() const;
    bool isRunning() const { return _consumers > 0; }

private:
    static int sampleRate(Codec codec);
    void tick();
    void emitTag(qint64 encoderMs, const QByteArray& body);

    Clock& _clock;
    Codec _codec;
    ToneGenerator _tone;
    std::unique_ptr<AudioEncoder> _voiceEncoder;
    std::unique_ptr<AacToneEncoder> _aacEncoder;
    QString _error;
    std::unique_ptr<Timer> _timer;
    int _consumers = 0;
    bool _silent = false;
    bool _sentSequenceHeader = false;
    qint64 _startedAt = 0;
    qint64 _samplesMade = 0;
    qint64 _silentSamples = 0;
};
