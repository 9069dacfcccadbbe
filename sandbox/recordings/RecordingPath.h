#pragma once

#include <QString>

#include <optional>

// Where a recorded stream name "<ext>:<clientId>/<name>" lives below the recordings folder:
// <folder>/<clientId>/<name>.<ext>. A name without "<ext>:" is an FLV file. Names that could
// reach outside the folder (paths, "..", links out of it) give nothing.
class RecordingPath
{
public:
    static std::optional<QString> resolve(const QString& folder, const QString& streamName);
    // The same mapping without looking at the disk; nothing for a malformed name.
    static std::optional<QString> relativePath(const QString& streamName);
};
