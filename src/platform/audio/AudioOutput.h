#pragma once

#include "IAudioOutput.h"

#include <pulse/sample.h>

#include <QAudioDevice>
#include <QObject>

#include <memory>

class Clock;
class OutputDeviceChoice;
class PulseContext;
struct pa_stream;

// A sound device of the system's sound server: 16-bit samples at the device's preferred rate
// and channel count (mono or stereo). The server asks for audio as the device frees space and
// the playback writes then, on the program's event loop, so there is no timer and no thread of
// our own; it keeps the device fed, with silence when there is nothing to play. When the
// server goes away the output waits for it and plays again once it is back.
class AudioOutput final : public QObject, public IAudioOutput
{
    Q_OBJECT
public:
    // A null device means the server's default output. The device buffer is what keeps the
    // sound whole while the one event loop is busy elsewhere (a frame, a burst of messages).
    // The server refills it whenever half has played, so it holds three quarters on average:
    // 30 ms keeps that near what the device held before the server asked for audio itself.
    explicit AudioOutput(Clock& clock, const QAudioDevice& device = {}, qint64 bufferMs = 30,
                         QObject* parent = nullptr);
    // Plays on the choice's device and moves, in the same format, when that changes.
    explicit AudioOutput(OutputDeviceChoice& choice, qint64 bufferMs = 30,
                         QObject* parent = nullptr);
    ~AudioOutput() override;

    // Opens the device; it takes audio once the server has set the stream up, a moment later,
    // or once the server is back when it is away.
    bool start() override;
    void stop() override;
    QString error() const override { return _error; }
    int sampleRate() const override { return int(_format.rate); }
    int channelCount() const override { return _format.channels; }
    // Half the buffer: the server asks for that much at a time.
    qint64 periodMs() const override { return qMax<qint64>(5, _bufferMs / 2); }
    qint64 framesWanted() override;
    void write(const qint16* samples, qint64 frames) override;
    double bufferedSeconds() const override;
    // The server says when it wants more: -1.
    qint64 msUntilFree(qint64 frames) const override;
    void setWantedHandler(std::function<void()> handler) override;
    void setAvailabilityHandler(std::function<void(bool playing)> handler) override;

    QAudioDevice device() const { return _device; }
    // Whether the server has set the stream up and takes audio.
    bool isOpen() const;

private:
    AudioOutput(std::shared_ptr<PulseContext> server, const QAudioDevice& device, qint64 bufferMs,
                QObject* parent);
    void moveTo(const QAudioDevice& device);
    void openStream();
    void closeStream();
    void onStreamState();
    void onServerLost();
    void tellAvailable(bool playing);

    QAudioDevice _device;
    pa_sample_spec _format{};
    qint64 _bufferMs;
    std::shared_ptr<PulseContext> _context;
    pa_stream* _stream = nullptr;
    bool _started = false;
    std::function<void()> _wanted;
    std::function<void(bool)> _availability;
    bool _unavailable = false; // told so, and not yet told that it plays again
    QString _error;
};
