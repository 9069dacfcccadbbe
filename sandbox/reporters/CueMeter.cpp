#include "CueMeter.h"

#include "platform/time/Clock.h"

#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr qint64 LEVEL_WINDOW_MS = 1000;
constexpr qint64 AUDIO_GONE_MS = 1000;

std::vector<qint16> decodePcm(const QByteArray& body)
{
    std::vector<qint16> samples;
    if (body.size() < 2)
        return samples;
    const auto header = quint8(body.at(0));
    const int format = header >> 4;
    const bool sixteenBit = header & 0x02;
    if (format != 3 && format != 0)
        return samples;
    const char* data = body.constData() + 1;
    const qsizetype bytes = body.size() - 1;
    if (sixteenBit) {
        samples.resize(bytes / 2);
        for (qsizetype i = 0; i < bytes / 2; ++i)
            samples[i] = qFromLittleEndian<qint16>(data + i * 2);
    } else {
        samples.resize(bytes);
        for (qsizetype i = 0; i < bytes; ++i)
            samples[i] = qint16((int(quint8(data[i])) - 128) * 256);
    }
    return samples;
}

} // namespace

CueMeter::CueMeter(Clock& clock, Decoder decoder) : _clock(clock), _decoder(std::move(decoder)) {}

void CueMeter::pushAudio(quint32 timestampMs, const QByteArray& body)
{
    if (!_receiving)
        return;
    const qint64 now = _clock.monotonicMs();
    ++_messages;
    if (_firstArrivalMs < 0 || timestampMs < _firstTimestamp) {
        _firstArrivalMs = now;
        _firstTimestamp = timestampMs;
    }
    // How late this message is against the pace the first one set.
    const qint64 expected = _firstArrivalMs + (timestampMs - _firstTimestamp);
    _lag = std::max<qint64>(0, now - expected) / 1000.0;
    _lastArrivalMs = now;

    const std::vector<qint16> samples = _decoder ? _decoder(body) : decodePcm(body);
    int peak = 0;
    for (qint16 s : samples)
        peak = std::max(peak, std::abs(int(s)));
    _peaks.push_back({now, int(peak * 100LL / 32767)});
    std::erase_if(_peaks, [&](const Peak& p) { return now - p.atMs > LEVEL_WINDOW_MS; });
}

double CueMeter::liveDelay() const
{
    return hasAudio() ? _bufferTime + _lag : 0;
}

void CueMeter::stop()
{
    _peaks.clear();
    _lastArrivalMs = -1;
    _firstArrivalMs = -1;
    _lag = 0;
}

int CueMeter::level() const
{
    if (!hasAudio())
        return 0;
    const qint64 now = _clock.monotonicMs();
    int level = 0;
    for (const Peak& p : _peaks)
        if (now - p.atMs <= LEVEL_WINDOW_MS)
            level = std::max(level, p.level);
    return std::min(level, 100);
}

bool CueMeter::hasAudio() const
{
    return _lastArrivalMs >= 0 && _clock.monotonicMs() - _lastArrivalMs <= AUDIO_GONE_MS;
}
