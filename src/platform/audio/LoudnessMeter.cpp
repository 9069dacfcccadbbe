#include "LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int MODE =
    EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM;

// The library's figure, or none where it has none (too little audio, only silence).
template <typename Read> double figure(Read read)
{
    double value = 0;
    const int result = read(&value);
    return result == EBUR128_SUCCESS && std::isfinite(value) ? value : LoudnessReadings::NONE;
}

bool sameOnBothChannels(const qint16* samples, qint64 frames)
{
    for (qint64 i = 0; i < frames; ++i) {
        if (samples[2 * i] != samples[2 * i + 1])
            return false;
    }
    return true;
}

} // namespace

struct LoudnessMeter::Measurement
{
    Measurement(int rate, int channels) : rate(rate), channels(channels)
    {
        state = ebur128_init(unsigned(channels), static_cast<unsigned long>(rate), MODE);
        if (state && channels == 1)
            ebur128_set_channel(state, 0, EBUR128_DUAL_MONO);
    }
    ~Measurement() { ebur128_destroy(&state); }

    int rate;
    int channels;
    ebur128_state* state = nullptr;
};

LoudnessMeter::LoudnessMeter() = default;
LoudnessMeter::~LoudnessMeter() = default;

LoudnessMeter::Measurement* LoudnessMeter::measurementFor(int rate, int channels)
{
    for (const auto& measurement : _measurements) {
        if (measurement->rate == rate && measurement->channels == channels)
            return measurement.get();
    }
    auto measurement = std::make_unique<Measurement>(rate, channels);
    if (!measurement->state)
        return nullptr;
    _measurements.push_back(std::move(measurement));
    return _measurements.back().get();
}

void LoudnessMeter::add(const qint16* samples, qint64 frames, int rate, int channels)
{
    if (frames <= 0 || rate < 8000 || rate > 384000 || channels < 1 || channels > 8)
        return;
    // A mono source played on a stereo device costs half when measured once.
    if (channels == 2 && sameOnBothChannels(samples, frames)) {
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
    ebur128_add_frames_short(measurement->state, samples, static_cast<size_t>(frames));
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
    double value = 0;
    for (const auto& measurement : _measurements) {
        states.push_back(measurement->state);
        for (int channel = 0; channel < measurement->channels; ++channel) {
            if (ebur128_true_peak(measurement->state, unsigned(channel), &value) == EBUR128_SUCCESS)
                peak = std::max(peak, value);
        }
    }
    readings.integrated = figure([&states](double* out) {
        return ebur128_loudness_global_multiple(states.data(), states.size(), out);
    });
    readings.truePeakMax = peak > 0 ? 20 * std::log10(peak) : LoudnessReadings::NONE;
    return readings;
}

void LoudnessMeter::reset()
{
    _measurements.clear();
    _current = nullptr;
    _seconds = 0;
}
