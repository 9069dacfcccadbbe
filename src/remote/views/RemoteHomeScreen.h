#pragma once

#include "receiver/views/Main.h"

class UserPictures;

// The remote home screen as the window's navigator shows it: its view model over the remote
// connection in place, the More menu's entries carried out by the tray service (an alert with
// the version where there is none). pictures: where the rows find the users' pictures; null
// shows the default picture.
namespace RemoteHomeScreen {

Main::Screen screen(UserPictures* pictures = nullptr);

} // namespace RemoteHomeScreen
