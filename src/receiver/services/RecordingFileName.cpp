/*
 * Builds recording file names from start time and reporter, and finds a path that is not taken.
 * make() passes user text through safePart(), and unusedPath() then adds a number if the name
 * exists.
 */
#include "RecordingFileName.h"

#include <QDir>
#include <QFileInfo>

namespace {
bool usable(QChar c)
{
    // Path separators and the characters Windows does not allow in file names.
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    return c.isPrint() && !reserved.contains(c);
}
} // namespace

QString RecordingFileName::safePart(const QString& text)
{
    QString out;
    bool inBadRun = false;
    for (const QChar c : text) {
        if (usable(c)) {
            out += c;
            // A run of unusable characters becomes a single underscore: "A/:B" gives "A_B".
            inBadRun = false;
        } else if (!inBadRun) {
            out += u'_';
            inBadRun = true;
        }
    }
    // Dots and blanks at the ends make hidden or unopenable files on some systems.
    static const QString trimmed = QStringLiteral(" ._");
    qsizetype begin = 0;
    qsizetype end = out.size();
    while (begin < end && trimmed.contains(out[begin]))
        ++begin;
    while (end > begin && trimmed.contains(out[end - 1]))
        --end;
    out = out.mid(begin, qMin<qsizetype>(end - begin, MAX_NAME_LENGTH));
    // The cut to MAX_NAME_LENGTH can leave a blank or dot at the new end, so the end is trimmed
    // once more.
    while (!out.isEmpty() && trimmed.contains(out.back()))
        out.chop(1);
    return out;
}

QString RecordingFileName::make(const QDateTime& start, const QString& userName,
                                const QString& userId, const QString& extension)
{
    QString name = safePart(userName);
    // A name made only of unusable characters comes back empty, just like a missing one.
    if (name.isEmpty())
        name = safePart(userId);
    if (name.isEmpty())
        name = QStringLiteral("reporter");
    // Hyphens separate the time, as colons are reserved.
    return start.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) + u' ' + name + u'.' + extension;
}

QString RecordingFileName::unusedPath(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    QString path = dir.filePath(fileName);
    const QFileInfo info(fileName);
    // If "a.wav" exists, "a (2).wav" is tried, then "a (3).wav". The base name runs to the last
    // dot, so dots within a user's name are kept.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(
            QStringLiteral("%1 (%2).%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
    return path;
}
