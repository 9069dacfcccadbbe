/*
 * Forwards every call to the current APIClient, looked up anew each time, and keeps no state of
 * its own.
 */
#include "ShellWebApi.h"

#include "shared/net/APIClient.h"

APIRequestHandle ShellWebApi::findOne(const QString& model, const QString& identifier)
{
    return APIClient::getInstance().findOne(model, identifier);
}

void ShellWebApi::logout()
{
    APIClient::getInstance().logout();
}

IEventDispatcher& ShellWebApi::events()
{
    return APIClient::getInstance();
}
