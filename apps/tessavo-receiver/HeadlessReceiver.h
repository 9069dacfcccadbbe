#pragma once

#include "ReceiverCommandLine.h"

#include <QString>

#include <memory>

class AppSettings;

// The receiver without screens: signs in, runs the connection with the chosen microphone,
// plays the user on air on the default output, serves the remote-control socket and logs
// every event. Ends through the exit sequence on SIGINT or SIGTERM.
class HeadlessReceiver
{
public:
    HeadlessReceiver(const ReceiverCommandLine& commandLine, const AppSettings& settings);
    ~HeadlessReceiver();
    HeadlessReceiver(const HeadlessReceiver&) = delete;
    HeadlessReceiver& operator=(const HeadlessReceiver&) = delete;

    // Sets everything up and runs the event loop; gives the exit code.
    int run();

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
    ReceiverCommandLine _commandLine;
};
