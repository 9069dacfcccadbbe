/*
 * Plays 16-bit samples through a PulseAudio stream on a shared server connection. start() records
 * the wish to play in _started, and openStream() acts on it now or when the context reports ready,
 * so playback resumes after the server was lost. The stream's write callback calls the wanted
 * handler, whose owner can ask framesWanted() and then write(). Failures and recoveries go through
 * tellAvailable(), which reports changes only.
 */
#include "AudioOutput.h"

#include "AudioLog.h"
#include "OutputDeviceChoice.h"
#include "PulseContext.h"

#include <pulse/stream.h>

#include <QMediaDevices>

// A null device is replaced here by the current default, so that its preferred format can be read.
AudioOutput::AudioOutput(Clock& clock, const QAudioDevice& device, qint64 bufferMs, QObject* parent)
    : AudioOutput(PulseContext::shared(clock),
                  device.isNull() ? QMediaDevices::defaultAudioOutput() : device, bufferMs, parent)
{
}

AudioOutput::AudioOutput(OutputDeviceChoice& choice, qint64 bufferMs, QObject* parent)
    : AudioOutput(choice.server(), choice.device(), bufferMs, parent)
{
    connect(&choice, &OutputDeviceChoice::deviceChanged, this,
            [this, &choice] { moveTo(choice.device()); });
}

AudioOutput::AudioOutput(std::shared_ptr<PulseContext> server, const QAudioDevice& device,
                         qint64 bufferMs, QObject* parent)
    : QObject(parent), _device(device), _bufferMs(qMax<qint64>(10, bufferMs)),
      _context(std::move(server))
{
    const QAudioFormat preferred = _device.preferredFormat();
    _format.format = PA_SAMPLE_S16NE;
    // A device that names no rate gets 48000 Hz. Channels are held to one or two: 6 becomes 2 and
    // 0 becomes 1. The format then stays the same for the life of the output, also across moves.
    _format.rate = uint32_t(preferred.sampleRate() > 0 ? preferred.sampleRate() : 48000);
    _format.channels = uint8_t(qBound(1, preferred.channelCount(), 2));
    connect(_context.get(), &PulseContext::lost, this, &AudioOutput::onServerLost);
    connect(_context.get(), &PulseContext::ready, this, &AudioOutput::openStream);
}

AudioOutput::~AudioOutput()
{
    stop();
}

void AudioOutput::moveTo(const QAudioDevice& device)
{
    // A null device or the one in use changes nothing, which spares the listener a gap.
    if (device.isNull() || device.id() == _device.id())
        return;
    const bool wasPlaying = _started;
    // A stream is tied to its device when it connects, so the old one is closed before _device
    // changes and a new one is opened after. An output that was stopped only remembers the device.
    stop();
    _device = device;
    if (wasPlaying && !start())
        qCWarning(lcAudio).noquote()
            << "Cannot move the audio to" << device.description() << _error;
}

bool AudioOutput::start()
{
    if (_started)
        return true;
    // Set before openStream(), which does nothing without it, and kept while the server is away so
    // that its ready signal opens the stream.
    _started = true;
    _error.clear();
    if (_context->isReady())
        openStream();
    else
        _error = QStringLiteral("waiting for the sound server");
    return true;
}

void AudioOutput::stop()
{
    if (!_started)
        return;
    _started = false;
    closeStream();
}

void AudioOutput::onServerLost()
{
    _error = QStringLiteral("sound server lost: ") + _context->errorText();
    if (!_started)
        return;
    qCWarning(lcAudio).noquote() << "Audio output waits for the sound server:" << _error;
    closeStream();
    tellAvailable(false);
}

void AudioOutput::tellAvailable(bool playing)
{
    // Lets only changes through. At the first start _unavailable is false, so playing = true
    // returns here and nobody is told; after a loss has been told, the next true passes once.
    if (playing != _unavailable)
        return;
    _unavailable = !playing;
    if (playing)
        qCInfo(lcAudio).noquote() << "Audio output plays again on"
                                  << (_device.isNull() ? QStringLiteral("the default device")
                                                       : _device.description());
    if (_availability)
        _availability(playing);
}

void AudioOutput::openStream()
{
    // Both start() and the context's ready signal lead here, so a stopped output, an existing
    // stream or an absent server has to be harmless.
    if (!_started || _stream || !_context->isReady())
        return;
    const QByteArray name = QStringLiteral("Playback on %1").arg(_device.description()).toUtf8();
    _stream = pa_stream_new(_context->context(), name.constData(), &_format, nullptr);
    if (!_stream) {
        _error = _context->errorText();
        qCWarning(lcAudio).noquote() << "Cannot play on" << _device.description() << _error;
        return;
    }
    // PulseAudio takes plain function pointers, so the lambdas capture nothing and get this as
    // user data. Both are set before connecting, so no state change is missed.
    pa_stream_set_state_callback(
        _stream, [](pa_stream*, void* self) { static_cast<AudioOutput*>(self)->onStreamState(); },
        this);
    pa_stream_set_write_callback(
        _stream,
        [](pa_stream*, size_t, void* self) {
            auto* output = static_cast<AudioOutput*>(self);
            // Looked up at each request, so the handler may be set, replaced or empty while the
            // stream runs.
            if (output->_wanted)
                output->_wanted();
        },
        this);
    // The same buffer as the device was always given: the whole of it ahead, topped up half a
    // buffer at a time, and the server's own part kept as small as it can.
    const auto bytes = uint32_t(pa_usec_to_bytes(pa_usec_t(_bufferMs) * 1000, &_format));
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    // At 48000 Hz stereo, 30 ms is 5760 bytes here, and the 15 ms period below makes requests of
    // 2880. The fields set to -1 are left to the server.
    attributes.tlength = bytes;
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(pa_usec_to_bytes(pa_usec_t(periodMs()) * 1000, &_format));
    attributes.fragsize = uint32_t(-1);
    // A null device plays on the server's default.
    const QByteArray device = _device.id();
    // ADJUST_LATENCY has the server fit the device's own latency to the target length. A negative
    // result is an immediate refusal; a failure during setup arrives later in onStreamState().
    if (pa_stream_connect_playback(_stream, device.isEmpty() ? nullptr : device.constData(),
                                   &attributes, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
        _error = _context->errorText();
        qCWarning(lcAudio).noquote() << "Cannot play on" << _device.description() << _error;
        closeStream();
    }
}

void AudioOutput::closeStream()
{
    PulseContext::endStream(_stream);
}

void AudioOutput::onStreamState()
{
    const pa_stream_state_t state = pa_stream_get_state(_stream);
    // Connecting is asynchronous, and only here does the stream begin to take audio. The buffer
    // sizes logged are those the server granted, which may differ from the request.
    if (state == PA_STREAM_READY) {
        const pa_buffer_attr* attributes = pa_stream_get_buffer_attr(_stream);
        qCDebug(lcAudio).noquote() << "Playing on" << _device.description() << _format.rate << "Hz,"
                                   << _format.channels << "channels, buffer" << attributes->tlength
                                   << "bytes, requests of" << attributes->minreq;
        tellAvailable(true);
    } else if (state == PA_STREAM_FAILED) {
        _error = _context->errorText();
        qCWarning(lcAudio).noquote() << "Audio output stopped:" << _device.description() << _error;
        closeStream();
        tellAvailable(false);
    }
}

bool AudioOutput::isOpen() const
{
    return _stream && pa_stream_get_state(_stream) == PA_STREAM_READY;
}

qint64 AudioOutput::framesWanted()
{
    if (!isOpen())
        return 0;
    // size_t(-1) is the library's error value and counts as no room. Otherwise bytes become whole
    // frames: 2880 bytes of stereo are 720.
    const size_t bytes = pa_stream_writable_size(_stream);
    return bytes == size_t(-1) ? 0 : qint64(bytes / pa_frame_size(&_format));
}

void AudioOutput::write(const qint16* samples, qint64 frames)
{
    if (!isOpen() || frames <= 0)
        return;
    // With no free callback the library copies the samples, so the caller may reuse its buffer at
    // once. A refused write is logged and its audio dropped.
    if (pa_stream_write(_stream, samples, size_t(frames) * pa_frame_size(&_format), nullptr, 0,
                        PA_SEEK_RELATIVE) < 0)
        qCDebug(lcAudio).noquote() << "Audio write refused:" << _context->errorText();
}

double AudioOutput::bufferedSeconds() const
{
    if (!isOpen())
        return 0;
    // What the server holds of ours, from what it still asks for: its timing is not
    // followed, which would cost a message every few moments.
    const pa_buffer_attr* attributes = pa_stream_get_buffer_attr(_stream);
    const size_t wanted = pa_stream_writable_size(_stream);
    if (!attributes || wanted == size_t(-1))
        return 0;
    // With a target of 5760 bytes and 2880 wanted, 2880 are queued, or 0.015 s at 192000 bytes a
    // second. The server can ask for more than the target after running dry; that counts as empty.
    const qint64 queued = qint64(attributes->tlength) - qint64(wanted);
    return double(qMax<qint64>(0, queued)) / double(pa_bytes_per_second(&_format));
}

qint64 AudioOutput::msUntilFree(qint64 frames) const
{
    Q_UNUSED(frames);
    // No time is predicted, whatever the number of frames: the write callback tells when there is
    // room.
    return -1;
}

void AudioOutput::setWantedHandler(std::function<void()> handler)
{
    _wanted = std::move(handler);
}

void AudioOutput::setAvailabilityHandler(std::function<void(bool playing)> handler)
{
    // Called from tellAvailable() on later changes; the present state is not reported on setting
    // it.
    _availability = std::move(handler);
}
