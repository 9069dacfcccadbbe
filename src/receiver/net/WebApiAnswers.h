#pragma once

#include "shared/events/APIClientEvent.h"

#include <QJsonObject>
#include <QJsonValue>

#include <functional>
#include <map>
#include <memory>

class Clock;
class IWebApi;
class QObject;

// Sends requests through the web API and waits for the answer of each: the first completion
// event that carries the request's handle. A "failed" ends the wait without an answer.
// Dropping the waiter, or cancel(), stops waiting for everything.
//
// With a clock, a create or update that fails (or cannot be sent) is sent again after 2, 4, 8,
// 16 and 32 s, then given up: a session log must not be lost to one bad answer.
class WebApiAnswers
{
public:
    using Handler = std::function<void(const QJsonValue& data)>;
    using FailureHandler = std::function<void()>;
    static constexpr int MAX_RETRIES = 5;
    static constexpr qint64 FIRST_RETRY_DELAY_MS = 2000;

    // The web API and the clock must outlive the waiter.
    explicit WebApiAnswers(IWebApi& webApi, Clock* retryClock = nullptr);
    ~WebApiAnswers();
    WebApiAnswers(const WebApiAnswers&) = delete;
    WebApiAnswers& operator=(const WebApiAnswers&) = delete;

    // onFailed is called on a "failed" answer, or at once when the request could not be sent.
    void findOne(const QString& model, const QString& id, Handler onAnswer,
                 FailureHandler onFailed = {});
    void findWhere(const QString& model, const QJsonObject& where, Handler onAnswer,
                   FailureHandler onFailed = {});
    // False when the request could not be sent and is not retried; onFailed is called once it
    // has failed for good.
    bool create(const QString& model, const QJsonObject& params, Handler onAnswer,
                FailureHandler onFailed = {});
    // Nobody waits for updates: their failures are not reported.
    void update(const QString& model, const QString& id, const QJsonObject& params);

    void cancel();
    // Requests under way or waiting for their retry.
    int pendingCount() const { return static_cast<int>(_pending.size()); }
    // Called each time the last request under way (or waiting for its retry) has ended.
    void setIdleHandler(std::function<void()> onIdle) { _onIdle = std::move(onIdle); }

private:
    struct Request;
    bool start(const std::shared_ptr<Request>& request);
    void onFailed(const std::shared_ptr<Request>& request);
    void retryLater(const std::shared_ptr<Request>& request);
    void endedOne();

    IWebApi& _webApi;
    Clock* _retryClock;
    quint64 _nextWait = 1;
    std::map<quint64, std::unique_ptr<QObject>> _pending;
    std::function<void()> _onIdle;
};
