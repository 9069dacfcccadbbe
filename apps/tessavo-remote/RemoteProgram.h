#pragma once

#include "RemoteCommandLine.h"

#include <memory>

class AppSettings;

// The remote: signs in as the receiver's account, mirrors and steers the running receiver.
// In a window it shows the remote home screen; headless it logs every change of its list and
// takes commands on standard input. Ends through the exit sequence on SIGINT or SIGTERM.
class RemoteProgram
{
public:
    RemoteProgram(const RemoteCommandLine& commandLine, const AppSettings& settings);
    ~RemoteProgram();
    RemoteProgram(const RemoteProgram&) = delete;
    RemoteProgram& operator=(const RemoteProgram&) = delete;

    // Sets everything up and runs the event loop; gives the exit code.
    int run();

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
    RemoteCommandLine _commandLine;
};
