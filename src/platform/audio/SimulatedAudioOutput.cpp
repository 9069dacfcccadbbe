#include "SimulatedAudioOutput.h"

#include "platform/time/Clock.h"

#include <QIODevice>
#include <QtEndian>

SimulatedAudioOutput::SimulatedAudioOutput(Clock& clock, int sampleRate, int channels,
                                           qint64 periodMs, QIODevice* sink)
    : _clock(clock), _rate(sampleRate), _channels(channels), _periodMs(qMax<qint64>(1, periodMs)),
      _sink(sink)
{
}

bool SimulatedAudioOutput::start()
{
    if (_sink && !_sink->isWritable()) {
        _error = QStringLiteral("the sample sink is not open for writing");
        return false;
    }
    _running = true;
    _startMs = _clock.monotonicMs();
    _written = 0;
    return true;
}

void SimulatedAudioOutput::stop()
{
    _running = false;
}

qint64 SimulatedAudioOutput::framesPlayed() const
{
    if (!_running)
        return _written;
    return qMin(_written, (_clock.monotonicMs() - _startMs) * _rate / 1000);
}

qint64 SimulatedAudioOutput::framesWanted()
{
    if (!_running)
        return 0;
    // Keeps one period queued ahead of what has been played.
    const qint64 due = (_clock.monotonicMs() - _startMs + _periodMs) * _rate / 1000;
    return qMax<qint64>(0, due - _written);
}

void SimulatedAudioOutput::write(const qint16* samples, qint64 frames)
{
    if (!_running || frames <= 0)
        return;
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
    return double(_written - framesPlayed()) / _rate;
}
