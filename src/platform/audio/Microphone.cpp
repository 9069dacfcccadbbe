/*
 * Captures from a device while it is available and at least one consumer wants tags, and sends the
 * sound out as encoded audio tags. Consumers coming and going and the device vanishing or
 * returning all lead to starting or stopping the capture. Captured bytes are put together into
 * whole samples, then pass the level meter, the silence count, the tap and the encoder, in that
 * order. Source, encoder and meter are set up for one sample rate, so a new rate restarts the
 * capture.
 */
#include "Microphone.h"

#include "AudioLog.h"
#include "PulseCapture.h"

#include <QThread>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::array<int, 5> RATES_KHZ = {8, 11, 16, 22, 44};

int hertzOf(int kHz)
{
    switch (kHz) {
    case 11:
        return 11025;
    case 22:
        return 22050;
    case 44:
        return 44100;
    // 8 and 16 are exact, giving 8000 and 16000; the others are fractions of 44100.
    default:
        return kHz * 1000;
    }
}

} // namespace

Microphone::Microphone(Clock& clock, const QAudioDevice& device, QObject* parent)
    : IMicrophone(parent), _clock(clock), _device(device), _name(device.description())
{
}

Microphone::~Microphone()
{
    stopCapture();
}

int Microphone::sampleRate() const
{
    return hertzOf(_rateKHz);
}

void Microphone::setRate(int kHz)
{
    int best = RATES_KHZ[0];
    for (int candidate : RATES_KHZ) {
        // Takes the nearest rate. On a tie the lower one stays, as the comparison is strict: 19 is
        // 3 away from both 16 and 22 and gives 16.
        if (std::abs(candidate - kHz) < std::abs(best - kHz))
            best = candidate;
    }
    if (best == _rateKHz)
        return;
    _rateKHz = best;
    if (isCapturing()) {
        stopCapture();
        startCapture();
    }
}

void Microphone::setSilenceLevel(double level)
{
    // 0 turns the silence detection off.
    _silenceLevel = qBound(0.0, level, 100.0);
}

double Microphone::activityLevel() const
{
    return isCapturing() ? _meter.level() : -1;
}

void Microphone::setCodec(AudioEncoder::Codec codec)
{
    if (codec == _codec)
        return;
    _codec = codec;
    // The source keeps running, since the rate has not changed.
    if (isCapturing())
        _encoder = std::make_unique<AudioEncoder>(_codec, sampleRate());
}

void Microphone::addTagConsumer()
{
    ++_consumers;
    updateCapture();
}

void Microphone::removeTagConsumer()
{
    // An unmatched removal must not push the count below zero, or the next consumer would not
    // start the capture.
    if (_consumers > 0)
        --_consumers;
    updateCapture();
}

void Microphone::setDevice(const QAudioDevice& device)
{
    _device = device;
    _name = device.description();
    if (!_available) {
        _available = true;
        qCDebug(lcAudio).noquote() << "Microphone back:" << _name;
        emit availableChanged(true);
    }
    updateCapture();
}

void Microphone::setUnavailable()
{
    if (!_available)
        return;
    _available = false;
    qCWarning(lcAudio).noquote() << "Microphone gone:" << _name;
    // Stopped before the signal goes out, so its receivers find no capture running.
    stopCapture();
    emit availableChanged(false);
}

void Microphone::updateCapture()
{
    const bool wanted = _available && _consumers > 0;
    if (wanted && !isCapturing())
        startCapture();
    else if (!wanted && isCapturing())
        stopCapture();
}

void Microphone::startCapture()
{
    _encoder = std::make_unique<AudioEncoder>(_codec, sampleRate());
    if (!_encoder->isOpen())
        qCWarning(lcAudio).noquote()
            << "Microphone" << _name << "sends no audio:" << _encoder->error();
    // A twentieth of a second: 2205 samples at 44100 Hz.
    _meter = PeakMeter(sampleRate() / 20);
    _silentSamples = 0;
    _haveOddByte = false;

    _source = std::make_unique<PulseCapture>(
        _clock, _device.id(), sampleRate(), CAPTURE_FRAGMENT_MS,
        [this](const char* data, qint64 bytes) { onCaptured(data, bytes); });
    // Queued: the capture is ended here, not while it reports; a report of an earlier
    // capture is of no concern.
    const int generation = ++_captureGeneration;
    connect(
        _source.get(), &PulseCapture::failed, this,
        [this, generation](bool refused) {
            if (generation != _captureGeneration || !_source)
                return;
            qCWarning(lcAudio).noquote() << "Capture failed on" << _name << _source->error();
            // A refusal leaves the device available and reports the permission, once while
            // _refused stands; other failures count as the device being gone.
            if (refused) {
                stopCapture();
                if (!_refused) {
                    _refused = true;
                    emit permissionChanged(Permission::Denied);
                }
                return;
            }
            setUnavailable();
        },
        Qt::QueuedConnection);
    // Nothing is heard while the server is away.
    connect(_source.get(), &PulseCapture::serverChanged, this, [this](bool there) {
        if (!there)
            _meter.silence();
    });
    // Started after both connections are made, so that they miss no signal.
    _source->start();
    qCDebug(lcAudio).noquote() << "Capturing from" << _name << "at" << sampleRate() << "Hz";
}

void Microphone::stopCapture()
{
    // A failure report already queued can still arrive; the check of generation and source in its
    // handler turns it away.
    if (_source)
        _source->disconnect(this);
    _source.reset();
    _encoder.reset();
    _meter.reset();
}

void Microphone::onCaptured(const char* data, qint64 bytes)
{
    // The server's blocks come on the event loop's thread, ours.
    Q_ASSERT(QThread::currentThread() == thread());
    if (!_source || bytes <= 0)
        return;
    // Blocks are read in place; only one that starts off a sample boundary (after an odd
    // length) or unaligned is gathered first.
    const bool aligned = reinterpret_cast<quintptr>(data) % alignof(qint16) == 0;
    if (!_haveOddByte && aligned && bytes % 2 == 0) {
        process(reinterpret_cast<const qint16*>(data), bytes / 2);
        return;
    }
    // A block of 5 bytes gives 2 samples and holds one byte back. A following block of 3 bytes is
    // joined to that byte and gives 2 more, with nothing left over.
    _gathered.clear();
    if (_haveOddByte) {
        _gathered.append(_oddByte);
        _haveOddByte = false;
    }
    _gathered.append(data, bytes);
    if (_gathered.size() % 2) {
        _oddByte = _gathered.back();
        _haveOddByte = true;
        _gathered.chop(1);
    }
    _gatheredSamples.resize(static_cast<size_t>(_gathered.size() / 2));
    // Copied into a vector of samples, because a byte array need not be aligned for them.
    std::memcpy(_gatheredSamples.data(), _gathered.constData(),
                static_cast<size_t>(_gathered.size()));
    process(_gatheredSamples.data(), static_cast<qint64>(_gatheredSamples.size()));
}

void Microphone::process(const qint16* samples, qint64 count)
{
    if (count <= 0)
        return;
    _meter.add(samples, count);
    // One block at or above the level sets the count back to zero, so sending resumes with that
    // same block.
    if (_silenceLevel > 0 && _meter.level() >= 0 && _meter.level() < _silenceLevel)
        _silentSamples += count;
    else
        _silentSamples = 0;
    // Compared as products to avoid rounding: a timeout of 2000 ms at 8000 Hz is reached at 16000
    // quiet samples. This block's samples are already counted.
    const bool silent =
        _silenceLevel > 0 && _silentSamples * 1000 >= qint64(_silenceTimeoutMs) * sampleRate();
    if (!_encoder)
        return;
    // The tap gets silent blocks too.
    if (_tap)
        _tap(samples, count, sampleRate());
    // Silence is still encoded, so the timestamps keep counting real time; it is not sent.
    _encoder->encode(samples, count, [this, silent](qint64 timestampMs, const QByteArray& body) {
        if (!silent)
            emit audioTag(static_cast<quint32>(timestampMs), body);
    });
}
