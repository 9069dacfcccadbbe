/*
 * Maps a stream name to a recording in two stages. The first works on text alone and yields
 * "<clientId>/<name>.<ext>"; the second looks at the disk and compares the file's real location
 * with the real root. The second builds on the first, so a malformed name fails in both.
 */
#include "RecordingPath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr qsizetype MAX_PART = 255;

bool isSafePart(const QString& part)
{
    // The dot test turns away "." and ".."; a dot further in, as in "a.b", passes.
    if (part.isEmpty() || part.size() > MAX_PART || part.startsWith(u'.'))
        return false;
    for (const QChar c : part)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c == QChar(0x7F))
            return false;
    return true;
}

} // namespace

std::optional<QString> RecordingPath::relativePath(const QString& streamName)
{
    QString ext = QStringLiteral("flv");
    QString rest = streamName;
    if (const qsizetype colon = streamName.indexOf(u':'); colon >= 0) {
        ext = streamName.left(colon);
        rest = streamName.mid(colon + 1);
    }
    static const QRegularExpression extPattern(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    if (!extPattern.match(ext).hasMatch())
        return std::nullopt;
    // "mp3:7/a" gives "7/a.mp3", while "a" and "7/b/a" give nothing.
    const QStringList parts = rest.split(u'/');
    if (parts.size() != 2 || !isSafePart(parts.at(0)) || !isSafePart(parts.at(1)))
        return std::nullopt;
    return parts.at(0) + u'/' + parts.at(1) + u'.' + ext;
}

std::optional<QString> RecordingPath::resolve(const QString& folder, const QString& streamName)
{
    const std::optional<QString> relative = relativePath(streamName);
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (!relative || root.isEmpty())
        return std::nullopt;
    const QFileInfo file(QDir(root).filePath(*relative));
    // Empty for a missing file. The slash added to the root below keeps "/rec2" from passing for
    // "/rec".
    const QString real = file.canonicalFilePath();
    // A link inside the folder must not lead out of it.
    if (real.isEmpty() || !real.startsWith(root + u'/') || !file.isFile())
        return std::nullopt;
    return real;
}
