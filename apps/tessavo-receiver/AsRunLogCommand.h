#pragma once

#include <QString>

// tessavo-receiver --as-run-log [DAY]: the day's as-run log as comma-separated values on
// standard output; damaged lines skipped and counted on standard error.
class AsRunLogCommand
{
public:
    AsRunLogCommand() = delete;

    // day: YYYY-MM-DD, "today" or "yesterday"; empty is today. Gives the exit code: 0, or 2
    // for a day that is no date.
    static int print(const QString& profileFolder, const QString& day);
};
