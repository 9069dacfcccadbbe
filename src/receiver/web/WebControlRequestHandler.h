#pragma once

#include "WebControlRequest.h"

#include <QString>

class IReceiverConnection;

// Turns a browser's request into the same connection call that the home screen makes for
// its rows, for a user who is connected now.
class WebControlRequestHandler
{
public:
    struct Options
    {
        // The mute buttons show only while the setting is on; so does the request.
        bool muteAllowed = false;
    };

    // Empty when the call was made; otherwise why nothing was done.
    static QString apply(IReceiverConnection* connection, const WebControlRequest& request,
                         const Options& options);
};
