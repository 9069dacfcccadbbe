#pragma once

#include "ProgramCommandLine.h"

#include "receiver/views/Main.h"

#include <QString>

#include <memory>
#include <optional>

class AppSettings;
class Bootstrap;
class Clock;
class EncryptedLocalStore;
class TerminationSignals;
class UiTestHooks;

// The window of either program: the start-up object over the program's parts, the tray with
// the program's icon, the driving commands when asked, the painted fatal messages and the
// exit sequence on SIGINT or SIGTERM. With --user and --password-file it signs in as that
// user, saves the account and turns auto-login on, as a first login from the screen with
// both boxes ticked would.
class WindowedProgram
{
public:
    WindowedProgram(const ProgramCommandLine& commandLine, const AppSettings& settings);
    ~WindowedProgram();
    WindowedProgram(const WindowedProgram&) = delete;
    WindowedProgram& operator=(const WindowedProgram&) = delete;

    // The password of --password-file when --user is given. False, with the error printed,
    // when the file cannot be read.
    bool readCredentials();
    // Main's tray service: the program's icon, and an update that starts this program again
    // with its arguments.
    std::function<std::unique_ptr<ISystemTrayService>(IMainWindow&, IAlertPresenter&)>
    trayService(Clock& clock) const;

    // Shows the window over the parts and runs the event loop; gives the exit code.
    int run(const QString& profile, EncryptedLocalStore& store, Main::Parts parts);
    // A later start on the same profile asked this copy to come forward.
    void activate();

private:
    const ProgramCommandLine& _commandLine;
    const AppSettings& _settings;
    std::optional<QString> _password;
    std::unique_ptr<Bootstrap> _bootstrap;
    std::unique_ptr<UiTestHooks> _hooks;
    std::unique_ptr<TerminationSignals> _terminationSignals;
};
