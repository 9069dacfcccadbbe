#pragma once

#include <QString>

#include <optional>

// The first line of the file, without its line break: the password given to --password-file.
// None, with the reason, when the file cannot be read or the line is empty.
std::optional<QString> readPasswordFile(const QString& path, QString* error);
// Whether the file's mode lets the group or others read it.
bool passwordFileOthersCanRead(const QString& path);
