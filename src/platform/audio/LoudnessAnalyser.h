#pragma once

#include "LoudnessReadings.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <atomic>

#include <memory>
#include <vector>

class LoudnessMeter;

// Loudness of audio as it is played or sent, measured on a thread of its own: the caller only
// copies the samples, and every 400 ms of audio goes to the measuring thread, which keeps the
// latest readings. The momentary and short-term loudness are worked out only while somebody
// reads them (a reading in the last two seconds), so they may trail by a block when reading
// begins. Readings and reset may be called from the thread that adds.
class LoudnessAnalyser final : public QObject
{
    Q_OBJECT
public:
    static constexpr int BLOCK_MS = 400;
    static constexpr qint64 WATCHED_MS = 2000;

    explicit LoudnessAnalyser(QObject* parent = nullptr);
    ~LoudnessAnalyser() override;

    void add(const qint16* samples, qint64 frames, int rate, int channels);
    // Starts afresh: what was added before counts no more, also when it is still measured.
    void reset();
    // Hands what was added to the measuring thread now, not at the next full block; counts as
    // a reading.
    void flush();
    // The readings of what the measuring thread has finished; none until then.
    LoudnessReadings readings() const;
    // Blocks finished since the start (tests wait for them).
    int finishedBlocks() const;
    // See LoudnessMeter::setTruePeakLimit; from the next block on.
    void setTruePeakLimit(double dbtp) { _truePeakLimit.store(dbtp); }

private:
    void hand();
    void measure(int generation, std::vector<qint16> samples, int rate, int channels);

    QThread _thread;
    QObject _worker;
    // Only the measuring thread touches the meter.
    std::unique_ptr<LoudnessMeter> _meter;
    int _meterGeneration = 0;

    std::vector<qint16> _pending;
    int _pendingRate = 0;
    int _pendingChannels = 0;
    int _generation = 0;

    mutable QMutex _mutex;
    LoudnessReadings _readings;
    int _readingsGeneration = 0;
    int _finishedBlocks = 0;
    QElapsedTimer _sinceStart;
    // When the readings were last asked for, in ms of _sinceStart; -1: never.
    mutable std::atomic<qint64> _lastReadMs{-1};
    std::atomic<double> _truePeakLimit{LoudnessReadings::NONE};
};
