#pragma once

#include <QString>

// The settings of loudness on air and of the as-run log, beside the receiver's preferences in
// its store. A stored value of the wrong type or out of range reads as the default.
class BroadcastPreferences
{
public:
    static inline const QString LOUDNESS_ENABLED = QStringLiteral("loudnessEnabled");
    static inline const QString LOUDNESS_TARGET = QStringLiteral("loudnessTarget");
    static inline const QString TRUE_PEAK_LIMIT = QStringLiteral("truePeakLimit");
    static inline const QString AS_RUN_RETENTION_DAYS = QStringLiteral("asRunRetentionDays");

    static constexpr double DEFAULT_LOUDNESS_TARGET = -23;
    static constexpr double DEFAULT_TRUE_PEAK_LIMIT = -1;
    static constexpr int DEFAULT_AS_RUN_RETENTION_DAYS = 90;
    static constexpr double MIN_LOUDNESS_TARGET = -40;
    static constexpr double MAX_LOUDNESS_TARGET = -5;
    static constexpr double MIN_TRUE_PEAK_LIMIT = -12;
    static constexpr double MAX_TRUE_PEAK_LIMIT = 0;
    static constexpr int MIN_AS_RUN_RETENTION_DAYS = 1;
    static constexpr int MAX_AS_RUN_RETENTION_DAYS = 3650;

    BroadcastPreferences() = delete;

    // Whether the audio on air and the cue are measured; read at start.
    static bool loudnessEnabled();
    static void setLoudnessEnabled(bool on);
    // LUFS the short-term loudness is shown against.
    static double loudnessTarget();
    static void setLoudnessTarget(double lufs);
    // dBTP above which the true-peak hold shows red.
    static double truePeakLimit();
    static void setTruePeakLimit(double dbtp);
    // Days of as-run files kept, today's included.
    static int asRunRetentionDays();
    static void setAsRunRetentionDays(int days);
};
