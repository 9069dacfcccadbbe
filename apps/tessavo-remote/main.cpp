#include "HeadlessRemote.h"
#include "RemoteCommandLine.h"
#include "WindowedRemote.h"

#include "apps/program/ProgramMain.h"
#include "receiver/Globals.h"

int main(int argc, char* argv[])
{
    // The application id alone selects the remote mode, and with it its own profile folder.
    return runProgram<RemoteCommandLine, HeadlessRemote, WindowedRemote>(
        argc, argv, "tessavo-remote", Globals::REMOTE_APPLICATION_ID);
}
