/*
 * Gathers samples on the caller's thread and measures them on another, through queued calls to an
 * object that lives there. Each block carries the generation it was gathered in: reset() raises
 * the number, and the measuring side clears its meter when the first block of a new generation
 * comes. Gathering uses no lock; the mutex covers the finished readings and their counters.
 */
#include "LoudnessAnalyser.h"

#include "LoudnessMeter.h"

#include <QMutexLocker>

LoudnessAnalyser::LoudnessAnalyser(QObject* parent)
    : QObject(parent), _meter(std::make_unique<LoudnessMeter>())
{
    _sinceStart.start();
    _thread.setObjectName(QStringLiteral("loudness"));
    _worker.moveToThread(&_thread);
    _thread.start(QThread::LowPriority);
}

LoudnessAnalyser::~LoudnessAnalyser()
{
    // Waiting matters: a block being measured uses the meter and the mutex, which are destroyed
    // after this body.
    _thread.quit();
    _thread.wait();
}

void LoudnessAnalyser::add(const qint16* samples, qint64 frames, int rate, int channels)
{
    if (frames <= 0 || channels <= 0)
        return;
    if (rate != _pendingRate || channels != _pendingChannels) {
        // Goes out under the old rate and channel count, which hand() reads, so a block never
        // mixes two formats.
        hand();
        _pendingRate = rate;
        _pendingChannels = channels;
    }
    _pending.insert(_pending.end(), samples, samples + frames * channels);
    // At 48000 Hz stereo a block is full at 38400 samples; a longer piece is not cut but goes
    // whole.
    if (qint64(_pending.size()) >= qint64(rate) * channels * BLOCK_MS / 1000)
        hand();
}

void LoudnessAnalyser::hand()
{
    if (_pending.empty())
        return;
    std::vector<qint16> block;
    block.swap(_pending);
    _pending.reserve(block.size());
    QMetaObject::invokeMethod(
        &_worker,
        [this, generation = _generation, block = std::move(block), rate = _pendingRate,
         channels = _pendingChannels]() mutable {
            measure(generation, std::move(block), rate, channels);
        },
        Qt::QueuedConnection);
}

void LoudnessAnalyser::measure(int generation, std::vector<qint16> samples, int rate, int channels)
{
    // The meter is cleared here and not in reset(), which runs on another thread.
    if (generation != _meterGeneration) {
        _meter->reset();
        _meterGeneration = generation;
    }
    _meter->setTruePeakLimit(_truePeakLimit.load());
    // flush() sends an empty block with zero channels, so the division must not be reached then.
    if (!samples.empty())
        _meter->add(samples.data(), qint64(samples.size()) / channels, rate, channels);
    const qint64 lastRead = _lastReadMs.load();
    const bool watched = lastRead >= 0 && _sinceStart.elapsed() - lastRead <= WATCHED_MS;
    const LoudnessReadings readings = _meter->readings(watched);
    QMutexLocker lock(&_mutex);
    if (!samples.empty())
        ++_finishedBlocks;
    // A reset came while this was measured: its readings are of the time before.
    if (generation == _readingsGeneration)
        _readings = readings;
}

void LoudnessAnalyser::reset()
{
    _pending.clear();
    QMutexLocker lock(&_mutex);
    // Blocks already queued keep the old number, so their readings are not stored.
    ++_generation;
    _readingsGeneration = _generation;
    _readings = {};
}

void LoudnessAnalyser::flush()
{
    // Whoever wants the figures now wants all of them.
    _lastReadMs.store(_sinceStart.elapsed());
    if (!_pending.empty()) {
        hand();
        return;
    }
    // Nothing gathered: the figures of what was measured are worked out whole.
    QMetaObject::invokeMethod(
        &_worker, [this, generation = _generation] { measure(generation, {}, 0, 0); },
        Qt::QueuedConnection);
}

LoudnessReadings LoudnessAnalyser::readings() const
{
    _lastReadMs.store(_sinceStart.elapsed());
    QMutexLocker lock(&_mutex);
    return _readings;
}

int LoudnessAnalyser::finishedBlocks() const
{
    QMutexLocker lock(&_mutex);
    return _finishedBlocks;
}
