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
//
// The true peak (four times oversampled) costs most of the measurement. With a true-peak limit
// set it is worked out only for audio whose samples come within TRUE_PEAK_RISE_DB of the limit:
// the library's interpolation never rises more than 5.4 dB above the highest sample near it,
// so quieter audio cannot pass the limit, and it counts with its highest sample. The hold is
// then exact wherever it could pass the limit, and at most the rise low elsewhere (for
// audio coded at 16 kHz and played at 44.1 kHz or more, a tenth of that).
class LoudnessMeter
{
public:
    // At least the largest rise of a true peak over the highest sample around it.
    static constexpr double TRUE_PEAK_RISE_DB = 6.0;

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
    // None (NaN, the default): the true peak of everything.
    void setTruePeakLimit(double dbtp);

private:
    struct Measurement;
    Measurement* measurementFor(int rate, int channels);

    std::vector<std::unique_ptr<Measurement>> _measurements;
    Measurement* _current = nullptr;
    std::vector<qint16> _mono;
    double _seconds = 0;
    // Highest sample below which the true peak is not worked out; 0: everywhere.
    double _fullPeakFrom = 0;
};
