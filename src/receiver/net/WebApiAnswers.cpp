#include "WebApiAnswers.h"

#include "shared/net/APIClient.h"

#include <QObject>

WebApiAnswers::WebApiAnswers() = default;

WebApiAnswers::~WebApiAnswers() = default;

void WebApiAnswers::findOne(const QString& model, const QString& id, Handler onAnswer)
{
    const APIRequestHandle request = APIClient::getInstance().findOne(model, id);
    wait(APIClientEvent::FIND_COMPLETED, request, std::move(onAnswer));
}

void WebApiAnswers::findWhere(const QString& model, const QJsonObject& where, Handler onAnswer)
{
    const APIRequestHandle request = APIClient::getInstance().findWhere(model, where);
    wait(APIClientEvent::FIND_COMPLETED, request, std::move(onAnswer));
}

void WebApiAnswers::create(const QString& model, const QJsonObject& params, Handler onAnswer)
{
    const APIRequestHandle request = APIClient::getInstance().create(model, params);
    wait(APIClientEvent::CREATE_COMPLETED, request, std::move(onAnswer));
}

void WebApiAnswers::update(const QString& model, const QString& id, const QJsonObject& params)
{
    APIClient::getInstance().update(model, id, params);
}

void WebApiAnswers::cancel()
{
    _pending.clear();
}

void WebApiAnswers::wait(const QString& type, APIRequestHandle request, Handler onAnswer)
{
    if (request == 0)
        return;
    // The listeners go with their context, whichever client instance holds them by then.
    const quint64 key = _nextWait++;
    auto context = std::make_unique<QObject>();
    APIClient& client = APIClient::getInstance();
    client.addEventListener(type, context.get(),
                            [this, key, request, onAnswer](const Event& event) {
                                const auto* answer = event.as<APIClientEvent>();
                                if (!answer || answer->request() != request)
                                    return;
                                const QJsonValue data = answer->objData();
                                _pending.erase(key);
                                onAnswer(data);
                            });
    client.addEventListener(APIClientEvent::FAILED, context.get(),
                            [this, key, request](const Event& event) {
                                const auto* answer = event.as<APIClientEvent>();
                                if (answer && answer->request() == request)
                                    _pending.erase(key);
                            });
    _pending.emplace(key, std::move(context));
}
