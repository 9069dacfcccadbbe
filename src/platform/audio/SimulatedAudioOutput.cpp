/*
 * Imitates a sound device by arithmetic on the clock, with no thread or timer. The whole state of
 * playback is one moment, _playedOutAtMs, when the last written frame ends. write() moves it
 * forward, and aheadMs() measures its distance from now, from which the room, the frames played
 * and the waiting time all follow. start() must come first, as write() ignores samples while
 * stopped.
 */
#include "SimulatedAudioOutput.h"

#include "platform/time/Clock.h"

#include <QIODevice>
#include <QtEndian>

#include <cmath>

SimulatedAudioOutput::SimulatedAudioOutput(Clock& clock, int sampleRate, int channels,
                                           qint64 periodMs, QIODevice* sink, qint64 bufferMs)
    : _clock(clock), _rate(sampleRate), _channels(channels), _periodMs(qMax<qint64>(1, periodMs)),
      _capacityFrames(qMax(_periodMs, bufferMs) * sampleRate / 1000), _sink(sink)
{
}

bool SimulatedAudioOutput::start()
{
    if (_sink && !_sink->isWritable()) {
        _error = QStringLiteral("the sample sink is not open for writing");
        return false;
    }
    _running = true;
    _written = 0;
    _playedOutAtMs = double(_clock.monotonicMs());
    return true;
}

void SimulatedAudioOutput::stop()
{
    _running = false;
}

double SimulatedAudioOutput::aheadMs() const
{
    if (!_running)
        return 0;
    return qMax(0.0, _playedOutAtMs - double(_clock.monotonicMs()));
}

qint64 SimulatedAudioOutput::framesPlayed() const
{
    // Rounded up, so a frame still partly unplayed does not count as played.
    return _written - static_cast<qint64>(std::ceil(aheadMs() * _rate / 1000));
}

qint64 SimulatedAudioOutput::framesWanted()
{
    if (!_running)
        return 0;
    return qMax<qint64>(0,
                        _capacityFrames - static_cast<qint64>(std::ceil(aheadMs() * _rate / 1000)));
}

qint64 SimulatedAudioOutput::msUntilFree(qint64 frames) const
{
    // The wait lasts until what is ahead has shrunk enough to leave room. With 960 frames of
    // capacity at 48000 Hz, 480 frames fit once at most 10 ms are ahead, so with 15 ms ahead the
    // answer is 5. A request above the capacity waits until the device is empty.
    const double roomMs = double(_capacityFrames - qMin(frames, _capacityFrames)) * 1000 / _rate;
    return qMax<qint64>(0, static_cast<qint64>(std::ceil(aheadMs() - roomMs)));
}

void SimulatedAudioOutput::write(const qint16* samples, qint64 frames)
{
    if (!_running || frames <= 0)
        return;
    const double now = double(_clock.monotonicMs());
    // After running dry, playback restarts from now instead of the past: with an end at 1000 and
    // the clock at 1005, 480 frames at 48000 Hz end at 1015.
    _playedOutAtMs = qMax(_playedOutAtMs, now) + double(frames) * 1000 / _rate;
    _written += frames;
    if (!_sink)
        return;
    const qint64 count = frames * _channels;
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        _sink->write(reinterpret_cast<const char*>(samples),
                     count * static_cast<qint64>(sizeof(qint16)));
    } else {
        QByteArray bytes(count * 2, Qt::Uninitialized);
        qToLittleEndian<qint16>(samples, count, bytes.data());
        _sink->write(bytes);
    }
}

double SimulatedAudioOutput::bufferedSeconds() const
{
    return aheadMs() / 1000;
}
