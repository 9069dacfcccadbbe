/*
 * Turns a generated tone into timestamped FLV audio tags, driven by a clock timer. The first
 * consumer resets the counters and starts the timer; the last one to leave stops it. Each tick
 * generates the samples owed since the start, then counts them as silent, packs them as PCM or
 * feeds them to an encoder, which hands finished bodies back through emitTag. Timestamps come from
 * sample counts, not from the moment a tick ran.
 */
#include "ToneSource.h"

#include "AacToneEncoder.h"

#include "platform/audio/AudioEncoder.h"
#include "platform/rtmp/FlvAudioHeader.h"
#include "platform/time/Clock.h"

#include <QtEndian>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int PCM_RATE = 22050;

// 16-bit little-endian linear PCM, mono, 22.05 kHz.
QByteArray pcmTag(const qint16* samples, qsizetype count)
{
    // One header byte, then two bytes a sample: the 441 samples of a 20 ms block make 883 bytes.
    QByteArray body(1 + count * 2, Qt::Uninitialized);
    body[0] =
        char(FlvAudioHeader::make(FlvAudioHeader::PcmLittleEndian, PCM_RATE, true, false).byte());
    for (qsizetype i = 0; i < count; ++i)
        qToLittleEndian<qint16>(samples[i], body.data() + 1 + i * 2);
    return body;
}

} // namespace

ToneSource::ToneSource(Clock& clock, double pitchHz, Codec codec, QObject* parent)
    : IAudioTagSource(parent), _clock(clock), _codec(codec), _tone(pitchHz, sampleRate(codec)),
      _timer(clock.createTimer(TICK_MS))
{
    // An encoder that fails to open leaves its reason in _error, which makes isUsable() false and
    // every tick return early.
    if (codec == Codec::Speex || codec == Codec::Nellymoser) {
        _voiceEncoder = std::make_unique<AudioEncoder>(
            codec == Codec::Speex ? AudioEncoder::Codec::Speex : AudioEncoder::Codec::Nellymoser,
            sampleRate(codec));
        if (!_voiceEncoder->isOpen())
            _error = _voiceEncoder->error();
    } else if (codec == Codec::Aac) {
        _aacEncoder = std::make_unique<AacToneEncoder>(sampleRate(codec));
        if (!_aacEncoder->isOpen())
            _error = _aacEncoder->error();
    }
    _timer->setCallback([this] { tick(); });
}

ToneSource::~ToneSource() = default;

QString ToneSource::codecName(Codec codec)
{
    switch (codec) {
    case Codec::Speex:
        return u"speex"_s;
    case Codec::Nellymoser:
        return u"nellymoser"_s;
    case Codec::Aac:
        return u"aac"_s;
    case Codec::Pcm:
        return u"pcm"_s;
    }
    return {};
}

int ToneSource::sampleRate(Codec codec)
{
    switch (codec) {
    case Codec::Speex:
    case Codec::Nellymoser:
        return 16000;
    case Codec::Aac:
        return 44100;
    case Codec::Pcm:
        return PCM_RATE;
    }
    return PCM_RATE;
}

void ToneSource::addTagConsumer()
{
    if (_consumers++ == 0) {
        _startedAt = _clock.monotonicMs();
        _samplesMade = 0;
        _silentSamples = 0;
        _sentSequenceHeader = false;
        _timer->start();
    }
}

void ToneSource::removeTagConsumer()
{
    if (_consumers > 0 && --_consumers == 0)
        _timer->stop();
}

int ToneSource::activityLevel() const
{
    return _silent || !isRunning() ? 0 : _tone.lastLevel();
}

void ToneSource::tick()
{
    // Make exactly the samples that are due, so the stream keeps real time whatever the ticks do.
    const qint64 due = (_clock.monotonicMs() - _startedAt) * _tone.sampleRate() / 1000;
    // At 16000 Hz, 800 samples are due 50 ms after the start; if 320 were made before, this tick
    // makes 480.
    const qint64 count = due - _samplesMade;
    if (count <= 0 || !isUsable())
        return;
    const std::vector<qint16> samples = _tone.generate(int(count));
    const qint64 first = _samplesMade;
    _samplesMade += count;
    // The tone was still generated, so its phase and _samplesMade keep up with the clock; only the
    // encoder misses these samples.
    if (_silent) {
        _silentSamples += count;
        return;
    }
    const auto sink = [this](qint64 ms, const QByteArray& body) { emitTag(ms, body); };
    switch (_codec) {
    case Codec::Pcm:
        // The index of the first sample already includes silent ones, so PCM needs no correction
        // for them.
        emit audioTag(quint32(first * 1000 / _tone.sampleRate()),
                      pcmTag(samples.data(), qsizetype(samples.size())));
        return;
    case Codec::Aac:
        // A decoder needs the AAC configuration before the first frame, so it goes out once per
        // run, ahead of any encoded data.
        if (!_sentSequenceHeader) {
            _sentSequenceHeader = true;
            emit audioTag(quint32(first * 1000 / _tone.sampleRate()),
                          _aacEncoder->sequenceHeader());
        }
        _aacEncoder->encode(samples.data(), qsizetype(samples.size()), sink);
        return;
    default:
        _voiceEncoder->encode(samples.data(), qsizetype(samples.size()), sink);
        return;
    }
}

// With 8000 silent samples at 16000 Hz, a body the encoder places at 1000 ms goes out at 1500 ms.
void ToneSource::emitTag(qint64 encoderMs, const QByteArray& body)
{
    // The encoders count only what they were fed; silent stretches still took time.
    emit audioTag(quint32(encoderMs + _silentSamples * 1000 / _tone.sampleRate()), body);
}
