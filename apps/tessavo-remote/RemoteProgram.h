#pragma once

#include "RemoteCommandLine.h"

#include <functional>
#include <memory>

class AppSettings;
class SingleInstance;

// The remote: signs in as the receiver's account, mirrors and steers the running receiver.
// In a window it shows the remote home screen; headless it logs every change of its list and
// takes commands on standard input. Ends through the exit sequence on SIGINT or SIGTERM.
// In a window it keeps a tray icon with its menu and desktop notifications, and checks for
// updates; a later start on the same profile brings the window forward.
class RemoteProgram
{
public:
    // instance: this copy's claim on its profile, held for the run.
    RemoteProgram(const RemoteCommandLine& commandLine, const AppSettings& settings,
                  SingleInstance& instance);
    ~RemoteProgram();
    RemoteProgram(const RemoteProgram&) = delete;
    RemoteProgram& operator=(const RemoteProgram&) = delete;

    // Sets everything up and runs the event loop; gives the exit code.
    int run();

private:
    // The window's actions, its close, the tray and the handover from a later start.
    void setUpWindow(const std::function<void(int)>& exit);

    struct Parts;
    std::unique_ptr<Parts> _parts;
    RemoteCommandLine _commandLine;
    const AppSettings& _settings;
    SingleInstance& _instance;
};
