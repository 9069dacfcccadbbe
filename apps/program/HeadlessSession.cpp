/*
 * Carries a run without a window from credentials to exit code. readCredentials() comes first,
 * since what it leaves in _password decides in run() between a sign-in with the command line's
 * user and the automatic login. run() then builds the login service, the shell and the signal
 * handling, blocks in the event loop and takes them down again before it returns. The loop is
 * ended through exit(), whose code run() gives back.
 */
#include "HeadlessSession.h"

#include "PasswordFile.h"
#include "ProgramRuntime.h"
#include "ProgramStart.h"

#include "platform/app/SingleInstance.h"
#include "platform/app/TerminationSignals.h"
#include "receiver/ApplicationShell.h"
#include "receiver/Globals.h"
#include "receiver/Preferences.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/views/Bootstrap.h"
#include "shared/SavedAccounts.h"
#include "shared/events/LoginEvent.h"
#include "shared/services/LoginService.h"

#include <QCoreApplication>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

HeadlessSession::HeadlessSession(const ProgramCommandLine& commandLine, ProgramRuntime& runtime,
                                 SingleInstance& instance)
    : _commandLine(commandLine), _runtime(runtime), _log(runtime.clock),
      _alerts(runtime.clock, _log)
{
    QObject::connect(&instance, &SingleInstance::activationRequested, this,
                     [this] { _log.write(u"shell"_s, u"started again on this profile"_s); });
    // The window's saved accounts, read the same way.
    SavedAccounts::init(Bootstrap::SAVED_ACCOUNTS_STORE, runtime.profile, runtime.store);
}

HeadlessSession::~HeadlessSession() = default;

bool HeadlessSession::readCredentials()
{
    // Without --user nothing is read here: _password stays empty, and the check only makes sure
    // that an automatic login has a stored user name to work with.
    if (_commandLine.user.isEmpty()) {
        if (Preferences::autoLogin() && _runtime.store.contains(LoginService::ITEM_USERNAME))
            return true;
        ProgramStart::printError(u"no credentials: give --user and --password-file, or log in "
                                 "once with auto-login on"_s);
        return false;
    }
    QString error;
    _password = readPasswordFile(_commandLine.passwordFile, &error);
    if (!_password) {
        ProgramStart::printError(error);
        return false;
    }
    // Only a warning: the login goes ahead with the password just read.
    if (passwordFileOthersCanRead(_commandLine.passwordFile))
        _log.write(u"login"_s, u"the password file can be read by other users"_s);
    return true;
}

void HeadlessSession::exit(int code)
{
    // Kept beside the loop's own code because QCoreApplication::exit() has no effect while no
    // event loop runs; run() falls back on it.
    _exitCode = code;
    QCoreApplication::exit(code);
}

int HeadlessSession::run(IShellView& view, Connections connections,
                         const std::function<void()>& started)
{
    _loginService = std::make_unique<LoginService>(
        Main::ACCOUNT_ROLE, Preferences::saveAccountInfoChecked(), _runtime.store);
    // Both listeners are in place before the shell starts, so they also hear a login that begins
    // during its start.
    _loginService->addEventListener(LoginEvent::SUCCESS, [this](const Event& event) {
        const auto* login = event.as<LoginEvent>();
        const QJsonObject user = login ? login->objData()[u"User"_s].toObject() : QJsonObject();
        _log.write(u"login"_s, u"signed in as %1"_s.arg(user.value(u"Name"_s).toString()));
    });
    _loginService->addEventListener(LoginEvent::FAILED, [this](const Event&) {
        _log.write(u"login"_s, u"failed"_s);
        exit(1);
    });

    const bool remote = Globals::isRemote();
    ApplicationShell::Collaborators collaborators{
        _runtime.clock,    view,           _runtime.webApi,    _alerts,
        *_loginService,    _runtime.store, connections.create, connections.setPrimaryReceiver,
        connections.create};
    // Credentials given on the command line take the place of the automatic login.
    const bool autoLogin = !_password && Preferences::autoLogin();
    _shell = std::make_unique<ApplicationShell>(collaborators,
                                                ApplicationShell::Options{remote, autoLogin});

    _terminationSignals = std::make_unique<TerminationSignals>([this](int signal) {
        _log.write(u"exit"_s,
                   u"signal %1: shutting down (a second signal ends at once)"_s.arg(signal));
        _shell->exitSequence();
    });

    _shell->start();
    if (started)
        started();
    if (_password)
        _loginService->login(_commandLine.user, *_password);

    const int loopCode = QCoreApplication::exec();
    // The shell and its connection go before what the program made them with.
    _terminationSignals.reset();
    // The signal handler calls into _shell, so it went first; the shell was given *_loginService,
    // so it goes before that service.
    _shell.reset();
    _loginService.reset();
    // A nonzero loop code wins; with 0 the code last passed to exit() counts, which is 0 if there
    // was none.
    return loopCode != 0 ? loopCode : _exitCode;
}
