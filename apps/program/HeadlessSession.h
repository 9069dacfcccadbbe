#pragma once

#include "HeadlessAlertPresenter.h"
#include "HeadlessLog.h"
#include "ProgramCommandLine.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ApplicationShell;
class IReceiverConnection;
class IShellView;
class LoginService;
class ProgramRuntime;
class QObject;
class SingleInstance;
class TerminationSignals;

// The run of either program without screens: the saved accounts, the log and its alerts, the
// sign-in with the
// command line's credentials or the stored ones when auto-login is on, the shell over the
// program's view, the exit sequence on SIGINT or SIGTERM, and a line for a later start on
// the same profile. A failed login ends the run:
// without a login screen nobody can sign in again, and a supervisor can restart the program.
class HeadlessSession final : public QObject
{
public:
    struct Connections
    {
        // A fresh, unconnected connection of the mode.
        std::function<std::unique_ptr<IReceiverConnection>()> create;
        // Receiver mode: sets blnPrimaryReceiver of a connection made above.
        std::function<void(IReceiverConnection&, bool)> setPrimaryReceiver;
    };

    // runtime and instance (this copy's claim on its profile) outlive this.
    HeadlessSession(const ProgramCommandLine& commandLine, ProgramRuntime& runtime,
                    SingleInstance& instance);
    ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    const HeadlessLog& log() const { return _log; }
    HeadlessAlertPresenter& alerts() { return _alerts; }

    // The password of --password-file, or stored credentials with auto-login on. False, with
    // the reason printed, when there are none.
    bool readCredentials();
    // Ends the run with the code, once the event loop is back.
    void exit(int code);

    // Starts the shell over the view, then `started`, signs in and runs the event loop;
    // gives the exit code once the shell and its connection are gone.
    int run(IShellView& view, Connections connections, const std::function<void()>& started = {});

private:
    const ProgramCommandLine& _commandLine;
    ProgramRuntime& _runtime;
    HeadlessLog _log;
    HeadlessAlertPresenter _alerts;
    std::optional<QString> _password;
    // Made and gone within run().
    std::unique_ptr<LoginService> _loginService;
    std::unique_ptr<ApplicationShell> _shell;
    std::unique_ptr<TerminationSignals> _terminationSignals;
    int _exitCode = 0;
};
