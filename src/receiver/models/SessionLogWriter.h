#pragma once

#include "shared/net/ORVSession.h"
#include "shared/net/ORVUser.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>

class Clock;
class IWebApi;
class WebApiAnswers;

// A session log on the web API (a field user's, or the receiver's own). Entries marked before
// the log exists follow in one update once it does, so there is never more than one log. Failed
// creates and updates are sent again after a growing delay; each create carries the log's own
// key, so a create sent again after an answer was lost gets the log the first one made instead
// of a second. close() adds the last entry and closes the log; a writer closed while a request
// is under way lives on by itself until its requests are done, so a slot that goes still leaves
// its log complete and closed.
class SessionLogWriter : public std::enable_shared_from_this<SessionLogWriter>
{
public:
    static inline const QString SESSION_MODEL = QStringLiteral("sessionlog");

    // The web API and the clock must outlive the writer.
    SessionLogWriter(IWebApi& webApi, Clock* retryClock);
    ~SessionLogWriter();
    SessionLogWriter(const SessionLogWriter&) = delete;
    SessionLogWriter& operator=(const SessionLogWriter&) = delete;

    // Adds an entry for user: the first creates the log.
    void mark(const ORVUserPtr& user, const QJsonObject& entry);
    // Posts the whole entry list again, without a new entry.
    void update();
    // Adds the last entry (when a log exists or is on its way) and closes the log.
    void close(const QJsonObject& lastEntry);
    bool isClosed() const { return _closed; }
    // Nothing under way: every request answered, or given up.
    bool isSettled() const;
    // Called each time the writer has settled.
    void setSettledHandler(std::function<void()> onSettled) { _onSettled = std::move(onSettled); }

    // The session log, once its creation was answered and until it is closed.
    const ORVSessionPtr& session() const { return _session; }

private:
    void postCreate();
    void postUpdate(bool closing);
    void onCreated(const QJsonValue& data);
    void onCreateFailed();
    void onIdle();

    std::unique_ptr<WebApiAnswers> _api;
    const QString _key;
    std::function<void()> _onSettled;
    ORVUserPtr _user;
    ORVSessionPtr _session;
    // Entries marked while the creation is under way, and those of the creation itself.
    QJsonArray _pendingEvents;
    QJsonArray _creatingEvents;
    bool _creating = false;
    bool _closed = false;
    // Holds the writer while a closed log still has requests under way.
    std::shared_ptr<SessionLogWriter> _self;
};
