#pragma once

#include "shared/interfaces/IWebApi.h"

// The production web API: the one APIClient of the run, whichever instance is current.
class WebApi final : public IWebApi
{
public:
    APIRequestHandle findOne(const QString& model, const QString& identifier) override;
    APIRequestHandle findWhere(const QString& model, const QJsonObject& where) override;
    APIRequestHandle create(const QString& model, const QJsonObject& params) override;
    APIRequestHandle update(const QString& model, const QString& identifier,
                            const QJsonObject& params) override;
    void logout() override;
    IEventDispatcher& events() override;
};
