/*
 * Reads and writes the broadcast settings through the raw access of Preferences, keeping no copy.
 * Getters replace a value of another type or out of range with the default. Setters clamp numbers
 * to the same range, so the next read accepts them.
 */
#include "BroadcastPreferences.h"

#include "receiver/Preferences.h"

namespace {

double readNumber(const QString& key, double fallback, double minimum, double maximum)
{
    const QVariant value = Preferences::storedValue(key);
    const int type = value.typeId();
    if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong)
        return fallback;
    const double number = value.toDouble();
    // Out of range is replaced, not clamped: a stored loudness target of -50 reads as -23, whereas
    // setLoudnessTarget(-50) stores -40. NaN fails the comparison and yields the fallback too.
    return number >= minimum && number <= maximum ? number : fallback;
}

} // namespace

bool BroadcastPreferences::loudnessEnabled()
{
    const QVariant value = Preferences::storedValue(LOUDNESS_ENABLED);
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

void BroadcastPreferences::setLoudnessEnabled(bool on)
{
    Preferences::storeValue(LOUDNESS_ENABLED, on);
}

double BroadcastPreferences::loudnessTarget()
{
    return readNumber(LOUDNESS_TARGET, DEFAULT_LOUDNESS_TARGET, MIN_LOUDNESS_TARGET,
                      MAX_LOUDNESS_TARGET);
}

void BroadcastPreferences::setLoudnessTarget(double lufs)
{
    Preferences::storeValue(LOUDNESS_TARGET,
                            qBound(MIN_LOUDNESS_TARGET, lufs, MAX_LOUDNESS_TARGET));
}

double BroadcastPreferences::truePeakLimit()
{
    return readNumber(TRUE_PEAK_LIMIT, DEFAULT_TRUE_PEAK_LIMIT, MIN_TRUE_PEAK_LIMIT,
                      MAX_TRUE_PEAK_LIMIT);
}

void BroadcastPreferences::setTruePeakLimit(double dbtp)
{
    Preferences::storeValue(TRUE_PEAK_LIMIT,
                            qBound(MIN_TRUE_PEAK_LIMIT, dbtp, MAX_TRUE_PEAK_LIMIT));
}

int BroadcastPreferences::asRunRetentionDays()
{
    // The cast drops a fraction: a stored 30.9 reads as 30 days.
    return int(readNumber(AS_RUN_RETENTION_DAYS, DEFAULT_AS_RUN_RETENTION_DAYS,
                          MIN_AS_RUN_RETENTION_DAYS, MAX_AS_RUN_RETENTION_DAYS));
}

void BroadcastPreferences::setAsRunRetentionDays(int days)
{
    Preferences::storeValue(AS_RUN_RETENTION_DAYS,
                            qBound(MIN_AS_RUN_RETENTION_DAYS, days, MAX_AS_RUN_RETENTION_DAYS));
}
