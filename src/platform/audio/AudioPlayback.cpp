#include "AudioPlayback.h"

#include "AudioLog.h"

#include "platform/time/Clock.h"

#include <cmath>
#include <cstdlib>

namespace {

// The longest silence an undecodable message stands for.
constexpr qint64 MAX_SILENCE_MS = 100;

bool isAacConfig(const QByteArray& body)
{
    return body.size() >= 2 &&
           FlvAudioHeader(static_cast<quint8>(body[0])).format() == FlvAudioHeader::Aac &&
           body[1] == 0;
}

} // namespace

AudioPlayback::AudioPlayback(Clock& clock, OutputFactory makeOutput)
    : _clock(clock), _makeOutput(std::move(makeOutput))
{
}

AudioPlayback::~AudioPlayback()
{
    stop();
}

void AudioPlayback::pushAudio(quint32 timestampMs, const QByteArray& body)
{
    if (isAacConfig(body))
        _aacConfig = body;
    if (!_receiveAudio || !ensureOutput())
        return;
    decode(timestampMs, body);
    _haveTimestamp = true;
    _lastTimestamp = timestampMs;
    pump();
}

bool AudioPlayback::ensureOutput()
{
    if (_output)
        return true;
    if (_outputFailed || !_makeOutput)
        return false;
    std::unique_ptr<IAudioOutput> output = _makeOutput();
    if (!output || !output->start()) {
        _outputFailed = true;
        qCWarning(lcAudio).noquote()
            << "Cannot play audio:" << (output ? output->error() : QStringLiteral("no output"));
        return false;
    }
    _output = std::move(output);
    _framesWritten = _audioEndFrame = 0;
    _decoder = std::make_unique<AudioDecoder>(_output->sampleRate(), _output->channelCount());
    _buffer =
        std::make_unique<JitterBuffer>(_clock, _output->sampleRate(), _output->channelCount());
    _buffer->setBufferTime(_bufferTime);
    _buffer->setAdaptive(_jitterBuffer);
    _buffer->setReliable(_reliable);
    _buffer->setDevicePeriod(_output->periodFrames());
    // The level covers the last 50 ms, what a meter sampling 20 times a second shows.
    _meter = PeakMeter(qint64(_output->sampleRate()) * _output->channelCount() / 20);
    // Single shot, set after each top-up for the moment the device wants more.
    _timer = _clock.createTimer(_output->periodMs(), false);
    _timer->setCallback([this] { pump(_waitingForDry); });
    _output->setWantedHandler([this] { pump(); });
    // While the device is away nothing is heard; what was queued then is not heard later.
    _output->setAvailabilityHandler([this](bool playing) {
        _buffer->clear();
        if (!playing)
            _meter.silence();
    });
    return true;
}

void AudioPlayback::decode(quint32 timestampMs, const QByteArray& body)
{
    _decoded.clear();
    const AudioDecoder::Result result = _decoder->decode(body, _decoded);
    _lastHeader = _decoder->header();
    switch (result) {
    case AudioDecoder::Result::Decoded:
        if (!_decoded.empty()) {
            const bool wasPlaying = _buffer->isPlaying();
            if (!_output->needsSilence())
                _buffer->setDeviceAhead(deviceAheadFrames());
            _buffer->push(_decoded.data(),
                          static_cast<qint64>(_decoded.size()) / _output->channelCount(),
                          timestampMs);
            reportBufferState(wasPlaying);
        }
        return;
    case AudioDecoder::Result::Config:
        return;
    case AudioDecoder::Result::Unsupported:
    case AudioDecoder::Result::Failed:
        break;
    }

    // Once per format and reason; the stream goes on, as silence as long as the message.
    const QString error = _decoder->lastError();
    const QString key = QString::number(_lastHeader.format()) + u' ' + error;
    if (!_logged.contains(key)) {
        _logged.insert(key);
        qCWarning(lcAudio).noquote() << "Playing silence for undecodable audio:" << error;
    }
    qint64 ms = 0;
    if (_haveTimestamp && timestampMs > _lastTimestamp)
        ms = qMin<qint64>(MAX_SILENCE_MS, timestampMs - _lastTimestamp);
    pushSilence(ms * _output->sampleRate() / 1000, timestampMs);
}

void AudioPlayback::pushSilence(qint64 frames, quint32 timestampMs)
{
    if (frames <= 0)
        return;
    _decoded.assign(static_cast<size_t>(frames * _output->channelCount()), 0);
    const bool wasPlaying = _buffer->isPlaying();
    if (!_output->needsSilence())
        _buffer->setDeviceAhead(deviceAheadFrames());
    _buffer->push(_decoded.data(), frames, timestampMs);
    reportBufferState(wasPlaying);
}

void AudioPlayback::pump(bool dryCheck)
{
    if (!_output)
        return;
    const qint64 wanted = _output->framesWanted();
    const bool wasPlaying = _buffer->isPlaying();
    qint64 frames = wanted;
    if (_output->needsSilence()) {
        // A device kept full plays what it holds in order: topping it up early changes
        // nothing heard, and every write wakes the sound server's thread. It is topped up a
        // period at a time, sooner only when it runs low.
        const qint64 period = _output->periodFrames();
        if (wanted < period && deviceAheadFrames() > period)
            frames = 0;
    } else {
        // Only what there is to play, unless the device ran dry while playing: asking for
        // more than is queued then marks the underrun.
        const bool dry = dryCheck && _output->bufferedSeconds() <= 0;
        if (dry && _meter.level() > 0)
            _meter.silence();
        _buffer->update();
        if (!_buffer->isPlaying())
            frames = 0;
        else if (!dry)
            frames = qMin(wanted, framesToHand());
        // Less than a piece waits until the piece fits, unless the device runs low: handing
        // what a period frees, a period at a time, wakes once a period.
        if (frames > 0 && frames < pieceFrames() && deviceAheadFrames() > _output->periodFrames())
            frames = 0;
    }
    if (frames > 0) {
        const int channels = _output->channelCount();
        _pulled.resize(static_cast<size_t>(frames * channels));
        const qint64 audio = _buffer->pull(_pulled.data(), frames);
        const qint64 used = _output->needsSilence() ? frames : audio;
        _pulled.resize(static_cast<size_t>(used * channels));
        applyVolume(used * channels);
        _output->write(_pulled.data(), used);
        // The received audio comes first in a write; silence after it is no delay.
        if (audio > 0)
            _audioEndFrame = _framesWritten + audio;
        _framesWritten += used;
    }
    reportBufferState(wasPlaying);
    schedule();
}

void AudioPlayback::applyVolume(qint64 count)
{
    // Level and volume in the one pass over the samples.
    int peak = 0;
    qint16* samples = _pulled.data();
    if (_volume >= 1.0) {
        for (qint64 i = 0; i < count; ++i)
            peak = qMax(peak, std::abs(int(samples[i])));
    } else {
        const int gain = static_cast<int>(std::lround(_volume * 65536.0));
        for (qint64 i = 0; i < count; ++i) {
            peak = qMax(peak, std::abs(int(samples[i])));
            samples[i] = static_cast<qint16>((int(samples[i]) * gain) >> 16);
        }
    }
    if (count > 0)
        _meter.addPeak(peak, count);
}

qint64 AudioPlayback::deviceAheadFrames() const
{
    return static_cast<qint64>(_output->bufferedSeconds() * _output->sampleRate());
}

qint64 AudioPlayback::aheadLimitFrames() const
{
    // What the jitter buffer wants queued at an arrival: a message is then handed over whole,
    // with one wake-up, while anything beyond stays in the jitter buffer, where a lasting
    // excess is dropped.
    return _buffer->jitterFrames() + _buffer->messageFrames() + _output->periodFrames();
}

qint64 AudioPlayback::pieceFrames() const
{
    return qMin(_buffer->queuedFrames(), qMax(_output->periodFrames(), _buffer->messageFrames()));
}

qint64 AudioPlayback::framesToHand() const
{
    const qint64 queued = _buffer->queuedFrames();
    const qint64 allowed = qMax<qint64>(0, aheadLimitFrames() - deviceAheadFrames());
    // A rest under a period is not worth a wake-up of its own.
    return queued - allowed < _output->periodFrames() ? queued : allowed;
}

void AudioPlayback::schedule()
{
    const qint64 period = _output->periodFrames();
    const qint64 rate = _output->sampleRate();
    qint64 delay = -1;
    _waitingForDry = false;
    if (_output->needsSilence()) {
        delay = _output->msUntilFree(period);
    } else if (_buffer->isPlaying()) {
        // Queued audio goes over as the device has room; with none queued, the wake-up comes
        // a period after the device ran dry, to notice the underrun unless audio came first.
        const qint64 queued = _buffer->queuedFrames();
        _waitingForDry = queued == 0;
        if (queued > 0) {
            // When the device is down to where the next piece fits, in it and under the
            // limit, or to its last period.
            const qint64 piece = pieceFrames();
            const qint64 excess = deviceAheadFrames() - (aheadLimitFrames() - piece);
            const qint64 low = deviceAheadFrames() - period;
            delay = qMin(qMax(_output->msUntilFree(piece),
                              excess <= 0 ? 0 : (excess * 1000 + rate - 1) / rate),
                         low <= 0 ? 0 : low * 1000 / rate);
        } else {
            delay = qRound64(_output->bufferedSeconds() * 1000) + _output->periodMs();
        }
    } else {
        delay = _buffer->msUntilStart();
    }
    if (delay < 0) {
        _timer->stop();
        return;
    }
    _timer->setInterval(qMax<qint64>(1, delay));
    _timer->start();
}

void AudioPlayback::reportBufferState(bool wasPlaying)
{
    const bool playing = _buffer->isPlaying();
    if (playing == wasPlaying || !_statusHandler)
        return;
    _statusHandler(playing ? QStringLiteral("NetStream.Buffer.Full")
                           : QStringLiteral("NetStream.Buffer.Empty"));
}

void AudioPlayback::setBufferTime(double seconds)
{
    _bufferTime = qMax(0.0, seconds);
    if (_buffer)
        _buffer->setBufferTime(_bufferTime);
}

void AudioPlayback::setReceiveAudio(bool on)
{
    if (on == _receiveAudio)
        return;
    _receiveAudio = on;
    if (!_buffer)
        return;
    if (!on) {
        // What was queued is not heard later: audio off is silence from now on.
        _buffer->clear();
        _meter.reset();
    } else if (!_aacConfig.isEmpty()) {
        _decoded.clear();
        _decoder->decode(_aacConfig, _decoded);
    }
}

void AudioPlayback::setVolume(double volume)
{
    _volume = qBound(0.0, volume, 1.0);
}

void AudioPlayback::setJitterBuffer(bool on)
{
    _jitterBuffer = on;
    if (_buffer)
        _buffer->setAdaptive(on);
}

void AudioPlayback::setReliable(bool reliable)
{
    _reliable = reliable;
    if (_buffer)
        _buffer->setReliable(reliable);
}

double AudioPlayback::liveDelay() const
{
    if (!_output)
        return 0;
    // Of what the device holds, only the received audio counts: a device kept fed with
    // silence holds some whether audio comes or not.
    const qint64 heardUpTo = _framesWritten - deviceAheadFrames();
    const qint64 audioAhead = qMax<qint64>(0, _audioEndFrame - heardUpTo);
    return _buffer->queuedSeconds() + double(audioAhead) / _output->sampleRate();
}

double AudioPlayback::bufferLength() const
{
    return _buffer ? _buffer->queuedSeconds() : 0;
}

void AudioPlayback::stop()
{
    _timer.reset();
    if (_output)
        _output->stop();
    _output.reset();
    _buffer.reset();
    _decoder.reset();
    _outputFailed = false;
    _haveTimestamp = false;
    _aacConfig.clear();
    _meter.reset();
}
