#pragma once

#include "shared/events/APIClientEvent.h"

#include <QJsonObject>
#include <QJsonValue>

#include <functional>
#include <map>
#include <memory>

class IWebApi;
class QObject;

// Sends requests through the web API and waits for the answer of each: the first completion
// event that carries the request's handle. A "failed" ends the wait without an answer.
// Dropping the waiter, or cancel(), stops waiting for everything.
class WebApiAnswers
{
public:
    using Handler = std::function<void(const QJsonValue& data)>;
    using FailureHandler = std::function<void()>;

    // The web API must outlive the waiter.
    explicit WebApiAnswers(IWebApi& webApi);
    ~WebApiAnswers();
    WebApiAnswers(const WebApiAnswers&) = delete;
    WebApiAnswers& operator=(const WebApiAnswers&) = delete;

    // onFailed is called on a "failed" answer, or at once when the request could not be sent.
    void findOne(const QString& model, const QString& id, Handler onAnswer,
                 FailureHandler onFailed = {});
    void findWhere(const QString& model, const QJsonObject& where, Handler onAnswer,
                   FailureHandler onFailed = {});
    // False when the request could not be sent; onFailed is called on a "failed" answer.
    bool create(const QString& model, const QJsonObject& params, Handler onAnswer,
                FailureHandler onFailed = {});
    // Nobody waits for updates: their failures are not reported.
    void update(const QString& model, const QString& id, const QJsonObject& params);

    void cancel();
    int pendingCount() const { return static_cast<int>(_pending.size()); }

private:
    bool wait(const QString& type, APIRequestHandle request, Handler onAnswer,
              FailureHandler onFailed = {});

    IWebApi& _webApi;
    quint64 _nextWait = 1;
    std::map<quint64, std::unique_ptr<QObject>> _pending;
};
