#pragma once

#include "ReceiverCommandLine.h"

#include <QString>

#include <memory>

class AppSettings;
class SingleInstance;

// The receiver without screens: signs in, runs the connection with the chosen microphone,
// plays the user on air on the default output, serves the remote-control socket and logs
// every event. Ends through the exit sequence on SIGINT or SIGTERM; a later start on the same
// profile is logged.
class HeadlessReceiver
{
public:
    // instance: this copy's claim on its profile, held for the run.
    HeadlessReceiver(const ReceiverCommandLine& commandLine, const AppSettings& settings,
                     SingleInstance& instance);
    ~HeadlessReceiver();
    HeadlessReceiver(const HeadlessReceiver&) = delete;
    HeadlessReceiver& operator=(const HeadlessReceiver&) = delete;

    // Sets everything up and runs the event loop; gives the exit code.
    int run();

private:
    struct Parts;
    ReceiverCommandLine _commandLine;
    QString _web; // the control page's ADDR:PORT; empty: off
    std::unique_ptr<Parts> _parts;
};
