#include "JitterBuffer.h"

#include "platform/time/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr qint64 WINDOW_MS = 1000;
// Lateness beyond this is a stall, not jitter: it is dropped, not waited for.
constexpr qint64 STALL_MS = 250;
constexpr qint64 MAX_JITTER_MS = 200;
// Messages that follow one another closer than this came in one burst.
constexpr qint64 BURST_GAP_MS = 2;
// Room above the start level before a burst is cut at once.
constexpr qint64 BURST_ROOM_MS = 100;
// The lowest level may stand this far above the need before the excess is dropped.
constexpr qint64 FLOOR_TOLERANCE_MS = 5;
// The same where the level is measured at arrivals, where it is known to the millisecond.
constexpr qint64 ARRIVAL_TOLERANCE_MS = 2;
// How long late messages must come at real pace to be taken for restamped, not held back.
constexpr qint64 PACE_MS = 100;

} // namespace

JitterBuffer::JitterBuffer(Clock& clock, int sampleRate, int channels)
    : _clock(clock), _rate(qMax(1, sampleRate)), _channels(qMax(1, channels))
{
}

void JitterBuffer::setBufferTime(double seconds)
{
    _bufferFrames = static_cast<qint64>(qMax(0.0, seconds) * _rate);
}

qint64 JitterBuffer::startLevelFrames() const
{
    return qMax(_bufferFrames, jitterFrames() + _maxMessageFrames + _periodFrames);
}

bool JitterBuffer::readyToStart(qint64 now) const
{
    const qint64 queued = queuedFrames();
    if (queued == 0 || queued < _bufferFrames)
        return false;
    // The next message is due when the last one has played for its own length.
    const qint64 untilNext = qMax<qint64>(0, msToFrames(_lastArrivalMs - now) + _lastMessageFrames);
    return queued >= untilNext + jitterFrames() + _periodFrames;
}

void JitterBuffer::push(const qint16* samples, qint64 frames, qint64 timestampMs)
{
    if (frames <= 0)
        return;
    noteArrival(frames, timestampMs);
    if (!_reliable) {
        const qint64 late = lateFramesAfterStall(frames);
        _dropped += late;
        samples += late * _channels;
        frames -= late;
        if (frames == 0)
            return;
    }
    if (_playing && _deviceHoldsAhead) {
        // Just before a message is the lowest the level gets.
        const qint64 level = queuedFrames() + _deviceAhead;
        if (_floorFrames < 0 || level < _floorFrames)
            _floorFrames = level;
    }
    if (!_reliable && _playing && _deviceHoldsAhead && _settling && !_stallEnded) {
        // The first message after a stall's burst tells where the level stands: the burst was
        // cut to the start level at a moment of its own, up to a message away from this one.
        _settling = false;
        const qint64 need = levelNeededAt(_lastDeviation);
        const qint64 level = queuedFrames() + _deviceAhead;
        if (level > need + msToFrames(ARRIVAL_TOLERANCE_MS))
            _owedDrop += level - need;
    }
    append(samples, frames * _channels);
    if (_reliable)
        return;
    if (_owedDrop > 0) {
        const qint64 owed = qMin(_owedDrop, queuedFrames());
        dropFrames(owed);
        _owedDrop -= owed;
    }
    // What a stall held back is late as a whole: the level goes back to the start level at
    // once. Other bursts have some room before they are cut.
    const bool cutToStart = _inStallBurst || std::exchange(_stallEnded, false);
    const qint64 limit =
        cutToStart ? startLevelFrames()
                   : startLevelFrames() + qMax(msToFrames(BURST_ROOM_MS), _bufferFrames / 2);
    // What the device holds ahead is part of the level.
    const qint64 level = queuedFrames() + (_deviceHoldsAhead ? _deviceAhead : 0);
    if (level > limit)
        dropFrames(level - startLevelFrames());
}

void JitterBuffer::update()
{
    const qint64 now = _clock.monotonicMs();
    rollWindow(now);
    if (!_playing && readyToStart(now)) {
        // What came in one burst beyond the start level is late already.
        _playing = true;
        if (!_reliable && queuedFrames() > startLevelFrames())
            dropFrames(queuedFrames() - startLevelFrames());
    }
}

qint64 JitterBuffer::msUntilStart() const
{
    if (_playing)
        return 0;
    const qint64 queued = queuedFrames();
    if (queued == 0 || queued < _bufferFrames)
        return -1;
    // readyToStart() turns true once the time left until the next message is covered.
    const qint64 missing = _lastMessageFrames + jitterFrames() + _periodFrames - queued;
    const qint64 at = _lastArrivalMs + (missing * 1000 + _rate - 1) / _rate;
    return qMax<qint64>(0, at - _clock.monotonicMs());
}

qint64 JitterBuffer::pull(qint16* out, qint64 frames)
{
    update();
    qint64 used = 0;
    if (_playing) {
        used = qMin(frames, queuedFrames());
        qint64 samples = used * _channels;
        const size_t capacity = _ring.size();
        qint16* target = out;
        while (samples > 0) {
            const qint64 run = qMin<qint64>(samples, static_cast<qint64>(capacity - _head));
            std::memcpy(target, _ring.data() + _head, static_cast<size_t>(run) * sizeof(qint16));
            target += run;
            samples -= run;
            _size -= run;
            _head = (_head + static_cast<size_t>(run)) % capacity;
        }
        if (used < frames) {
            ++_underruns;
            _playing = false;
            _owedDrop = 0;
        }
    }
    std::fill(out + used * _channels, out + frames * _channels, qint16(0));
    if (_playing && !_deviceHoldsAhead && (_floorFrames < 0 || queuedFrames() < _floorFrames))
        _floorFrames = queuedFrames();
    return used;
}

void JitterBuffer::clear()
{
    _head = 0;
    _size = 0;
    _playing = false;
    _floorFrames = -1;
    _owedDrop = 0;
}

qint64 JitterBuffer::lateFramesAfterStall(qint64 frames) const
{
    if (!_heldBack || (!_inStallBurst && !_stallEnded))
        return 0;
    // Lateness counts from the stream's own lowest lateness, which holds the codec's delay
    // (a decoder that gives a message's samples with the next one, a resampler's filter): that
    // delay, the same for every message, makes none of them late. What is no later than the
    // buffer time, the delay asked for, is still in time.
    const double coveredMs = qMax(_jitterMs, bufferTime() * 1000) + ARRIVAL_TOLERANCE_MS;
    return qBound<qint64>(0, static_cast<qint64>((_lastDeviation - coveredMs) * _rate / 1000),
                          frames);
}

qint64 JitterBuffer::levelNeededAt(double lateMs) const
{
    // A message on time finds the jitter and a period queued; a late one finds that less its
    // own lateness, and never less than the start level keeps.
    const qint64 kept = _bufferFrames - _maxMessageFrames - _periodFrames;
    const auto late = static_cast<qint64>(lateMs * _rate / 1000);
    return qMax(kept, qMax<qint64>(0, jitterFrames() + _periodFrames - late));
}

void JitterBuffer::append(const qint16* samples, qint64 count)
{
    const auto needed = static_cast<size_t>(_size + count);
    if (needed > _ring.size()) {
        // Grow to the next power of two, unwrapping the queue to the front.
        size_t capacity = qMax<size_t>(_ring.size(), 4096);
        while (capacity < needed)
            capacity *= 2;
        std::vector<qint16> grown(capacity);
        for (qint64 i = 0; i < _size; ++i)
            grown[static_cast<size_t>(i)] = _ring[(_head + static_cast<size_t>(i)) % _ring.size()];
        _ring.swap(grown);
        _head = 0;
    }
    const size_t capacity = _ring.size();
    size_t tail = (_head + static_cast<size_t>(_size)) % capacity;
    while (count > 0) {
        const qint64 run = qMin<qint64>(count, static_cast<qint64>(capacity - tail));
        std::memcpy(_ring.data() + tail, samples, static_cast<size_t>(run) * sizeof(qint16));
        samples += run;
        count -= run;
        _size += run;
        tail = (tail + static_cast<size_t>(run)) % capacity;
    }
}

void JitterBuffer::dropFrames(qint64 frames)
{
    frames = qMin(frames, queuedFrames());
    if (frames <= 0)
        return;
    _head = (_head + static_cast<size_t>(frames * _channels)) % _ring.size();
    _size -= frames * _channels;
    _dropped += frames;
    if (_floorFrames > queuedFrames())
        _floorFrames = queuedFrames();
}

void JitterBuffer::noteArrival(qint64 frames, qint64 timestampMs)
{
    const qint64 now = _clock.monotonicMs();
    rollWindow(now);
    _windowMaxMessage = qMax(_windowMaxMessage, frames);
    _maxMessageFrames = qMax(_maxMessageFrames, frames);
    const qint64 sincePrevious = now - _lastArrivalMs;
    _lastArrivalMs = now;
    _lastMessageFrames = frames;

    // A timestamp that differs from the running stream time by more than rounding starts anew.
    if (!_haveStreamTime || std::abs(double(timestampMs) - _streamTimeMs) > 2.0)
        _streamTimeMs = double(timestampMs);
    _haveStreamTime = true;
    const double lateness = double(now) - _streamTimeMs;
    _streamTimeMs += double(frames) * 1000.0 / _rate;
    double base = lateness;
    if (_haveWindowLateness)
        base = qMin(base, _windowMinLateness);
    if (_havePreviousLateness)
        base = qMin(base, _previousMinLateness);
    const double deviation = lateness - base;
    // Messages that arrive together were held back by one event (a relay that groups them, a
    // busy moment, a stall): only the first of them tells how late that event made them. What a
    // stall held back is the stall's, not the network's jitter, however late each part is.
    // A publisher that stalled itself sends its backlog as fast as it encodes, so the burst
    // ends only when messages are back to their usual lateness.
    const bool firstOfBurst = sincePrevious > BURST_GAP_MS;
    const double messageMs = double(frames) * 1000 / _rate;
    if (deviation > STALL_MS) {
        if (!_inStallBurst) {
            _burstArrivalMs = now;
            _burstStreamMs = _streamTimeMs - messageMs;
        }
        _inStallBurst = true;
    } else if (_inStallBurst && deviation <= _jitterMs + messageMs / 2) {
        _inStallBurst = false;
        _stallEnded = true; // this message ends the burst and is cut with it
        _settling = true;
    }
    _lastDeviation = qMax(0.0, deviation);
    // Held back by a stall: what comes after a pause longer than one, faster than real time, as
    // a backlog catches up. A stream that only moved its timestamps, or that went on where it
    // stopped without a backlog, comes at its pace; until it has shown that for a while, what
    // comes late is taken for a backlog.
    const double aheadMs = (_streamTimeMs - _burstStreamMs) - double(now - _burstArrivalMs);
    const double paceMs =
        double(_maxMessageFrames) * 1000 / _rate + _jitterMs + double(ARRIVAL_TOLERANCE_MS);
    _heldBack = sincePrevious > STALL_MS || ((_inStallBurst || _stallEnded) &&
                                             (now - _burstArrivalMs < PACE_MS || aheadMs > paceMs));
    // A backlog's lateness is the stall's, not the stream's: counted, a catch-up that runs
    // into the next window would make its own lateness the base, and the rest of it on time.
    if (!(_inStallBurst && _heldBack) && (!_haveWindowLateness || lateness < _windowMinLateness)) {
        _windowMinLateness = lateness;
        _haveWindowLateness = true;
    }
    // The message that ends a burst is still part of it, not jitter.
    if (firstOfBurst && !_inStallBurst && !_stallEnded) {
        _windowDeviations.push_back(deviation);
        _windowMaxDeviation = qMax(_windowMaxDeviation, deviation);
        // One late message alone (a busy moment of this machine) does not raise the need;
        // a second one as late in the same window does, at once.
        if (deviation > _windowTop) {
            _windowSecond = _windowTop;
            _windowTop = deviation;
        } else {
            _windowSecond = qMax(_windowSecond, deviation);
        }
        _jitterMs = qMin(double(MAX_JITTER_MS), qMax(_jitterMs, _windowSecond));
    }
}

double JitterBuffer::highDeviation()
{
    // The 95th percentile of the last two windows: rare outliers are played through, steady
    // jitter is covered.
    _scratch.assign(_previousDeviations.begin(), _previousDeviations.end());
    _scratch.insert(_scratch.end(), _windowDeviations.begin(), _windowDeviations.end());
    if (_scratch.empty())
        return 0;
    const auto rank = static_cast<std::ptrdiff_t>((_scratch.size() - 1) * 95 / 100);
    std::nth_element(_scratch.begin(), _scratch.begin() + rank, _scratch.end());
    return _scratch[static_cast<size_t>(rank)];
}

void JitterBuffer::rollWindow(qint64 now)
{
    if (!_windowOpen) {
        _windowOpen = true;
        _windowStart = now;
        return;
    }
    if (now - _windowStart < WINDOW_MS)
        return;

    // The lowest level of the window stood above what jitter needs: that much is pure delay.
    if (!_reliable && _playing && _floorFrames >= 0) {
        const qint64 kept = _bufferFrames - _maxMessageFrames - _periodFrames;
        qint64 need = qMax(kept, jitterFrames());
        qint64 tolerance = msToFrames(FLOOR_TOLERANCE_MS);
        if (_deviceHoldsAhead) {
            // The lowest level came just before the latest message.
            need = levelNeededAt(_windowMaxDeviation);
            tolerance = msToFrames(ARRIVAL_TOLERANCE_MS);
        }
        if (_floorFrames > need + tolerance) {
            // What the device holds already is dropped from the next audio to come.
            const qint64 excess = _floorFrames - need;
            const qint64 now = qMin(excess, queuedFrames());
            dropFrames(now);
            _owedDrop = excess - now;
        }
    }

    // Jitter and message size follow the last two windows, so they shrink when the network
    // calms down.
    _jitterMs = qMin(double(MAX_JITTER_MS), highDeviation());
    _previousDeviations.swap(_windowDeviations);
    _windowDeviations.clear();
    _windowTop = 0;
    _windowSecond = 0;
    _windowMaxDeviation = 0;
    // A window without messages (a stall) keeps the base from before it: the burst after the
    // stall is measured against the lateness the stream had.
    if (_haveWindowLateness) {
        _previousMinLateness = _windowMinLateness;
        _havePreviousLateness = true;
    }
    _haveWindowLateness = false;
    if (_windowMaxMessage > 0)
        _maxMessageFrames = _windowMaxMessage;
    _windowMaxMessage = 0;
    _floorFrames = -1;
    _windowStart = now;
}
