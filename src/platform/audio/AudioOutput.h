#pragma once

#include "IAudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>

#include <memory>

class OutputDeviceChoice;
class QAudioSink;
class QIODevice;

// A sound device through Qt Multimedia, in push mode: 16-bit samples at the device's preferred
// rate and channel count (mono or stereo). The playback keeps it fed, with silence when there is
// nothing to play, so the device never runs dry and never re-buffers on its own.
class AudioOutput final : public QObject, public IAudioOutput
{
    Q_OBJECT
public:
    // A null device means the system's default output. The device buffer is what keeps the
    // sound whole while the one event loop is busy elsewhere (a frame, a burst of messages).
    explicit AudioOutput(const QAudioDevice& device = {}, qint64 bufferMs = 40,
                         QObject* parent = nullptr);
    // Plays on the choice's device and moves, in the same format, when that changes.
    explicit AudioOutput(OutputDeviceChoice& choice, qint64 bufferMs = 40,
                         QObject* parent = nullptr);
    ~AudioOutput() override;

    bool start() override;
    void stop() override;
    QString error() const override { return _error; }
    int sampleRate() const override { return _format.sampleRate(); }
    int channelCount() const override { return _format.channelCount(); }
    // Half the buffer: the playback tops it up when that much is free. Each top-up wakes the
    // sound server's thread, so fewer and larger ones cost less.
    qint64 periodMs() const override { return qMax<qint64>(5, _bufferMs / 2); }
    qint64 framesWanted() override;
    void write(const qint16* samples, qint64 frames) override;
    double bufferedSeconds() const override;
    qint64 msUntilFree(qint64 frames) const override;

    QAudioDevice device() const { return _device; }

private:
    void moveTo(const QAudioDevice& device);

    QAudioDevice _device;
    QAudioFormat _format;
    qint64 _bufferMs;
    std::unique_ptr<QAudioSink> _sink;
    QIODevice* _io = nullptr;
    QString _error;
};
