#include "HeadlessReceiver.h"
#include "ReceiverCommandLine.h"
#include "WindowedReceiver.h"

#include "apps/program/ProgramMain.h"
#include "receiver/Globals.h"

int main(int argc, char* argv[])
{
    // The application id selects the mode; this program is the receiver.
    return runProgram<ReceiverCommandLine, HeadlessReceiver, WindowedReceiver>(
        argc, argv, "tessavo-receiver", Globals::RECEIVER_APPLICATION_ID);
}
