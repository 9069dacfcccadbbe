/*
 * Forwards calls to the APIClient, fetching the instance anew each time instead of keeping a
 * reference, so a changed instance takes effect at the next call.
 */
#include "WebApi.h"

#include "APIClient.h"

APIRequestHandle WebApi::findOne(const QString& model, const QString& identifier)
{
    return APIClient::getInstance().findOne(model, identifier);
}

APIRequestHandle WebApi::findWhere(const QString& model, const QJsonObject& where)
{
    return APIClient::getInstance().findWhere(model, where);
}

APIRequestHandle WebApi::create(const QString& model, const QJsonObject& params)
{
    return APIClient::getInstance().create(model, params);
}

APIRequestHandle WebApi::update(const QString& model, const QString& identifier,
                                const QJsonObject& params)
{
    return APIClient::getInstance().update(model, identifier, params);
}

void WebApi::logout()
{
    APIClient::getInstance().logout();
}

IEventDispatcher& WebApi::events()
{
    // A caller that keeps this reference stays with the instance that was current when it asked.
    return APIClient::getInstance();
}
