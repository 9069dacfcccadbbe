#pragma once

#include "ReceiverCommandLine.h"

#include "platform/app/AppSettings.h"

#include <QString>

#include <memory>

// The receiver with its window: the start-up object opens the saved accounts, picks the scene
// graph backend, loads the theme and shows the navigator. With --user and --password-file it
// signs in as that user, saves the account and turns auto-login on, as a first login from the
// screen with both boxes ticked would.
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
