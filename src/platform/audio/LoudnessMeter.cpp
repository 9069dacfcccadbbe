/*
 * Feeds audio to libebur128, with one measurement for each pair of rate and channel count seen
 * since the reset. add() picks the measurement, feeds its loudness state and then asks it for the
 * peak of the same piece, which may go through a second, costlier state. readings() takes the
 * windowed loudness from the measurement used last, and the integrated loudness and the peak from
 * all of them. Peaks are kept as linear values, 1.0 being full scale, and become decibels only
 * when read.
 */
#include "LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int MODE =
    EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_HISTOGRAM;
// The interpolation reaches this many samples back; a true peak worked out after a gap first
// takes these again, so that it never interpolates across the gap.
constexpr qint64 LEAD_IN_FRAMES = 16;

// The library's figure, or none where it has none (too little audio, only silence).
template <typename Read> double figure(Read read)
{
    double value = 0;
    const int result = read(&value);
    return result == EBUR128_SUCCESS && std::isfinite(value) ? value : LoudnessReadings::NONE;
}

// Expects interleaved stereo. It stops at the first frame that differs, so true stereo usually
// costs little.
bool sameOnBothChannels(const qint16* samples, qint64 frames)
{
    for (qint64 i = 0; i < frames; ++i) {
        if (samples[2 * i] != samples[2 * i + 1])
            return false;
    }
    return true;
}

int largestOf(const qint16* samples, size_t count)
{
    int largest = 0;
    // Widened to int first, since the magnitude of -32768 does not fit 16 bits.
    for (size_t i = 0; i < count; ++i)
        largest = std::max(largest, std::abs(int(samples[i])));
    return largest;
}

} // namespace

// The library states for one format, and what the choice between sample peak and true peak must
// remember from one piece to the next.
struct LoudnessMeter::Measurement
{
    Measurement(int rate, int channels) : rate(rate), channels(channels)
    {
        state = ebur128_init(unsigned(channels), static_cast<unsigned long>(rate), MODE);
        // Counts the single channel twice, as two loudspeakers would play it.
        if (state && channels == 1)
            ebur128_set_channel(state, 0, EBUR128_DUAL_MONO);
    }
    ~Measurement()
    {
        ebur128_destroy(&state);
        if (peakState)
            ebur128_destroy(&peakState);
    }

    // The peak of a piece of audio: its true peak where it could come near the limit,
    // otherwise its highest sample.
    double peakOf(const qint16* samples, qint64 frames, double fullPeakFrom)
    {
        // The library reports the sample peak of the frames last added, so this piece must already
        // have gone into state.
        double highest = 0;
        double value = 0;
        for (int channel = 0; channel < channels; ++channel) {
            if (ebur128_prev_sample_peak(state, unsigned(channel), &value) == EBUR128_SUCCESS)
                highest = std::max(highest, value);
        }
        // The samples just before count too: the interpolation reaches back to them.
        const double around = std::max(highest, leadInPeak);
        // A threshold of 0 means no limit is set. With a limit of -1 dBTP the threshold is about
        // 0.447, so a sample of 14637 or more, here or in the lead-in, brings in the true peak.
        const bool full = fullPeakFrom <= 0 || around >= fullPeakFrom;
        if (full && !peakState)
            peakState = ebur128_init(unsigned(channels), static_cast<unsigned long>(rate),
                                     EBUR128_MODE_TRUE_PEAK);
        double peak = highest;
        if (full && peakState) {
            // Pieces were skipped since peakState last took any, so the interpolator holds older
            // audio. The lead-in replaces it in a call of its own; the peak read below is that of
            // the last call, which is the piece itself.
            if (!peakContiguous && !leadIn.empty())
                ebur128_add_frames_short(peakState, leadIn.data(), leadIn.size() / channels);
            ebur128_add_frames_short(peakState, samples, static_cast<size_t>(frames));
            for (int channel = 0; channel < channels; ++channel) {
                if (ebur128_prev_true_peak(peakState, unsigned(channel), &value) == EBUR128_SUCCESS)
                    peak = std::max(peak, value);
            }
        }
        peakContiguous = full && peakState;
        // Comes last, because the steps above need the lead-in of the piece before.
        keepLeadIn(samples, frames);
        return peak;
    }

    void keepLeadIn(const qint16* samples, qint64 frames)
    {
        const size_t wanted = static_cast<size_t>(LEAD_IN_FRAMES * channels);
        const size_t count = static_cast<size_t>(frames * channels);
        // For stereo 32 samples are wanted. Two pieces of 10 frames give 20 and then 40 samples,
        // of which the oldest 8 are removed.
        if (count >= wanted) {
            leadIn.assign(samples + count - wanted, samples + count);
        } else {
            leadIn.insert(leadIn.end(), samples, samples + count);
            if (leadIn.size() > wanted)
                leadIn.erase(leadIn.begin(), leadIn.end() - std::ptrdiff_t(wanted));
        }
        leadInPeak = largestOf(leadIn.data(), leadIn.size()) / 32768.0;
    }

    int rate;
    int channels;
    ebur128_state* state = nullptr;
    // The true peak's own measurement, fed only what could come near the limit.
    ebur128_state* peakState = nullptr;
    // Whether peakState has taken the piece just before the next one.
    bool peakContiguous = false;
    std::vector<qint16> leadIn;
    double leadInPeak = 0;
    double peakMax = 0;
};

LoudnessMeter::LoudnessMeter() = default;
LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::setTruePeakLimit(double dbtp)
{
    // Turns decibels into the linear scale of the sample peaks, with the largest rise taken off
    // first.
    _fullPeakFrom = std::isfinite(dbtp) ? std::pow(10, (dbtp - TRUE_PEAK_RISE_DB) / 20) : 0;
}

LoudnessMeter::Measurement* LoudnessMeter::measurementFor(int rate, int channels)
{
    for (const auto& measurement : _measurements) {
        if (measurement->rate == rate && measurement->channels == channels)
            return measurement.get();
    }
    auto measurement = std::make_unique<Measurement>(rate, channels);
    if (!measurement->state)
        return nullptr;
    // The vector may move its pointers as it grows, but the measurements stay where they are, so
    // _current remains valid.
    _measurements.push_back(std::move(measurement));
    return _measurements.back().get();
}

void LoudnessMeter::add(const qint16* samples, qint64 frames, int rate, int channels)
{
    if (frames <= 0 || rate < 8000 || rate > 384000 || channels < 1 || channels > 8)
        return;
    // A mono source played on a stereo device costs half when measured once.
    if (channels == 2 && sameOnBothChannels(samples, frames)) {
        // Keeps the left channel only; from here on the piece belongs to the mono measurement of
        // this rate. Audio that turns from identical to differing channels therefore changes
        // measurement, even though the caller's format stays the same.
        _mono.resize(static_cast<size_t>(frames));
        for (qint64 i = 0; i < frames; ++i)
            _mono[static_cast<size_t>(i)] = samples[2 * i];
        samples = _mono.data();
        channels = 1;
    }
    Measurement* measurement = measurementFor(rate, channels);
    if (!measurement)
        return;
    _current = measurement;
    // Must come before peakOf(), which reads this state's latest sample peak.
    ebur128_add_frames_short(measurement->state, samples, static_cast<size_t>(frames));
    measurement->peakMax =
        std::max(measurement->peakMax, measurement->peakOf(samples, frames, _fullPeakFrom));
    _seconds += double(frames) / rate;
}

LoudnessReadings LoudnessMeter::readings(bool windows) const
{
    LoudnessReadings readings;
    readings.seconds = _seconds;
    if (!_current)
        return readings;
    ebur128_state* current = _current->state;
    if (windows) {
        readings.momentary =
            figure([current](double* out) { return ebur128_loudness_momentary(current, out); });
        readings.shortTerm =
            figure([current](double* out) { return ebur128_loudness_shortterm(current, out); });
    }
    std::vector<ebur128_state*> states;
    double peak = 0;
    for (const auto& measurement : _measurements) {
        states.push_back(measurement->state);
        peak = std::max(peak, measurement->peakMax);
    }
    readings.integrated = figure([&states](double* out) {
        return ebur128_loudness_global_multiple(states.data(), states.size(), out);
    });
    // Digital silence has a peak of 0, which has no logarithm; a peak of 0.5 gives about -6.0.
    readings.truePeakMax = peak > 0 ? 20 * std::log10(peak) : LoudnessReadings::NONE;
    return readings;
}

void LoudnessMeter::reset()
{
    _measurements.clear();
    // Pointed into the list just cleared. The true-peak limit is a setting and stays.
    _current = nullptr;
    _seconds = 0;
}
