/*
 * Shows the shell's state in a QQuickView. For each remote connection it builds a
 * RemoteHomeViewModel and loads the home QML over it, so view model and QML are replaced together.
 * The shell may ask for the home screen before or after a connection is ready; _shown carries that
 * wish across. Ending the program goes through the exit action handed in with setActions().
 */
#include "RemoteWindowView.h"

#include "WindowFrameClock.h"

#include "receiver/interfaces/ISystemTrayService.h"
#include "remote/net/RemoteConnection.h"
#include "remote/views/RemoteHomeViewModel.h"
#include "shared/interfaces/IAlertPresenter.h"
#include "shared/utils/ServiceLocator.h"

#include <QQmlEngine>
#include <QQuickView>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {
const QUrl HOME_VIEW(u"qrc:/Tessavo/Remote/Views/HomeView.qml"_s);
}

RemoteWindowView::RemoteWindowView(Clock& clock, IAlertPresenter& alerts, IWebApi& webApi,
                                   QString version)
    : _clock(clock), _alerts(alerts), _webApi(webApi), _version(std::move(version)),
      _window(std::make_unique<QQuickView>())
{
    _window->engine()->addImportPath(u"qrc:/"_s);
    _window->setResizeMode(QQuickView::SizeRootObjectToView);
    _window->setTitle(RemoteHomeViewModel::TITLE);
    _window->resize(420, 560);
    _frameClock = std::make_unique<WindowFrameClock>(*_window);
}

RemoteWindowView::~RemoteWindowView()
{
    // The QML must let go of the view model before that is deleted. Left to member order, _home
    // would go first, while the loaded screen still refers to it.
    _window->setSource({});
    _home.reset();
}

void RemoteWindowView::dimScreen(const QString& message)
{
    // The window is not covered or blocked; the message appears in the title until undimScreen()
    // restores it.
    _window->setTitle(RemoteHomeViewModel::TITLE + u" - "_s + message);
}

void RemoteWindowView::undimScreen()
{
    _window->setTitle(RemoteHomeViewModel::TITLE);
}

void RemoteWindowView::showHomeScreen()
{
    // Remembered so that a connection arriving later shows the window again after loading its
    // screen.
    _shown = true;
    _window->show();
}

void RemoteWindowView::popToLoginScreen()
{
    // No login screen to go back to: the operator starts the remote again to sign in.
    _window->hide();
    if (_actions.exit)
        _actions.exit(0);
}

void RemoteWindowView::connectionReady(IReceiverConnection& connection, RemoteControlSocketService&)
{
    // For another kind of connection the present screen stays as it is.
    auto* remote = dynamic_cast<RemoteConnection*>(&connection);
    if (!remote)
        return;
    RemoteHomeViewModel::Actions actions;
    // Copied now, so actions set later do not reach a screen already built.
    actions.logout = _actions.logout;
    actions.quit = _actions.quit;
    // Version and updates are the tray service's; it lives as long as the run.
    if (ISystemTrayService* tray = ServiceLocator::getService<ISystemTrayService>()) {
        actions.showApplicationVersion = [tray] { tray->showApplicationVersion(); };
        actions.checkForUpdates = [tray] { tray->checkForUpdates(); };
    } else {
        actions.showApplicationVersion = [this] {
            _alerts.showAlert({RemoteHomeViewModel::VERSION_INFORMATION,
                               u"Tessavo Remote version %1"_s.arg(_version)});
        };
    }
    // The screen of the connection before goes first, and with it all it heard.
    _window->setSource({});
    // The assignment deletes the previous view model, which is why the source was emptied just
    // before.
    _home = std::make_unique<RemoteHomeViewModel>(
        ScreenContext{_clock, *_frameClock, _alerts, _webApi, nullptr}, *remote,
        std::move(actions));
    // Initial properties are applied while the root object is created, so they must be set before
    // the source is loaded.
    _window->setInitialProperties({{u"viewModel"_s, QVariant::fromValue(_home.get())}});
    _window->setSource(HOME_VIEW);
    // QML that fails to load throws nothing; without this the window would just stay empty.
    for (const QQmlError& error : _window->errors())
        std::fprintf(stderr, "tessavo-remote: %s\n", qPrintable(error.toString()));
    if (_shown)
        _window->show();
}

void RemoteWindowView::loginChainStopped(const QString& lookup, int httpStatus)
{
    // Only reports the failure; the window and the program go on.
    _alerts.showAlert({u"Login failed"_s,
                       u"The %1 lookup failed (HTTP status %2)."_s.arg(lookup).arg(httpStatus)});
}

void RemoteWindowView::exitApplication()
{
    if (_actions.exit)
        _actions.exit(0);
}
