#pragma once

#include "receiver/models/AsRunEntry.h"

#include <QDate>
#include <QList>
#include <QString>

// The as-run log in the profile: one file of JSON lines per local day ("2027-01-04.jsonl"),
// each entry appended, flushed and closed as it ends, in the file of the day it started. The
// entry still open is kept beside them in a small file written whole each time, so a crash
// loses nothing more: the next start writes it to its day as ended "unknown".
class AsRunLogStore
{
public:
    static inline const QString FOLDER_NAME = QStringLiteral("as-run");
    static inline const QString OPEN_ENTRY_FILE = QStringLiteral("open-entry.json");

    struct Day
    {
        QList<AsRunEntry> entries;
        int skippedLines = 0; // damaged or not entries; never fatal
    };

    // folder: where the files are; made when the first is written.
    explicit AsRunLogStore(const QString& folder);
    static QString folderIn(const QString& profileFolder);

    const QString& folder() const { return _folder; }
    QString fileOf(const QDate& day) const;

    // False, with the reason, when the line cannot be written.
    bool append(const AsRunEntry& entry, QString* error = nullptr);
    bool writeOpen(const AsRunEntry& entry, QString* error = nullptr);
    void clearOpen();
    // The entry a crash left open goes to its day, ended "unknown", its end the last time it
    // was kept. True when there was one.
    bool recoverOpen();

    Day readDay(const QDate& day) const;
    // The days that have a file, newest first.
    QList<QDate> days() const;
    // Deletes the files of days before the last keepDays (today's included); gives how many.
    int prune(const QDate& today, int keepDays) const;

    // The entries as comma-separated values, with a header line.
    static QString toCsv(const QList<AsRunEntry>& entries);

private:
    QString _folder;
};
