#pragma once

#include "shared/events/APIClientEvent.h"

#include <QJsonObject>
#include <QString>

class IEventDispatcher;

// The web API as its callers need it: each operation gives back the handle of its request, and
// the answer comes as an APIClientEvent carrying that handle on events(). Production passes
// WebApi, which reaches the APIClient of the run; tests pass a fake.
class IWebApi
{
public:
    virtual ~IWebApi() = default;

    virtual APIRequestHandle findOne(const QString& model, const QString& identifier) = 0;
    virtual APIRequestHandle findWhere(const QString& model, const QJsonObject& where) = 0;
    virtual APIRequestHandle create(const QString& model, const QJsonObject& params) = 0;
    virtual APIRequestHandle update(const QString& model, const QString& identifier,
                                    const QJsonObject& params) = 0;
    // Drops the token. The client may be replaced, so events() is asked again afterwards.
    virtual void logout() = 0;
    // Where the current client raises its APIClientEvents.
    virtual IEventDispatcher& events() = 0;
};
