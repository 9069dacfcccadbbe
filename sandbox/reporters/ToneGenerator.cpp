/*
 * Computes a sine tone block by block, its amplitude moving slowly between 0.2 and 0.4 of full
 * scale. The sample position carries over between calls, so blocks join without a jump in phase.
 */
#include "ToneGenerator.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double SWELL_HZ = 0.25;
constexpr double SWELL_LOW = 0.2;
constexpr double SWELL_HIGH = 0.4;

} // namespace

ToneGenerator::ToneGenerator(double pitchHz, int sampleRate)
    : _pitchHz(pitchHz), _sampleRate(sampleRate)
{
}

std::vector<qint16> ToneGenerator::generate(int count)
{
    std::vector<qint16> samples(std::max(count, 0));
    double peak = 0;
    for (qint16& sample : samples) {
        const double t = double(_position++) / _sampleRate;
        const double swell =
            SWELL_LOW +
            (SWELL_HIGH - SWELL_LOW) * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * SWELL_HZ * t));
        const double value = swell * std::sin(2 * std::numbers::pi * _pitchHz * t);
        peak = std::max(peak, std::abs(value));
        sample = qint16(std::lround(value * 32767));
    }
    // An empty block has no peak to report, so the level of the previous one stays.
    if (!samples.empty())
        _lastLevel = int(std::lround(peak * 100));
    return samples;
}
