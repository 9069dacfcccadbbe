#pragma once

#include <QJsonObject>

#include <cmath>
#include <limits>

// Loudness of a signal as broadcasters are held to it: momentary (400 ms) and short-term (3 s)
// loudness and the gated integrated loudness in LUFS, and the highest true peak in dBTP, all
// since the last reset. A value not measured yet (too little audio, or only silence) is NaN.
struct LoudnessReadings
{
    static constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

    double momentary = NONE;
    double shortTerm = NONE;
    double integrated = NONE;
    double truePeakMax = NONE;
    // Seconds of audio measured since the reset.
    double seconds = 0;

    static bool has(double value) { return std::isfinite(value); }
    // Each value with one decimal, null when not measured.
    QJsonObject toJson() const;
    // Values not measured on both sides count as equal.
    bool operator==(const LoudnessReadings& other) const;
};
