#pragma once

#include "shared/events/APIClientEvent.h"
#include "shared/net/ORVClient.h"
#include "shared/net/ORVUser.h"

#include <QJsonValue>
#include <QString>

#include <functional>

// Sends a request of the run's APIClient and waits for the answer of that request; an empty
// value when none comes in time.
QJsonValue askApiClient(const QString& type, const std::function<APIRequestHandle()>& send,
                        int timeoutMs = 20000);

// An account signed in through the run's APIClient as the shell does it: the user, and its
// organisation with the region loaded. Null members when the web API did not answer.
struct SandboxSignIn
{
    ORVUserPtr user;
    ORVClientPtr client;

    static SandboxSignIn signIn(const QString& name, const QString& password);
};
