#pragma once

#include "RemoteCommandLine.h"

#include <memory>

class AppSettings;

// The remote with its window: the same navigator as the receiver's, with the login screen and
// the remote's saved accounts, and the remote home screen over the remote connection.
class WindowedRemote
{
public:
    WindowedRemote(const RemoteCommandLine& commandLine, const AppSettings& settings);
    ~WindowedRemote();
    WindowedRemote(const WindowedRemote&) = delete;
    WindowedRemote& operator=(const WindowedRemote&) = delete;

    // Shows the window and runs the event loop; gives the exit code.
    int run();
    // A later start on the same profile asked this copy to come forward.
    void activate();

private:
    struct Parts;
    RemoteCommandLine _commandLine;
    std::unique_ptr<Parts> _parts;
};
