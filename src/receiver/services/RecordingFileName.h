#pragma once

#include <QDateTime>
#include <QString>

// Names of on-air recordings: start time, then the user's name, made safe for every desktop
// file system (no separators, reserved or control characters, no leading dot, bounded length).
class RecordingFileName
{
public:
    static constexpr int MAX_NAME_LENGTH = 80;

    RecordingFileName() = delete;

    // The name with every run of unusable characters turned into one "_", trimmed; empty when
    // nothing usable is left.
    static QString safePart(const QString& text);
    // "2026-03-01 14-05-09 Jane Doe.flac"; a name with nothing usable falls back to the
    // user's id, then to "reporter".
    static QString make(const QDateTime& start, const QString& userName, const QString& userId,
                        const QString& extension);
    // A path in folder that does not exist yet: fileName, or fileName with " (2)", " (3)"...
    static QString unusedPath(const QString& folder, const QString& fileName);
};
