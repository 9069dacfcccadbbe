#pragma once

#include "RemoteCommandLine.h"

#include <memory>

class AppSettings;
class SingleInstance;

// The remote without screens: signs in as the receiver's account, logs every change of the
// running receiver's list and takes commands on standard input. Ends through the exit
// sequence on SIGINT or SIGTERM; a later start on the same profile is logged.
class HeadlessRemote
{
public:
    // instance: this copy's claim on its profile, held for the run.
    HeadlessRemote(const RemoteCommandLine& commandLine, const AppSettings& settings,
                   SingleInstance& instance);
    ~HeadlessRemote();
    HeadlessRemote(const HeadlessRemote&) = delete;
    HeadlessRemote& operator=(const HeadlessRemote&) = delete;

    // Sets everything up and runs the event loop; gives the exit code.
    int run();

private:
    struct Parts;
    RemoteCommandLine _commandLine;
    std::unique_ptr<Parts> _parts;
};
