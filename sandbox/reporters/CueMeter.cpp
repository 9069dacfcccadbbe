/*
 * Decodes each incoming audio message only to find its peak, and compares its arrival with its
 * timestamp to find the lag. hasAudio() gates level() and liveDelay(), so both fall to 0 once
 * nothing has arrived for more than a second. stop() forgets peaks and timing but keeps the
 * message count and sample rate.
 */
#include "CueMeter.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/rtmp/FlvAudioHeader.h"
#include "platform/time/Clock.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr qint64 LEVEL_WINDOW_MS = 1000;
constexpr qint64 AUDIO_GONE_MS = 1000;
// Enough for a level; the meter never plays what it decodes.
constexpr int METER_RATE = 16000;

} // namespace

CueMeter::CueMeter(Clock& clock)
    : _clock(clock), _decoder(std::make_unique<AudioDecoder>(METER_RATE, 1))
{
}

CueMeter::~CueMeter() = default;

void CueMeter::pushAudio(quint32 timestampMs, const QByteArray& body)
{
    if (!_receiving)
        return;
    const qint64 now = _clock.monotonicMs();
    ++_messages;
    // A timestamp below the first one restarts the pace, which also keeps the unsigned subtraction
    // below from wrapping.
    if (_firstArrivalMs < 0 || timestampMs < _firstTimestamp) {
        _firstArrivalMs = now;
        _firstTimestamp = timestampMs;
    }
    // How late this message is against the pace the first one set.
    const qint64 expected = _firstArrivalMs + (timestampMs - _firstTimestamp);
    // With a first message at 1000 ms stamped 0, one stamped 500 is expected at 1500; arriving at
    // 1700 it lags 0.2 s.
    _lag = std::max<qint64>(0, now - expected) / 1000.0;
    _lastArrivalMs = now;
    if (!body.isEmpty())
        _sampleRate = FlvAudioHeader(static_cast<quint8>(body.at(0))).sampleRate();

    std::vector<qint16> samples;
    _decoder->decode(body, samples);
    int peak = 0;
    // Widened to int first, because -32768 has no positive qint16.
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
