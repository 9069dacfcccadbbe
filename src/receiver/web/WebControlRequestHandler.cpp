/*
 * Looks the user up by id among those connected at this moment, so a request from an outdated page
 * ends in a reason instead of a call. A returned text means that nothing was called, and an empty
 * one that exactly one call was made on the connection.
 */
#include "WebControlRequestHandler.h"

#include "receiver/interfaces/IReceiverConnection.h"

using namespace Qt::Literals::StringLiterals;

QString WebControlRequestHandler::apply(IReceiverConnection* connection,
                                        const WebControlRequest& request, const Options& options)
{
    if (!connection)
        return u"the receiver is not connected"_s;
    ORVUserPtr user;
    for (const ORVUserPtr& connected : connection->vConnectedUsers()) {
        if (connected && connected->Id() == request.userId) {
            user = connected;
            break;
        }
    }
    // The id comes from the browser, so its echo is cut to 64 characters.
    if (!user)
        return u"no connected user has the id %1"_s.arg(request.userId.left(64));

    using Action = WebControlRequest::Action;
    switch (request.action) {
    case Action::OnAir:
        connection->activateIncomingStream(user);
        break;
    case Action::CueOn:
        connection->activateOutgoingStream(user);
        break;
    case Action::CueOff:
        connection->deactivateOutgoingStream(user);
        break;
    case Action::Mute:
    case Action::Unmute:
        // Tested here too, since a page may still show the buttons when the setting goes off.
        if (!options.muteAllowed)
            return u"muting is switched off in the advanced settings"_s;
        if (request.action == Action::Mute)
            connection->muteUser(user);
        else
            connection->unmuteUser(user);
        break;
    case Action::Remove:
        connection->disconnectUser(user);
        break;
    }
    return {};
}
