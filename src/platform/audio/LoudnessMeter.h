#pragma once

#include "LoudnessReadings.h"

#include <QtGlobal>

#include <memory>
#include <vector>

// Measures 16-bit audio with the system's loudness library. A mono signal, and a stereo one
// whose two channels carry the same samples, counts as heard on both loudspeakers (dual
// mono): a mono sine at -23 dBFS reads -23 LUFS, as the same sine on both stereo channels
// does. A change of rate or layout goes on in a second measurement whose blocks the
// integrated loudness and the peak take together with the first.
class LoudnessMeter
{
public:
    LoudnessMeter();
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Interleaved frames; a rate or channel count the library refuses is ignored.
    void add(const qint16* samples, qint64 frames, int rate, int channels);
    // windows: the momentary and short-term loudness too, which work through the measured
    // windows (call it a few times a second, not per block); without, those stay NaN.
    LoudnessReadings readings(bool windows = true) const;
    void reset();

private:
    struct Measurement;
    Measurement* measurementFor(int rate, int channels);

    std::vector<std::unique_ptr<Measurement>> _measurements;
    Measurement* _current = nullptr;
    std::vector<qint16> _mono;
    double _seconds = 0;
};
