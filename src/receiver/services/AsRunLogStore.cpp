/*
 * Stores as-run entries as JSON lines in one file per local day, and keeps the entry still running
 * in a side file of its own. append adds finished entries, while writeOpen replaces the side file
 * and clearOpen removes it. recoverOpen joins the two: it reads what a crash left and passes it
 * through append. It has to run before the next writeOpen, which would overwrite that entry.
 * readDay, days and prune work from the files alone; the folder is the only state held.
 */
#include "AsRunLogStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString SUFFIX = u".jsonl"_s;

QDate dayOfFile(const QString& name)
{
    if (!name.endsWith(SUFFIX))
        return {};
    // "2027-01-04.jsonl" less the six characters of the suffix gives "2027-01-04"; a name that is
    // no date gives an invalid QDate, which days drops.
    return QDate::fromString(name.chopped(SUFFIX.size()), Qt::ISODate);
}

} // namespace

AsRunLogStore::AsRunLogStore(const QString& folder) : _folder(folder) {}

QString AsRunLogStore::folderIn(const QString& profileFolder)
{
    return QDir(profileFolder).filePath(FOLDER_NAME);
}

QString AsRunLogStore::fileOf(const QDate& day) const
{
    return QDir(_folder).filePath(day.toString(Qt::ISODate) + SUFFIX);
}

bool AsRunLogStore::append(const AsRunEntry& entry, QString* error)
{
    if (!QDir().mkpath(_folder)) {
        if (error)
            *error = u"cannot make the folder %1"_s.arg(_folder);
        return false;
    }
    // The local date picks the file, whatever zone the entry's time is in: 22:30 UTC in a zone two
    // hours ahead goes to the next day's file.
    QFile file(fileOf(entry.start.toLocalTime().date()));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray line = QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact) + '\n';
    // A line a crash cut short gets its end, so this one stays a line of its own.
    if (file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n")
        line.prepend('\n');
    // The write is buffered, so a full disk may show only at the flush; both have to succeed.
    const bool written = file.write(line) == line.size() && file.flush();
    if (!written && error)
        *error = file.errorString();
    return written;
}

bool AsRunLogStore::writeOpen(const AsRunEntry& entry, QString* error)
{
    if (!QDir().mkpath(_folder)) {
        if (error)
            *error = u"cannot make the folder %1"_s.arg(_folder);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the old one at commit, so a crash midway
    // leaves the previous entry whole. A failed write makes commit fail too, which is why its
    // result is not checked here.
    QSaveFile file(QDir(_folder).filePath(OPEN_ENTRY_FILE));
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void AsRunLogStore::clearOpen()
{
    QFile::remove(QDir(_folder).filePath(OPEN_ENTRY_FILE));
}

bool AsRunLogStore::recoverOpen()
{
    QFile file(QDir(_folder).filePath(OPEN_ENTRY_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    std::optional<AsRunEntry> entry = AsRunEntry::fromJson(document.object());
    bool recovered = false;
    if (entry) {
        entry->ended = AsRunEntry::UNKNOWN;
        recovered = append(*entry);
    }
    // A damaged file holds nothing to keep; one that cannot be appended stays for later.
    if (recovered || !entry)
        clearOpen();
    return recovered;
}

AsRunLogStore::Day AsRunLogStore::readDay(const QDate& day) const
{
    Day result;
    QFile file(fileOf(day));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
        std::optional<AsRunEntry> entry;
        // A line that is not JSON, not an object or not accepted by fromJson is counted and
        // reading goes on, so one bad line costs no others.
        if (parseError.error == QJsonParseError::NoError && document.isObject())
            entry = AsRunEntry::fromJson(document.object());
        if (entry)
            result.entries << *entry;
        else
            ++result.skippedLines;
    }
    return result;
}

QList<QDate> AsRunLogStore::days() const
{
    QList<QDate> days;
    for (const QString& name : QDir(_folder).entryList({u"*"_s + SUFFIX}, QDir::Files)) {
        const QDate day = dayOfFile(name);
        if (day.isValid())
            days << day;
    }
    std::sort(days.begin(), days.end(), std::greater<>());
    return days;
}

int AsRunLogStore::prune(const QDate& today, int keepDays) const
{
    // Today counts as one of the days kept: with 7 on 2027-01-10 the oldest kept is 2027-01-04. A
    // keepDays of 0 or less is taken as 1, so today's file stays.
    const QDate oldestKept = today.addDays(-(qMax(1, keepDays) - 1));
    int removed = 0;
    for (const QDate& day : days()) {
        if (day < oldestKept && QFile::remove(fileOf(day)))
            ++removed;
    }
    return removed;
}

QString AsRunLogStore::toCsv(const QList<AsRunEntry>& entries)
{
    QString text = AsRunEntry::csvLine(AsRunEntry::csvHeader()) + u"\r\n"_s;
    for (const AsRunEntry& entry : entries)
        text += AsRunEntry::csvLine(entry.csvFields()) + u"\r\n"_s;
    return text;
}
