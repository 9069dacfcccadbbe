#pragma once

#include "AudioDecoder.h"
#include "IAudioOutput.h"
#include "JitterBuffer.h"
#include "PeakMeter.h"

#include "platform/rtmp/IAudioPlayback.h"

#include <QSet>

#include <functional>
#include <memory>
#include <vector>

class Clock;
class Timer;

// Plays the audio of one stream: decodes each message as it arrives, queues it in a jitter
// buffer and tops the output device up as it has room, waking only when the device will want
// more. The device is opened at the first audio,
// so a stream that only publishes never holds one. An unknown or undecodable format is logged
// once and plays as silence.
class AudioPlayback final : public IAudioPlayback
{
public:
    using OutputFactory = std::function<std::unique_ptr<IAudioOutput>()>;

    AudioPlayback(Clock& clock, OutputFactory makeOutput);
    ~AudioPlayback() override;

    void pushAudio(quint32 timestampMs, const QByteArray& body) override;
    void setBufferTime(double seconds) override;
    void setReceiveAudio(bool on) override;
    void setVolume(double volume) override;
    void setJitterBuffer(bool on) override;
    void setReliable(bool reliable) override;
    double liveDelay() const override;
    double bufferLength() const override;
    void stop() override;
    void setStatusHandler(StatusHandler handler) override { _statusHandler = std::move(handler); }

    // Peak level of what was last handed to the device, before the volume: 0 to 100,
    // -1 before anything played.
    double activityLevel() const override { return _meter.level(); }
    double volume() const { return _volume; }
    bool receivesAudio() const { return _receiveAudio; }
    // Null until the first audio arrived.
    const JitterBuffer* jitterBuffer() const { return _buffer.get(); }
    const IAudioOutput* output() const { return _output.get(); }
    FlvAudioHeader lastHeader() const { return _lastHeader; }

private:
    bool ensureOutput();
    // dryCheck: the wake-up that follows the device running out of audio.
    void pump(bool dryCheck = false);
    void applyVolume(qint64 count);
    void schedule();
    qint64 deviceAheadFrames() const;
    qint64 aheadLimitFrames() const;
    qint64 framesToHand() const;
    // What is handed at a time: a message, or what is queued when less.
    qint64 pieceFrames() const;
    void decode(quint32 timestampMs, const QByteArray& body);
    void pushSilence(qint64 frames, quint32 timestampMs);
    void reportBufferState(bool wasPlaying);

    Clock& _clock;
    OutputFactory _makeOutput;
    std::unique_ptr<IAudioOutput> _output;
    bool _outputFailed = false;
    std::unique_ptr<AudioDecoder> _decoder;
    std::unique_ptr<JitterBuffer> _buffer;
    std::unique_ptr<Timer> _timer;
    PeakMeter _meter{2205};
    StatusHandler _statusHandler;

    double _bufferTime = 0;
    bool _jitterBuffer = true;
    bool _reliable = false;
    bool _receiveAudio = true;
    double _volume = 1.0;
    bool _waitingForDry = false;
    // Frames handed to the device since it opened, and where the last received audio in
    // them ends.
    qint64 _framesWritten = 0;
    qint64 _audioEndFrame = 0;
    bool _haveTimestamp = false;
    quint32 _lastTimestamp = 0;
    FlvAudioHeader _lastHeader;
    QByteArray _aacConfig; // kept while audio is off, to resume with
    QSet<QString> _logged;
    std::vector<qint16> _decoded;
    std::vector<qint16> _pulled;
};
