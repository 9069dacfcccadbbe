#pragma once

#include <QString>

#include <optional>

// A password handed over in a file of its own, never on the command line.
namespace PasswordFile {
// The first line of the file, without its line break; none, with the reason, when the file
// cannot be read or the line is empty.
std::optional<QString> read(const QString& path, QString* error);
// Whether the file's mode lets the group or others read it.
bool othersCanRead(const QString& path);
} // namespace PasswordFile
