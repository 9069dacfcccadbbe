#pragma once

#include <QString>

// The version every program was built with: the project's version in the build files.
namespace ApplicationVersion {

QString text();

} // namespace ApplicationVersion
