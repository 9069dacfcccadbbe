#pragma once

#include "receiver/views/Main.h"

class UserPictures;

// The receiver's home screen as the window's navigator shows it. pictures: where its rows
// find the users' pictures (it outlives the window); none shows the default picture.
namespace ReceiverHomeScreen {

Main::Screen screen(UserPictures* pictures = nullptr);

} // namespace ReceiverHomeScreen
