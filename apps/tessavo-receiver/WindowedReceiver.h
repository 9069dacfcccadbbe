#pragma once

#include "ReceiverCommandLine.h"

#include "platform/app/AppSettings.h"

#include <memory>

// The receiver with its window: the navigator with the login and home screens over the
// receiver's connections, which record the user on air and start the remote-control socket
// when one was asked for, and the users' pictures from the content host.
class WindowedReceiver
{
public:
    WindowedReceiver(const ReceiverCommandLine& commandLine, const AppSettings& settings);
    ~WindowedReceiver();
    WindowedReceiver(const WindowedReceiver&) = delete;
    WindowedReceiver& operator=(const WindowedReceiver&) = delete;

    // Shows the window and runs the event loop; gives the exit code.
    int run();
    // A later start on the same profile asked this copy to come forward.
    void activate();

private:
    struct Parts;
    ReceiverCommandLine _commandLine;
    AppSettings _settings;
    std::unique_ptr<Parts> _parts;
};
