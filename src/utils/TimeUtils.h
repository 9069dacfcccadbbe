#pragma once

// Conversions between the units of time the settings use.
class TimeUtils
{
public:
    static constexpr int MS_PER_SECOND = 1000;
    static constexpr int SECONDS_PER_MINUTE = 60;
    static constexpr int MINUTES_PER_HOUR = 60;

    TimeUtils() = delete;

    // Fractions of hours are allowed.
    static double hoursToMS(double hours);
};
