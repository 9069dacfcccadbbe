#pragma once

#include "RemoteCommandLine.h"

#include <memory>

class AppSettings;

// The remote without screens: signs in as the receiver's account, mirrors and steers the
// running receiver, logs every change of its list and takes commands on standard input.
// Ends through the exit sequence on SIGINT or SIGTERM.
class HeadlessRemote
{
public:
    HeadlessRemote(const RemoteCommandLine& commandLine, const AppSettings& settings);
    ~HeadlessRemote();
    HeadlessRemote(const HeadlessRemote&) = delete;
    HeadlessRemote& operator=(const HeadlessRemote&) = delete;

    // Sets everything up and runs the event loop; gives the exit code.
    int run();

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
    RemoteCommandLine _commandLine;
};
