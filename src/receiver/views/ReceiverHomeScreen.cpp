/*
 * Pairs the address of a QML view with a factory for its view model; the factory keeps the bare
 * pictures pointer, so that object must outlive it.
 */
#include "ReceiverHomeScreen.h"

#include "HomeViewModel.h"

using namespace Qt::Literals::StringLiterals;

Main::Screen ReceiverHomeScreen::screen(UserPictures* pictures)
{
    return {QUrl(u"qrc:/Tessavo/Receiver/Views/HomeView.qml"_s),
            [pictures](const ScreenContext& context, QObject* parent) -> IScreen* {
                return new HomeViewModel(context, parent, pictures);
            }};
}
