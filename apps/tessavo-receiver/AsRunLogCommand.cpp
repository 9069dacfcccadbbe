/*
 * Resolves the requested day to a date, reads that day's entries from the store in the profile
 * folder and writes them to standard output as UTF-8 CSV.
 */
#include "AsRunLogCommand.h"

#include "apps/program/ProgramStart.h"
#include "receiver/services/AsRunLogStore.h"

#include <QDate>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

int AsRunLogCommand::print(const QString& profileFolder, const QString& day)
{
    QDate date = QDate::currentDate();
    if (day == u"yesterday"_s)
        date = date.addDays(-1);
    else if (!day.isEmpty() && day != u"today"_s)
        date = QDate::fromString(day, Qt::ISODate);
    // A day that does not exist, such as 2024-02-30, parses to an invalid date and ends here,
    // before the store is opened.
    if (!date.isValid()) {
        ProgramStart::printError(u"--as-run-log takes a day as YYYY-MM-DD, not \"%1\""_s.arg(day));
        return 2;
    }
    const AsRunLogStore store(AsRunLogStore::folderIn(profileFolder));
    const AsRunLogStore::Day read = store.readDay(date);
    const QByteArray csv = AsRunLogStore::toCsv(read.entries).toUtf8();
    std::fwrite(csv.constData(), 1, size_t(csv.size()), stdout);
    // Flushed so that the rows are out before the count on standard error.
    std::fflush(stdout);
    if (read.skippedLines > 0)
        std::fprintf(stderr, "tessavo-receiver: %d damaged line(s) of the as-run log skipped\n",
                     read.skippedLines);
    return 0;
}
