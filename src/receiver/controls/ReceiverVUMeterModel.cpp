/*
 * Gives the needle meter base its fixed swing and keeps a style name that signals only when it
 * really changes.
 */
#include "ReceiverVUMeterModel.h"

ReceiverVUMeterModel::ReceiverVUMeterModel(Clock& clock, bool desktop, QObject* parent)
    : NeedleMeterModel(clock, {MIN_ROTATION, MAX_ROTATION, BASE_LENGTH_FACTOR}, parent),
      _desktop(desktop)
{
}

void ReceiverVUMeterModel::setStyleName(const QString& styleName)
{
    if (styleName == _styleName)
        return;
    _styleName = styleName;
    emit styleNameChanged();
}
