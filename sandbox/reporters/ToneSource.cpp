#include "ToneSource.h"

#include "platform/time/Clock.h"

#include <QtEndian>

namespace {

// 16-bit little-endian linear PCM, mono, with the FLV rate field for the sample rate.
QByteArray pcmTag(const qint16* samples, qsizetype count, int sampleRate)
{
    int rateBits = 3;
    if (sampleRate <= 5513)
        rateBits = 0;
    else if (sampleRate <= 11025)
        rateBits = 1;
    else if (sampleRate <= 22050)
        rateBits = 2;
    QByteArray body(1 + count * 2, Qt::Uninitialized);
    body[0] = char((3 << 4) | (rateBits << 2) | 0x02);
    for (qsizetype i = 0; i < count; ++i)
        qToLittleEndian<qint16>(samples[i], body.data() + 1 + i * 2);
    return body;
}

} // namespace

ToneSource::ToneSource(Clock& clock, double pitchHz, int sampleRate, Encoder encoder,
                       int samplesPerTag, QObject* parent)
    : IAudioTagSource(parent), _clock(clock), _tone(pitchHz, sampleRate),
      _encoder(std::move(encoder)),
      _samplesPerTag(samplesPerTag > 0 ? samplesPerTag : sampleRate / 50),
      _timer(clock.createTimer(TICK_MS))
{
    _timer->setCallback([this] { tick(); });
}

ToneSource::~ToneSource() = default;

void ToneSource::addTagConsumer()
{
    if (_consumers++ == 0) {
        _startedAt = _clock.monotonicMs();
        _samplesMade = 0;
        _samplesTagged = 0;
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

bool ToneSource::isRunning() const
{
    return _consumers > 0;
}

void ToneSource::tick()
{
    // Make exactly the samples that are due, so the stream keeps real time whatever the ticks do.
    const qint64 due = (_clock.monotonicMs() - _startedAt) * _tone.sampleRate() / 1000;
    const qint64 whole = (due - _samplesMade) / _samplesPerTag * _samplesPerTag;
    if (whole <= 0)
        return;
    const std::vector<qint16> samples = _tone.generate(int(whole));
    const qint64 firstSample = _samplesMade;
    _samplesMade += whole;
    if (_silent) {
        _samplesTagged = _samplesMade;
        return;
    }
    if (!_encoder) {
        for (qint64 at = 0; at < whole; at += _samplesPerTag) {
            const auto ms = quint32((firstSample + at) * 1000 / _tone.sampleRate());
            emit audioTag(ms, pcmTag(samples.data() + at, _samplesPerTag, _tone.sampleRate()));
        }
        _samplesTagged = _samplesMade;
        return;
    }
    // An encoder with frames of its own: each tag is stamped with the time of its first sample.
    const QList<QByteArray> tags = _encoder(samples);
    for (const QByteArray& tag : tags) {
        emit audioTag(quint32(_samplesTagged * 1000 / _tone.sampleRate()), tag);
        _samplesTagged += _samplesPerTag;
    }
}
