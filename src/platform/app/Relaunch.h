#pragma once

#include <QStringList>

// Starts this program again and ends this copy at once, without its exit sequence.
namespace Relaunch {

// Set in the new copy's environment to the old copy's process id, so its one-copy lock
// waits for the old copy to end instead of handing over to it.
inline const char* const RELAUNCH_OF = "TESSAVO_RELAUNCH_OF";

// command: the program and its arguments; this program's own when empty. False, with
// nothing ended, when the new copy cannot start.
bool now(QStringList command = {});

} // namespace Relaunch
