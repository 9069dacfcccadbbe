/*
 * Pairs each web API request with the completion or failure event that carries its handle. Every
 * wait is a QObject in _pending under its own key, serving as context for the two listeners or for
 * the retry delay, so erasing the entry ends the wait. start() sends and listens; a failure goes
 * to onFailed(), which either reports it or passes the request to retryLater(), and that calls
 * start() again after a growing delay. The same Request object travels through all attempts and
 * carries their count.
 */
#include "WebApiAnswers.h"

#include "platform/time/Clock.h"
#include "shared/interfaces/IEventDispatcher.h"
#include "shared/interfaces/IWebApi.h"

#include <QLoggingCategory>
#include <QObject>

Q_LOGGING_CATEGORY(lcWebApiAnswers, "tessavo.webapi.answers")

struct WebApiAnswers::Request
{
    QString what; // for the log: operation and model, never parameters
    // Kept as a closure with its own copies of the parameters, so that a retry can send the same
    // request again.
    std::function<APIRequestHandle()> send;
    QString completion;
    Handler onAnswer;
    FailureHandler onFailed;
    // Whether failures are to be sent again, not whether that has happened. Only create() and
    // update() set it, and only with a clock.
    bool retried = false;
    // Counts every send, the first included.
    int attempts = 0;
};

WebApiAnswers::WebApiAnswers(IWebApi& webApi, Clock* retryClock)
    : _webApi(webApi), _retryClock(retryClock)
{
}

WebApiAnswers::~WebApiAnswers() = default;

void WebApiAnswers::findOne(const QString& model, const QString& id, Handler onAnswer,
                            FailureHandler onFailed)
{
    IWebApi& api = _webApi;
    const auto request = std::make_shared<Request>(Request{
        QStringLiteral("find ") + model, [&api, model, id] { return api.findOne(model, id); },
        APIClientEvent::FIND_COMPLETED, std::move(onAnswer), onFailed});
    // Finds are not retried, so false means nothing was sent and no event will come. The handler
    // was copied into the request, not moved, because it is still needed here.
    if (!start(request) && onFailed)
        onFailed();
}

void WebApiAnswers::findWhere(const QString& model, const QJsonObject& where, Handler onAnswer,
                              FailureHandler onFailed)
{
    IWebApi& api = _webApi;
    const auto request = std::make_shared<Request>(
        Request{QStringLiteral("find ") + model,
                [&api, model, where] { return api.findWhere(model, where); },
                APIClientEvent::FIND_COMPLETED, std::move(onAnswer), onFailed});
    if (!start(request) && onFailed)
        onFailed();
}

// With a clock this returns true even when the first send fails, as a retry takes over. Without
// one, a request that cannot be sent returns false and onFailed is not called, so the caller must
// check the result.
bool WebApiAnswers::create(const QString& model, const QJsonObject& params, Handler onAnswer,
                           FailureHandler onFailed)
{
    IWebApi& api = _webApi;
    return start(std::make_shared<Request>(
        Request{QStringLiteral("create ") + model,
                [&api, model, params] { return api.create(model, params); },
                APIClientEvent::CREATE_COMPLETED, std::move(onAnswer), std::move(onFailed),
                _retryClock != nullptr}));
}

void WebApiAnswers::update(const QString& model, const QString& id, const QJsonObject& params)
{
    IWebApi& api = _webApi;
    start(std::make_shared<Request>(
        Request{QStringLiteral("update ") + model,
                [&api, model, id, params] { return api.update(model, id, params); },
                APIClientEvent::UPDATE_COMPLETED,
                {},
                {},
                _retryClock != nullptr}));
}

void WebApiAnswers::cancel()
{
    // Destroying the contexts drops the listeners and the waiting retries alike. Neither the
    // answer handlers nor the idle handler are called.
    _pending.clear();
}

bool WebApiAnswers::start(const std::shared_ptr<Request>& request)
{
    ++request->attempts;
    const APIRequestHandle handle = request->send();
    // A handle of 0 means the request was not sent, so there is no event to wait for.
    if (handle == 0) {
        if (!request->retried)
            return false;
        retryLater(request);
        return true;
    }
    // The listeners go with their context, whichever client instance holds them by then.
    const quint64 key = _nextWait++;
    auto context = std::make_unique<QObject>();
    IEventDispatcher& events = _webApi.events();
    events.addEventListener(request->completion, context.get(),
                            [this, key, handle, request](const Event& event) {
                                const auto* answer = event.as<APIClientEvent>();
                                if (!answer || answer->request() != handle)
                                    return;
                                const QJsonValue data = answer->objData();
                                // Erased before the handler runs, so pendingCount() no longer
                                // includes this request when the handler asks.
                                _pending.erase(key);
                                if (request->onAnswer)
                                    request->onAnswer(data);
                                // Comes after the handler: if that starts a follow-up request,
                                // _pending is not empty and the idle handler stays silent until
                                // the follow-up has ended.
                                endedOne();
                            });
    events.addEventListener(APIClientEvent::FAILED, context.get(),
                            [this, key, handle, request](const Event& event) {
                                const auto* answer = event.as<APIClientEvent>();
                                if (!answer || answer->request() != handle)
                                    return;
                                _pending.erase(key);
                                onFailed(request);
                            });
    _pending.emplace(key, std::move(context));
    return true;
}

void WebApiAnswers::onFailed(const std::shared_ptr<Request>& request)
{
    // The first send plus MAX_RETRIES repeats make 6 attempts at most. After the fifth, attempts
    // is 5 and one more retry follows; after the sixth, the request is given up.
    if (request->retried && request->attempts <= MAX_RETRIES) {
        retryLater(request);
        return;
    }
    if (request->retried)
        qCDebug(lcWebApiAnswers).noquote() << "Gave up:" << request->what;
    if (request->onFailed)
        request->onFailed();
    endedOne();
}

void WebApiAnswers::retryLater(const std::shared_ptr<Request>& request)
{
    // Reached when the last attempt could not even be sent. onFailed() tests the same limit, so it
    // ends the request and does not come back here.
    if (request->attempts > MAX_RETRIES) {
        onFailed(request);
        return;
    }
    // Doubles with each attempt: 2000 ms after the first, 2000 << 2 = 8000 ms after the third,
    // 32000 ms after the fifth.
    const qint64 delay = FIRST_RETRY_DELAY_MS << (request->attempts - 1);
    qCDebug(lcWebApiAnswers).noquote()
        << "Failed:" << request->what << "- again in" << delay / 1000 << "s";
    const quint64 key = _nextWait++;
    auto context = std::make_unique<QObject>();
    _retryClock->callLater(delay, context.get(), [this, key, request] {
        // The delay has its own entry, so a request waiting for its retry still counts as pending.
        // start() then adds a new one under a new key.
        _pending.erase(key);
        start(request);
    });
    _pending.emplace(key, std::move(context));
}

void WebApiAnswers::endedOne()
{
    if (_pending.empty() && _onIdle)
        _onIdle();
}
