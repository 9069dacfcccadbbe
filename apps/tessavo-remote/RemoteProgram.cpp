/*
 * Builds one run of the remote, drives it and takes it down again. The constructor prepares the
 * profile folder, the saved accounts and the API client; run() settles the credentials, puts the
 * login service, view and shell together and blocks in the event loop. From inside that loop,
 * signals, the tray and the window act on the shell, and the exit callback ends the loop with a
 * code. Both modes share this path and differ in view and alerts, and in having either a console
 * or a tray with a main window.
 */
#include "RemoteProgram.h"

#include "HeadlessAlertPresenter.h"
#include "HeadlessLog.h"
#include "HeadlessRemoteView.h"
#include "PasswordFile.h"
#include "RemoteConsole.h"
#include "RemoteMainWindow.h"
#include "RemoteWindowView.h"
#include "WidgetAlertPresenter.h"

#include "platform/app/AppSettings.h"
#include "platform/app/Relaunch.h"
#include "platform/app/SingleInstance.h"
#include "platform/app/TerminationSignals.h"
#include "platform/audio/MediaRtmpFactory.h"
#include "platform/store/EncryptedLocalStore.h"
#include "platform/time/SystemClock.h"
#include "receiver/ApplicationShell.h"
#include "receiver/Globals.h"
#include "receiver/Preferences.h"
#include "receiver/interfaces/ISystemTrayService.h"
#include "receiver/services/SystemTrayServiceFactory.h"
#include "remote/net/RemoteConnection.h"
#include "remote/services/RemoteTray.h"
#include "shared/SavedAccounts.h"
#include "shared/events/LoginEvent.h"
#include "shared/net/APIClient.h"
#include "shared/net/WebApi.h"
#include "shared/services/LoginService.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QQuickView>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString SAVED_ACCOUNTS_STORE = u"rodevazuver"_s;
// The remote signs in as the receiver's own account.
const QString ACCOUNT_ROLE = u"Receiver"_s;
const QString APPLICATION_ICON = u":/icons/tessavo.svg"_s;

void printError(const QString& text)
{
    std::fprintf(stderr, "tessavo-remote: %s\n", text.toLocal8Bit().constData());
}
} // namespace

// Owns the objects of the run. Many hold references to others in here, so the order of building
// and of release matters.
struct RemoteProgram::Parts
{
    Parts(const AppSettings& settings, bool headless)
        : profile(settings.profileFolder()), store(profile, Globals::REMOTE_APPLICATION_ID),
          log(clock), rtmp(clock)
    {
        if (headless)
            alerts = std::make_unique<HeadlessAlertPresenter>(clock, log);
        else
            alerts = std::make_unique<WidgetAlertPresenter>(clock);
    }

    // Members are initialized in the order declared: profile has to precede store, and clock has
    // to precede log and rtmp, whose constructors take them.
    QString profile;
    SystemClock clock;
    EncryptedLocalStore store;
    HeadlessLog log;
    std::unique_ptr<IAlertPresenter> alerts;
    MediaRtmpFactory rtmp;
    WebApi webApi;
    std::unique_ptr<LoginService> loginService;
    std::unique_ptr<IShellView> view;
    HeadlessRemoteView* headlessView = nullptr; // the view when headless
    RemoteWindowView* windowView = nullptr;     // the view in a window
    std::unique_ptr<RemoteMainWindow> mainWindow;
    std::unique_ptr<RemoteTray> tray;
    std::unique_ptr<RemoteConsole> console;
    std::unique_ptr<ApplicationShell> shell;
    std::unique_ptr<TerminationSignals> terminationSignals;
};

RemoteProgram::RemoteProgram(const RemoteCommandLine& commandLine, const AppSettings& settings,
                             SingleInstance& instance)
    : _commandLine(commandLine), _settings(settings), _instance(instance)
{
    // The folder is made first, since the store and the saved accounts are given it as their
    // place.
    QDir().mkpath(settings.profileFolder());
    Preferences::setProfileFolder(settings.profileFolder());
    _parts = std::make_unique<Parts>(settings, commandLine.headless);
    SavedAccounts::init(SAVED_ACCOUNTS_STORE, _parts->profile, _parts->store);
    APIClient::configure(_parts->clock, APIClientSettings{settings.apiBase(), settings.caFile()});
}

RemoteProgram::~RemoteProgram()
{
    // Users go before what they use: the signal handler calls the shell, the shell refers to the
    // view and the login service, the tray's service was given the main window, and the main
    // window refers to the view's QWindow. Clock, store and alerts stay until _parts itself goes,
    // after this body.
    if (_parts) {
        _parts->terminationSignals.reset();
        _parts->console.reset();
        _parts->shell.reset();
        _parts->tray.reset();
        _parts->mainWindow.reset();
        _parts->view.reset();
        _parts->loginService.reset();
    }
    APIClient::releaseInstance();
    SavedAccounts::close();
}

int RemoteProgram::run()
{
    Parts& p = *_parts;

    // Set only when --user was given and its file could be read. It later switches the automatic
    // login off and starts the explicit one.
    std::optional<QString> password;
    if (!_commandLine.user.isEmpty()) {
        QString error;
        password = readPasswordFile(_commandLine.passwordFile, &error);
        if (!password) {
            printError(error);
            // Code 2 stands for missing or unreadable credentials, found before any login is
            // tried; a login that fails gives 1.
            return 2;
        }
        if (passwordFileOthersCanRead(_commandLine.passwordFile))
            p.log.write(u"login"_s, u"the password file can be read by other users"_s);
    } else if (!Preferences::autoLogin() || !p.store.contains(LoginService::ITEM_USERNAME)) {
        printError(u"no credentials: give --user and --password-file, or log in once with "
                   "auto-login on"_s);
        return 2;
    }

    // The failure listener and the exit callback write to this by reference; it is read once the
    // loop has ended.
    int exitCode = 0;
    p.loginService = std::make_unique<LoginService>(ACCOUNT_ROLE,
                                                    Preferences::saveAccountInfoChecked(), p.store);
    // The listeners are added before the shell starts, so a login begun during its start is heard
    // too. An event of another type gives an empty name, not a crash.
    p.loginService->addEventListener(LoginEvent::SUCCESS, [&p](const Event& event) {
        const auto* login = event.as<LoginEvent>();
        const QJsonObject user = login ? login->objData()[u"User"_s].toObject() : QJsonObject();
        p.log.write(u"login"_s, u"signed in as %1"_s.arg(user.value(u"Name"_s).toString()));
    });
    // Without a login screen nobody can sign in again: end, so a supervisor can restart us.
    p.loginService->addEventListener(LoginEvent::FAILED, [&p, &exitCode](const Event&) {
        p.log.write(u"login"_s, u"failed"_s);
        exitCode = 1;
        QCoreApplication::exit(1);
    });

    // The one way out for views and window: it records the code, disposes of the tray if there is
    // one, and ends the loop. Headless runs have no tray, hence the check.
    auto exit = [&p, &exitCode](int code) {
        exitCode = code;
        if (p.tray)
            p.tray->dispose();
        QCoreApplication::exit(code);
    };
    if (_commandLine.headless) {
        auto view = std::make_unique<HeadlessRemoteView>(p.clock, p.log, exit);
        p.headlessView = view.get();
        p.view = std::move(view);
        // The console gets a way to ask for the connection, not the connection itself, because the
        // view may have none yet or get another later.
        p.console = std::make_unique<RemoteConsole>(
            [&p] { return p.headlessView->connection(); },
            [&p](const QString& reply) { p.log.write(u"console"_s, reply); });
    } else {
        auto view = std::make_unique<RemoteWindowView>(p.clock, *p.alerts, p.webApi,
                                                       QCoreApplication::applicationVersion());
        p.windowView = view.get();
        p.view = std::move(view);
    }

    ApplicationShell::Collaborators collaborators{p.clock,
                                                  *p.view,
                                                  p.webApi,
                                                  *p.alerts,
                                                  *p.loginService,
                                                  p.store,
                                                  {},
                                                  {},
                                                  [&p]() -> std::unique_ptr<IReceiverConnection> {
                                                      // The shell gets its connections from this factory.
                                                      // RemoteWindowView::connectionReady() casts to
                                                      // RemoteConnection and shows nothing for another
                                                      // type.
                                                      return std::make_unique<RemoteConnection>(
                                                          p.clock, p.rtmp, p.webApi);
                                                  }};
    // Credentials given on the command line take the place of the automatic login.
    const bool autoLogin = !password && Preferences::autoLogin();
    p.shell = std::make_unique<ApplicationShell>(
        collaborators, ApplicationShell::Options{Globals::isRemote(), autoLogin});

    // Built after the shell because its handler uses it without a check.
    p.terminationSignals = std::make_unique<TerminationSignals>([&p](int signal) {
        p.log.write(u"exit"_s,
                    u"signal %1: shutting down (a second signal ends at once)"_s.arg(signal));
        p.shell->exitSequence();
    });

    // This has to precede the shell's start: the view copies its actions when a connection becomes
    // ready, and would otherwise copy empty ones.
    if (p.windowView)
        setUpWindow(exit);
    else
        QObject::connect(&_instance, &SingleInstance::activationRequested, &_instance,
                         [&p] { p.log.write(u"shell"_s, u"started again on this profile"_s); });
    p.shell->start();
    if (p.console)
        p.console->start();
    // The same condition turned autoLogin off above, so the two ways of signing in are not both
    // requested.
    if (password)
        p.loginService->login(_commandLine.user, *password);

    const int loopCode = QCoreApplication::exec();
    // A non-zero loop code wins; otherwise the recorded one counts, so a loop that ended with 0
    // still reports a recorded 1.
    return loopCode != 0 ? loopCode : exitCode;
}

// Builds in order of need: the tray service takes the main window, and the handover uses both. The
// shell must already exist, as the actions call it.
void RemoteProgram::setUpWindow(const std::function<void(int)>& exit)
{
    Parts& p = *_parts;
    p.windowView->setActions(
        {[&p] { p.shell->logout(); }, [&p] { p.shell->exitSequence(); }, exit});
    // The tray's own alerts would end the run on closing if the last window did.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The answer goes back to RemoteMainWindow's event filter. With true the window stays and the
    // loop runs on, leaving the end to the shell; with false exit(0) ends the loop. The tray is
    // disposed of either way.
    p.mainWindow = std::make_unique<RemoteMainWindow>(p.windowView->window(), [&p, exit] {
        const bool cancel = p.shell->windowClosing();
        p.tray->dispose();
        if (!cancel)
            exit(0);
        return cancel;
    });
    // The desktop theme's icon is preferred, with the built-in one as the fallback.
    const QIcon icon = QIcon::fromTheme(Globals::REMOTE_APPLICATION_ID, QIcon(APPLICATION_ICON));
    p.windowView->window().setIcon(icon);
    SystemTrayServiceFactory::Context context{p.clock, _settings, *p.alerts, nullptr,
                                              QCoreApplication::arguments()};
    // A relaunch passes this run's own arguments on, so the new copy starts with the same options.
    p.tray = std::make_unique<RemoteTray>(
        SystemTrayServiceFactory::createService(icon, *p.mainWindow, context),
        RemoteTray::Actions{[] { Relaunch::now(QCoreApplication::arguments()); },
                            [&p] { p.shell->exitSequence(); }});
    QObject::connect(&_instance, &SingleInstance::activationRequested, &_instance, [&p] {
        // There may be no tray service; the window is then brought forward without undocking.
        if (ISystemTrayService* tray = p.tray->service())
            tray->unDock();
        p.mainWindow->activate();
    });
}
