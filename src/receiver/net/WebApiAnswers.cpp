#include "WebApiAnswers.h"

#include "shared/interfaces/IEventDispatcher.h"
#include "shared/interfaces/IWebApi.h"

#include <QObject>

WebApiAnswers::WebApiAnswers(IWebApi& webApi) : _webApi(webApi) {}

WebApiAnswers::~WebApiAnswers() = default;

void WebApiAnswers::findOne(const QString& model, const QString& id, Handler onAnswer,
                            FailureHandler onFailed)
{
    const APIRequestHandle request = _webApi.findOne(model, id);
    if (!wait(APIClientEvent::FIND_COMPLETED, request, std::move(onAnswer), onFailed) && onFailed)
        onFailed();
}

void WebApiAnswers::findWhere(const QString& model, const QJsonObject& where, Handler onAnswer,
                              FailureHandler onFailed)
{
    const APIRequestHandle request = _webApi.findWhere(model, where);
    if (!wait(APIClientEvent::FIND_COMPLETED, request, std::move(onAnswer), onFailed) && onFailed)
        onFailed();
}

bool WebApiAnswers::create(const QString& model, const QJsonObject& params, Handler onAnswer,
                           FailureHandler onFailed)
{
    const APIRequestHandle request = _webApi.create(model, params);
    return wait(APIClientEvent::CREATE_COMPLETED, request, std::move(onAnswer),
                std::move(onFailed));
}

void WebApiAnswers::update(const QString& model, const QString& id, const QJsonObject& params)
{
    _webApi.update(model, id, params);
}

void WebApiAnswers::cancel()
{
    _pending.clear();
}

bool WebApiAnswers::wait(const QString& type, APIRequestHandle request, Handler onAnswer,
                         FailureHandler onFailed)
{
    if (request == 0)
        return false;
    // The listeners go with their context, whichever client instance holds them by then.
    const quint64 key = _nextWait++;
    auto context = std::make_unique<QObject>();
    IEventDispatcher& events = _webApi.events();
    events.addEventListener(type, context.get(),
                            [this, key, request, onAnswer](const Event& event) {
                                const auto* answer = event.as<APIClientEvent>();
                                if (!answer || answer->request() != request)
                                    return;
                                const QJsonValue data = answer->objData();
                                _pending.erase(key);
                                onAnswer(data);
                            });
    events.addEventListener(APIClientEvent::FAILED, context.get(),
                            [this, key, request, onFailed](const Event& event) {
                                const auto* answer = event.as<APIClientEvent>();
                                if (!answer || answer->request() != request)
                                    return;
                                _pending.erase(key);
                                if (onFailed)
                                    onFailed();
                            });
    _pending.emplace(key, std::move(context));
    return true;
}
