/*
 * Passes the broadcast settings between properties and the stored preferences, holding no copy of
 * its own: getters read the preferences and setters write them. Two setters also hand the value to
 * the running loudness service, if there is one. The editable properties share a single change
 * signal.
 */
#include "BroadcastSettingsModel.h"

#include "receiver/BroadcastPreferences.h"
#include "receiver/services/OnAirLoudness.h"
#include "shared/utils/ServiceLocator.h"

bool BroadcastSettingsModel::loudnessEnabled() const
{
    return BroadcastPreferences::loudnessEnabled();
}

void BroadcastSettingsModel::setLoudnessEnabled(bool on)
{
    BroadcastPreferences::setLoudnessEnabled(on);
    if (auto* loudness = ServiceLocator::getService<OnAirLoudness>())
        loudness->setEnabled(on);
    emit changed();
}

double BroadcastSettingsModel::loudnessTarget() const
{
    return BroadcastPreferences::loudnessTarget();
}

// Stored only; unlike the two settings that the loudness service is handed, the target is not
// passed on from here.
void BroadcastSettingsModel::setLoudnessTarget(double lufs)
{
    BroadcastPreferences::setLoudnessTarget(lufs);
    emit changed();
}

double BroadcastSettingsModel::truePeakLimit() const
{
    return BroadcastPreferences::truePeakLimit();
}

void BroadcastSettingsModel::setTruePeakLimit(double dbtp)
{
    BroadcastPreferences::setTruePeakLimit(dbtp);
    if (auto* loudness = ServiceLocator::getService<OnAirLoudness>())
        loudness->setTruePeakLimit(BroadcastPreferences::truePeakLimit());
    emit changed();
}

int BroadcastSettingsModel::asRunRetentionDays() const
{
    return BroadcastPreferences::asRunRetentionDays();
}

void BroadcastSettingsModel::setAsRunRetentionDays(int days)
{
    BroadcastPreferences::setAsRunRetentionDays(days);
    emit changed();
}

double BroadcastSettingsModel::minLoudnessTarget() const
{
    return BroadcastPreferences::MIN_LOUDNESS_TARGET;
}

double BroadcastSettingsModel::maxLoudnessTarget() const
{
    return BroadcastPreferences::MAX_LOUDNESS_TARGET;
}

double BroadcastSettingsModel::minTruePeakLimit() const
{
    return BroadcastPreferences::MIN_TRUE_PEAK_LIMIT;
}

double BroadcastSettingsModel::maxTruePeakLimit() const
{
    return BroadcastPreferences::MAX_TRUE_PEAK_LIMIT;
}

int BroadcastSettingsModel::maxAsRunRetentionDays() const
{
    return BroadcastPreferences::MAX_AS_RUN_RETENTION_DAYS;
}
