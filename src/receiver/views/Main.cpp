#include "Main.h"

#include "LoginViewModel.h"
#include "MainWindow.h"

#include "platform/app/Relaunch.h"
#include "receiver/ApplicationShell.h"
#include "receiver/Preferences.h"
#include "receiver/events/SystemTrayServiceEvent.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/interfaces/ISystemTrayService.h"
#include "receiver/services/LostAudioNotifier.h"
#include "shared/controls/AlertPresenterModel.h"
#include "shared/controls/BusyIndicatorModel.h"
#include "shared/controls/FrameClock.h"
#include "shared/events/LoginEvent.h"
#include "shared/services/LoginService.h"
#include "shared/utils/DropdownListManager.h"
#include "shared/utils/LoadingAnimation.h"
#include "shared/utils/ServiceLocator.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickView>

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcWindow, "tessavo.window")

namespace {
template <typename ViewModel> Navigator::ViewModelFactory factoryOf()
{
    return [](const ScreenContext& context, QObject* parent) -> IScreen* {
        return new ViewModel(context, parent);
    };
}
} // namespace

QHash<QString, Main::Screen> Main::defaultScreens()
{
    return {{LOGIN_SCREEN,
             {QUrl(u"qrc:/Tessavo/Common/Views/LoginView.qml"_s), factoryOf<LoginViewModel>()}}};
}

Main::Main(QQuickView& window, Parts parts, QObject* parent)
    : QObject(parent), _window(window), _parts(std::move(parts)),
      _mainWindow(std::make_unique<MainWindow>(window))
{
    _frameClock = std::make_unique<FrameClock>(&_window, _parts.clock);
    _alerts = std::make_unique<AlertPresenterModel>(_parts.clock);
    _busy = std::make_unique<BusyIndicatorModel>(*_frameClock);
    _context = std::make_unique<ScreenContext>(
        ScreenContext{_parts.clock, *_frameClock, *_alerts, _parts.webApi, _mainWindow.get()});
    _navigator = std::make_unique<Navigator>(*_window.engine(), *_context);
    QHash<QString, Screen> screens = defaultScreens();
    screens.insert(_parts.screens);
    for (auto it = screens.begin(); it != screens.end(); ++it)
        _navigator->setScreen(it.key(), std::move(it.value()));
    _navigator->addEventListener(LoginEvent::DO_LOGOUT, this,
                                 [this](const Event&) { _shell->logout(); });
    _navigator->addEventListener(Navigator::CLOSE, this, [this](const Event&) { exitSequence(); });
}

Main::~Main()
{
    // Screens go before the services they found in the registry, and the root before the
    // models its bindings read.
    _navigator->clear();
    _window.setSource(QUrl());
    _shell.reset();
    _loginService.reset();
    if (_lostAudio) {
        ServiceLocator::removeService<LostAudioNotifier>();
        _lostAudio.reset();
    }
    if (_tray) {
        ServiceLocator::removeService<ISystemTrayService>();
        _tray->dispose();
        _tray.reset();
    }
    LoadingAnimation::undimScreen();
    DropdownListManager::dismiss();
}

QString Main::homeScreenID() const
{
    return _parts.remoteMode ? REMOTE_HOME_SCREEN : HOME_SCREEN;
}

IMainWindow& Main::mainWindow()
{
    return *_mainWindow;
}

bool Main::load(QString* error)
{
    _window.setResizeMode(QQuickView::SizeRootObjectToView);
    _window.setInitialProperties({{u"main"_s, QVariant::fromValue(this)}});
    _window.setSource(QML_URL);
    if (_window.status() != QQuickView::Ready || !_window.rootObject()) {
        QStringList reasons;
        for (const QQmlError& e : _window.errors())
            reasons.append(e.toString());
        *error = reasons.join(u"; "_s);
        return false;
    }
    _root = _window.rootObject();
    return true;
}

void Main::start()
{
    if (!_root || started())
        return;
    // The dimmer's message style, before the first dimming.
    LoadingAnimation::setLabelStyleName(BUSY_LABEL_STYLE);
    // The login service of the run, and the shell that signs in and connects with it.
    _loginService = std::make_unique<LoginService>(
        ACCOUNT_ROLE, Preferences::saveAccountInfoChecked(), _parts.secureStore);
    ApplicationShell::Collaborators collaborators{
        _parts.clock,
        *this,
        _parts.webApi,
        *_alerts,
        *_loginService,
        _parts.secureStore,
        [this] { return _parts.createConnection(*_alerts); },
        _parts.setPrimaryReceiver,
        [this] { return _parts.createConnection(*_alerts); }};
    _shell = std::make_unique<ApplicationShell>(
        collaborators, ApplicationShell::Options{_parts.remoteMode, Preferences::autoLogin()});
    // The tray, on desktops.
    attachTrayService();
    // The application ends with its last window; closing asks us first.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    _mainWindow->setClosingHandler([this] { return windowClosing(); });
    // The last screen going (a display unplugged or its server gone) ends the run as Quit does.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
        if (QGuiApplication::screens().isEmpty())
            displayLost();
    });
    // The first connection, then the auto-login; the login screen, made after the service
    // is registered, finds it at once and hears an auto-login's failure.
    _shell->start();
    _navigator->show(LOGIN_SCREEN);
}

void Main::attachTrayService()
{
    if (!_parts.createTrayService)
        return;
    _tray = _parts.createTrayService(*_mainWindow, *_alerts);
    if (!_tray)
        return;
    ServiceLocator::addService<ISystemTrayService>(_tray.get());
    // The home screen's lost-audio warning reaches an operator whose window is out of sight.
    if (INotifier* notifier = _tray->notifier()) {
        _lostAudio = std::make_unique<LostAudioNotifier>(*_mainWindow, *notifier);
        ServiceLocator::addService<LostAudioNotifier>(_lostAudio.get());
    }
    _tray->addEventListener(SystemTrayServiceEvent::PREPARING_UPDATE, this,
                            [this](const Event&) { prepareUpdate(); });
    _tray->addEventListener(SystemTrayServiceEvent::CLICKED_RESTART, this,
                            [this](const Event&) { restart(); });
    _tray->addEventListener(SystemTrayServiceEvent::CLICKED_EXIT, this,
                            [this](const Event&) { exitSequence(); });
}

void Main::disposeTrayService()
{
    // The object itself is kept until the destructor, so dispose() can run more than once on the
    // same tray, for example on exit and again on destruction.
    if (_tray)
        _tray->dispose();
}

void Main::exitSequence()
{
    // Before start nothing runs that an exit sequence would end.
    if (started())
        _shell->exitSequence();
    else
        exitApplication();
}

void Main::restart()
{
    // Marked as a relaunch, the new copy waits for this one to end.
    const bool relaunched = _parts.relaunch ? _parts.relaunch() : Relaunch::start();
    if (!relaunched) {
        // Ending now would leave nothing running.
        qCWarning(lcWindow) << "Restart: the program cannot be started again; this copy goes on";
        _alerts->showAlert({RESTART_FAILED_TITLE,
                            u"The application could not be started again and keeps running."_s});
        return;
    }
    exitApplication();
}

void Main::prepareUpdate()
{
    _shell->prepareUpdate();
}

void Main::displayLost()
{
    qCWarning(lcWindow) << "The display went away: running the exit sequence";
    exitSequence();
}

void Main::dimScreen(const QString& message)
{
    LoadingAnimation::dimScreen(message);
}

void Main::undimScreen()
{
    LoadingAnimation::undimScreen();
}

void Main::showHomeScreen()
{
    _navigator->show(homeScreenID());
}

void Main::popToLoginScreen()
{
    DropdownListManager::dismiss();
    _navigator->show(LOGIN_SCREEN);
}

void Main::connectionReady(IReceiverConnection& connection,
                           RemoteControlSocketService& socketService)
{
    // The hook is optional, and without it nothing more is done with the new connection.
    if (_parts.connectionReady)
        _parts.connectionReady(connection, socketService);
}

void Main::loginChainStopped(const QString& lookup, int httpStatus)
{
    // The operator sees nothing: the chain stays where it stopped and logout still works.
    qCDebug(lcWindow).noquote() << "The login chain stopped at the" << lookup
                                << "lookup:" << httpStatus;
}

void Main::exitApplication()
{
    _exiting = true;
    disposeTrayService();
    if (_parts.quit)
        _parts.quit(0);
    else
        QCoreApplication::exit(0);
}

bool Main::windowClosing()
{
    // The screen keeps what it saves (the receiver home screen its microphone choice).
    _navigator->windowClosing();
    // A primary receiver first removes its users.
    const bool cancel = !_exiting && _shell->windowClosing();
    // The tray goes with the window.
    disposeTrayService();
    return cancel;
}
