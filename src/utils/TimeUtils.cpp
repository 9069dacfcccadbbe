/*
 * Multiplies in double, so 1.5 hours gives 5400000 ms.
 */
#include "TimeUtils.h"

double TimeUtils::hoursToMS(double hours)
{
    return hours * MINUTES_PER_HOUR * SECONDS_PER_MINUTE * MS_PER_SECOND;
}
