/*
 * Derives local date and time from the clock's own milliseconds, so a faked time shows here too.
 */
#include "Clock.h"

QDateTime Clock::currentDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(currentMSecsSinceEpoch());
}
