#pragma once

#include "shared/events/APIClientEvent.h"

class IEventDispatcher;

// What the shell needs of the web API client: the owner and region lookups and the logout.
class IShellWebApi
{
public:
    virtual ~IShellWebApi() = default;

    virtual APIRequestHandle findOne(const QString& model, const QString& identifier) = 0;
    // Drops the token. The client may be replaced, so events() is asked again afterwards.
    virtual void logout() = 0;
    // Where the current client raises its APIClientEvents.
    virtual IEventDispatcher& events() = 0;
};
