/*
 * Runs the program with its window: it turns the command line and the program's parts into a
 * Bootstrap and waits in the event loop until the run ends. readCredentials() belongs before
 * run(), because a password it stores makes run() switch on the saved account and auto-login and
 * sign in at the first frame. The Bootstrap gives access to Main, which activate(), the signal
 * handler and the sign-in work on.
 */
#include "WindowedProgram.h"

#include "PasswordFile.h"
#include "ProgramStart.h"

#include "platform/app/AppSettings.h"
#include "platform/app/IMainWindow.h"
#include "platform/app/TerminationSignals.h"
#include "receiver/ApplicationShell.h"
#include "receiver/Preferences.h"
#include "receiver/interfaces/ISystemTrayService.h"
#include "receiver/services/SystemTrayServiceFactory.h"
#include "receiver/testhooks/UiTestHooks.h"
#include "receiver/views/Bootstrap.h"
#include "shared/services/LoginService.h"
#include "shared/utils/LoadingAnimation.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QQuickView>

using namespace Qt::Literals::StringLiterals;

namespace {
// Carried in each program, from the same drawing as the installed icons.
QIcon programIcon()
{
    // The theme's icon of the application's name is preferred; the built-in drawing is the
    // fallback when the theme has none.
    return QIcon::fromTheme(QCoreApplication::applicationName(), QIcon(u":/icons/tessavo.svg"_s));
}
} // namespace

WindowedProgram::WindowedProgram(const ProgramCommandLine& commandLine, const AppSettings& settings)
    : _commandLine(commandLine), _settings(settings)
{
}

WindowedProgram::~WindowedProgram()
{
    // The signal handler refers to Main and the hooks to the Bootstrap, so both go before it.
    _terminationSignals.reset();
    _hooks.reset();
    _bootstrap.reset();
}

bool WindowedProgram::readCredentials()
{
    // No --user is no error here: _password stays empty and run() adds no sign-in of its own.
    if (_commandLine.user.isEmpty())
        return true;
    QString error;
    _password = readPasswordFile(_commandLine.passwordFile, &error);
    if (!_password)
        ProgramStart::printError(error);
    return _password.has_value();
}

std::function<std::unique_ptr<ISystemTrayService>(IMainWindow&, IAlertPresenter&)>
WindowedProgram::trayService(Clock& clock) const
{
    // The function keeps the clock by reference and a pointer to this object, so both must outlive
    // it.
    return [&clock, this](IMainWindow& window, IAlertPresenter& alerts) {
        QStringList relaunch{QCoreApplication::applicationFilePath()};
        // The first argument, the program's name as started, gives way to the full path: "prog
        // --user a" becomes the path, "--user" and "a".
        relaunch += QCoreApplication::arguments().mid(1);
        return SystemTrayServiceFactory::createService(
            programIcon(), window, {clock, _settings, alerts, nullptr, relaunch});
    };
}

void WindowedProgram::activate()
{
    // Does nothing until run() has made the Bootstrap and that has a Main.
    if (Main* main = _bootstrap ? _bootstrap->main() : nullptr)
        main->mainWindow().activate();
}

int WindowedProgram::run(const QString& profile, EncryptedLocalStore& store, Main::Parts parts)
{
    if (_password) {
        // The first login of this profile: saved, and the next start logs in by itself.
        Preferences::setSaveAccountInfoChecked(true);
        Preferences::setAutoLogin(true);
    }
    _bootstrap = std::make_unique<Bootstrap>(
        Bootstrap::Options{
            profile, store, Bootstrap::failureFromName(_commandLine.forcedRendererFailure), {}},
        std::move(parts));
    if (_commandLine.testHooks) {
        _hooks = std::make_unique<UiTestHooks>(*_bootstrap);
        _hooks->attach();
    }
    int exitCode = 0;
    QObject::connect(_bootstrap.get(), &Bootstrap::fatal,
                     [&exitCode](const QString&) { exitCode = 1; });
    if (!_bootstrap->start()) {
        // A painted fatal message stays until its window is closed; other failures end here.
        if (!_bootstrap->fatalWindow())
            return _bootstrap->exitCode();
        QGuiApplication::exec();
        return _bootstrap->exitCode();
    }
    Main& main = *_bootstrap->main();
    _bootstrap->window()->setIcon(programIcon());
    _terminationSignals =
        std::make_unique<TerminationSignals>([&main](int) { main.exitSequence(); });

    if (_password) {
        // The login service exists once the window draws.
        QObject::connect(_bootstrap.get(), &Bootstrap::firstFrame, &main, [this, &main] {
            main.loginService().setSaveAccountInfo(true);
            LoadingAnimation::dimScreen(ApplicationShell::LOGGING_IN);
            main.loginService().login(_commandLine.user, *_password);
        });
    }
    const int loopCode = QGuiApplication::exec();
    // A fatal signal during the loop sets exitCode to 1, so a loop that ends with 0 still gives 1.
    return loopCode != 0 ? loopCode : exitCode;
}
