#pragma once

#include "receiver/views/Main.h"

// The remote home screen as the window's navigator shows it: its view model over the remote
// connection in place, the More menu's entries carried out by the tray service (an alert with
// the version where there is none).
namespace RemoteHomeScreen {

Main::Screen screen();

} // namespace RemoteHomeScreen
