#include "AudioOutput.h"

#include "AudioLog.h"
#include "OutputDeviceChoice.h"

#include <QAudioSink>
#include <QMediaDevices>

AudioOutput::AudioOutput(const QAudioDevice& device, qint64 bufferMs, QObject* parent)
    : QObject(parent), _device(device.isNull() ? QMediaDevices::defaultAudioOutput() : device),
      _bufferMs(qMax<qint64>(10, bufferMs))
{
    const QAudioFormat preferred = _device.preferredFormat();
    _format.setSampleRate(preferred.sampleRate() > 0 ? preferred.sampleRate() : 48000);
    _format.setChannelCount(qBound(1, preferred.channelCount(), 2));
    _format.setSampleFormat(QAudioFormat::Int16);
}

AudioOutput::AudioOutput(OutputDeviceChoice& choice, qint64 bufferMs, QObject* parent)
    : AudioOutput(choice.device(), bufferMs, parent)
{
    connect(&choice, &OutputDeviceChoice::deviceChanged, this,
            [this, &choice] { moveTo(choice.device()); });
}

void AudioOutput::moveTo(const QAudioDevice& device)
{
    if (device.isNull() || device.id() == _device.id())
        return;
    const bool wasPlaying = _sink != nullptr;
    stop();
    _device = device;
    if (wasPlaying && !start())
        qCWarning(lcAudio).noquote()
            << "Cannot move the audio to" << device.description() << _error;
}

AudioOutput::~AudioOutput()
{
    stop();
}

bool AudioOutput::start()
{
    if (_sink)
        return true;
    if (_device.isNull()) {
        _error = QStringLiteral("no audio output device");
        return false;
    }
    _sink = std::make_unique<QAudioSink>(_device, _format);
    _sink->setBufferSize(_format.bytesForDuration(_bufferMs * 1000));
    _io = _sink->start();
    if (!_io || _sink->error() != QAudio::NoError) {
        _error = QStringLiteral("cannot open %1 (error %2)")
                     .arg(_device.description())
                     .arg(int(_sink->error()));
        _sink.reset();
        _io = nullptr;
        return false;
    }
    connect(_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && _sink && _sink->error() != QAudio::NoError)
            qCWarning(lcAudio).noquote() << "Audio output stopped:" << _device.description()
                                         << "error" << int(_sink->error());
    });
    qCDebug(lcAudio).noquote() << "Playing on" << _device.description() << _format.sampleRate()
                               << "Hz," << _format.channelCount() << "channels, buffer"
                               << _sink->bufferSize() << "bytes";
    return true;
}

void AudioOutput::stop()
{
    if (!_sink)
        return;
    _sink->disconnect(this);
    _sink->stop();
    _sink.reset();
    _io = nullptr;
}

qint64 AudioOutput::framesWanted()
{
    if (!_sink)
        return 0;
    return _sink->bytesFree() / _format.bytesPerFrame();
}

void AudioOutput::write(const qint16* samples, qint64 frames)
{
    if (!_io || frames <= 0)
        return;
    _io->write(reinterpret_cast<const char*>(samples), frames * _format.bytesPerFrame());
}

double AudioOutput::bufferedSeconds() const
{
    if (!_sink)
        return 0;
    // What the device has taken and not yet played, from its free space: Qt 6.4's PulseAudio
    // sink reads its timing without the engine's lock, so processedUSecs() is not asked.
    const qint64 queued = _sink->bufferSize() - _sink->bytesFree();
    return qMax<qint64>(0, queued) / double(_format.bytesPerFrame()) / _format.sampleRate();
}

qint64 AudioOutput::msUntilFree(qint64 frames) const
{
    if (!_sink)
        return 0;
    const qint64 missing = frames - _sink->bytesFree() / _format.bytesPerFrame();
    return missing <= 0 ? 0 : (missing * 1000 + _format.sampleRate() - 1) / _format.sampleRate();
}
