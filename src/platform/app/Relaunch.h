#pragma once

#include <QStringList>

// Starts this program again; the one way every restart (the tray's, the updater's) goes.
namespace Relaunch {

// Set in the new copy's environment to the old copy's process id, so its one-copy lock
// waits for the old copy to end instead of handing over to it.
inline const char* const RELAUNCH_OF = "TESSAVO_RELAUNCH_OF";

// command: the program and its arguments; when empty, this program (by its path) with its
// own arguments. False when the new copy cannot start.
bool start(QStringList command = {});

// start(), then ends this copy at once, without its exit sequence. False, with nothing
// ended, when the new copy cannot start.
bool now(QStringList command = {});

} // namespace Relaunch
