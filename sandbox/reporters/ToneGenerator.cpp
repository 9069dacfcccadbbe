/*
 * Produces the tone block by block, swelling or steady. The sample position and the phase persist
 * between calls and through mode changes, so consecutive blocks join without a break. setSteady()
 * and setSwell() take effect with the next block.
 */
#include "ToneGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// One swell takes 4 s, between 20 and 40 percent of full scale.
constexpr double SWELL_HZ = 0.25;
constexpr double SWELL_LOW = 0.2;
constexpr double SWELL_HIGH = 0.4;
constexpr double TWO_PI = 2 * std::numbers::pi;

} // namespace

ToneGenerator::ToneGenerator(double pitchHz, int sampleRate)
    : _pitchHz(pitchHz), _sampleRate(sampleRate)
{
}

void ToneGenerator::setSteady(double pitchHz, double dbfs)
{
    _steady = true;
    _steadyPitchHz = pitchHz;
    _steadyDbfs = dbfs;
}

void ToneGenerator::setSwell()
{
    _steady = false;
}

std::vector<qint16> ToneGenerator::generate(int count)
{
    std::vector<qint16> samples(std::max(count, 0));
    const double pitch = pitchHz();
    // Decibels to a linear factor: -20 dBFS gives 0.1, so samples peak near 3277 and the level
    // reads 10.
    const double steadyAmplitude = std::pow(10, _steadyDbfs / 20);
    double peak = 0;
    for (qint16& sample : samples) {
        const double t = double(_position++) / _sampleRate;
        const double amplitude =
            _steady ? steadyAmplitude
                    : SWELL_LOW +
                          (SWELL_HIGH - SWELL_LOW) * (0.5 + 0.5 * std::sin(TWO_PI * SWELL_HZ * t));
        // The phase runs on through changes of pitch, so a change makes no click.
        const double value = amplitude * std::sin(_phase);
        _phase =
            std::fmod(_phase + TWO_PI * (pitch + WAVER_DEPTH_HZ * std::sin(TWO_PI * WAVER_HZ * t)) /
                                   _sampleRate,
                      TWO_PI);
        peak = std::max(peak, std::abs(value));
        sample = qint16(std::lround(std::clamp(value, -1.0, 1.0) * 32767));
    }
    // A count of 0 or less yields no samples and leaves the previous level standing.
    if (!samples.empty())
        _lastLevel = int(std::lround(peak * 100));
    return samples;
}
