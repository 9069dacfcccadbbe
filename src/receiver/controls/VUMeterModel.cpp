/*
 * Gives the base its own swing and signals a changed multiplier, which applies from the next
 * sample on.
 */
#include "VUMeterModel.h"

VUMeterModel::VUMeterModel(Clock& clock, QObject* parent)
    : NeedleMeterModel(clock, {MIN_ROTATION, MAX_ROTATION, BASE_LENGTH_FACTOR}, parent)
{
}

void VUMeterModel::setVuMultiplier(double multiplier)
{
    if (multiplier == _vuMultiplier)
        return;
    _vuMultiplier = multiplier;
    emit vuMultiplierChanged();
}
