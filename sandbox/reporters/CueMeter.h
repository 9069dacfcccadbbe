#pragma once

#include "platform/rtmp/IAudioPlayback.h"

#include <functional>
#include <memory>
#include <vector>

class AudioDecoder;
class Clock;

// Where a reporter's cue stream "plays": nothing is heard, the audio is decoded and its level
// and arrival measured.
class CueMeter final : public IAudioPlayback
{
public:
    explicit CueMeter(Clock& clock);
    ~CueMeter() override;

    void pushAudio(quint32 timestampMs, const QByteArray& body) override;
    void setBufferTime(double seconds) override { _bufferTime = seconds; }
    void setReceiveAudio(bool on) override { _receiving = on; }
    void setVolume(double) override {}
    void setJitterBuffer(bool) override {}
    void setReliable(bool) override {}
    double liveDelay() const override;
    double bufferLength() const override { return liveDelay(); }
    void stop() override;

    // Peak level of the audio of the last second, 0 to 100.
    int level() const;
    bool hasAudio() const;
    quint64 messages() const { return _messages; }
    // The rate the cue's codec runs at, by its latest message's header; 0 before any.
    int sampleRate() const { return _sampleRate; }

private:
    Clock& _clock;
    std::unique_ptr<AudioDecoder> _decoder;
    double _bufferTime = 0;
    bool _receiving = true;
    quint64 _messages = 0;
    int _sampleRate = 0;
    qint64 _lastArrivalMs = -1;
    // The first message's arrival and timestamp, to see how far arrival lags media time.
    qint64 _firstArrivalMs = -1;
    quint32 _firstTimestamp = 0;
    double _lag = 0;
    struct Peak
    {
        qint64 atMs;
        int level;
    };
    std::vector<Peak> _peaks;
};
