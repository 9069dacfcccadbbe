/*
 * Turns the readings into JSON and compares them, treating values that were not measured as a case
 * of their own.
 */
#include "LoudnessReadings.h"

#include <QJsonValue>

namespace {

bool same(double a, double b)
{
    // NaN is unequal even to itself, so a plain comparison would report a change between two
    // unmeasured readings.
    return a == b || (!LoudnessReadings::has(a) && !LoudnessReadings::has(b));
}

QJsonValue rounded(double value)
{
    if (!LoudnessReadings::has(value))
        return QJsonValue(QJsonValue::Null);
    // -23.04 becomes -230.4, then -230, and is given as -23.
    return std::round(value * 10) / 10;
}

} // namespace

QJsonObject LoudnessReadings::toJson() const
{
    return {{QStringLiteral("momentary"), rounded(momentary)},
            {QStringLiteral("short_term"), rounded(shortTerm)},
            {QStringLiteral("integrated"), rounded(integrated)},
            {QStringLiteral("true_peak_max"), rounded(truePeakMax)},
            {QStringLiteral("seconds"), std::round(seconds * 10) / 10}};
}

bool LoudnessReadings::operator==(const LoudnessReadings& other) const
{
    return same(momentary, other.momentary) && same(shortTerm, other.shortTerm) &&
           same(integrated, other.integrated) && same(truePeakMax, other.truePeakMax) &&
           seconds == other.seconds;
}
