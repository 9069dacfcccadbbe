/*
 * Describes the remote home screen for the navigator: the QML address and a factory that builds
 * the view model. The factory looks up the connection when it runs, not when screen() is called,
 * so the connection must be registered by then.
 */
#include "RemoteHomeScreen.h"

#include "RemoteHomeViewModel.h"

#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/interfaces/ISystemTrayService.h"
#include "receiver/views/HomeMenus.h"
#include "remote/net/RemoteConnection.h"
#include "shared/interfaces/IAlertPresenter.h"
#include "shared/utils/ServiceLocator.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace {
RemoteHomeViewModel::Actions moreMenuActions(IAlertPresenter& alerts)
{
    RemoteHomeViewModel::Actions actions;
    // The tray service lives as long as the run.
    if (ISystemTrayService* tray = ServiceLocator::getService<ISystemTrayService>()) {
        actions.showApplicationVersion = [tray] { tray->showApplicationVersion(); };
        actions.checkForUpdates = [tray] { tray->checkForUpdates(); };
        return actions;
    }
    // Without a tray service checkForUpdates is not set, and the view model skips an empty action.
    // alerts is held by reference and must outlive the actions.
    actions.showApplicationVersion = [&alerts] {
        alerts.showAlert(
            {HomeMenus::VERSION_INFORMATION,
             u"Tessavo Remote version %1"_s.arg(QCoreApplication::applicationVersion())});
    };
    return actions;
}
} // namespace

Main::Screen RemoteHomeScreen::screen(UserPictures* pictures)
{
    return {QUrl(u"qrc:/Tessavo/Remote/Views/HomeView.qml"_s),
            [pictures](const ScreenContext& context, QObject* parent) -> IScreen* {
                auto* remote = dynamic_cast<RemoteConnection*>(
                    ServiceLocator::getService<IReceiverConnection>());
                // Null when no connection is registered or it is of another kind; then there is no
                // screen.
                if (!remote)
                    return nullptr;
                return new RemoteHomeViewModel(context, *remote, moreMenuActions(context.alerts),
                                               parent, pictures);
            }};
}
