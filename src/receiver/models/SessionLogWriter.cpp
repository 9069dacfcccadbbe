/*
 * Collects log entries and sends them to the web API, first with a create, then with updates that
 * each carry the whole Events list of _session. Entries marked while the create is under way wait
 * in _pendingEvents until onCreated() or onCreateFailed() takes them up. After close() no further
 * entry is taken. The writer must be owned by a shared_ptr, since close() may make it hold itself
 * in _self until onIdle() lets go.
 */
#include "SessionLogWriter.h"

#include "receiver/net/WebApiAnswers.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

SessionLogWriter::SessionLogWriter(IWebApi& webApi, Clock* retryClock)
    : _api(std::make_unique<WebApiAnswers>(webApi, retryClock)),
      _key(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    _api->setIdleHandler([this] { onIdle(); });
}

SessionLogWriter::~SessionLogWriter() = default;

void SessionLogWriter::mark(const ORVUserPtr& user, const QJsonObject& entry)
{
    if (_closed || !user)
        return;
    _user = user;
    if (_session) {
        _session->Events().append(entry);
        postUpdate(false);
        return;
    }
    _pendingEvents.append(entry);
    if (!_creating)
        postCreate();
}

void SessionLogWriter::update()
{
    if (_session && !_closed)
        postUpdate(false);
}

void SessionLogWriter::close(const QJsonObject& lastEntry)
{
    if (_closed)
        return;
    _closed = true;
    if (_session) {
        _session->Events().append(lastEntry);
        postUpdate(true);
        _session.reset();
    } else if (_creating) {
        // The log is on its way: once it exists it is closed with every entry.
        _pendingEvents.append(lastEntry);
    }
    // Only with a request pending is there an idle call to come that releases _self; taken without
    // one, it would keep the writer for good.
    if (_api->pendingCount() > 0)
        _self = shared_from_this();
}

void SessionLogWriter::postCreate()
{
    const ORVClientPtr& owner = _user->Client();
    const QJsonObject params{{u"User"_s, _user->RawId()},
                             {u"Client"_s, owner ? owner->RawId() : QString()},
                             {u"Events"_s, _pendingEvents},
                             {u"Key"_s, _key}};
    _creating = _api->create(
        SESSION_MODEL, params, [this](const QJsonValue& data) { onCreated(data); },
        [this] { onCreateFailed(); });
    // When create() returns false the entries stay in _pendingEvents, and the next mark() tries
    // again with all of them.
    if (!_creating)
        return;
    // Kept so that a failed create can put them back in front: with A sent and B marked meanwhile,
    // a failure leaves A, B in _pendingEvents.
    _creatingEvents = _pendingEvents;
    _pendingEvents = {};
}

void SessionLogWriter::onCreated(const QJsonValue& data)
{
    _creating = false;
    _creatingEvents = {};
    _session = std::make_shared<ORVSession>(data.toObject());
    _session->setUser(_user);
    _session->setClient(_user ? _user->Client() : ORVClientPtr());
    for (const QJsonValue& entry : std::as_const(_pendingEvents))
        _session->Events().append(entry);
    const bool marked = !_pendingEvents.isEmpty();
    _pendingEvents = {};
    // close() has put the last entry among those just appended, so this one update both completes
    // and closes the log.
    if (_closed) {
        postUpdate(true);
        _session.reset();
    } else if (marked) {
        postUpdate(false);
    }
}

void SessionLogWriter::onCreateFailed()
{
    // Given up: the next mark asks again, with every entry not yet on the web API.
    _creating = false;
    for (const QJsonValue& entry : std::as_const(_pendingEvents))
        _creatingEvents.append(entry);
    _pendingEvents = _creatingEvents;
    _creatingEvents = {};
}

void SessionLogWriter::postUpdate(bool closing)
{
    QJsonObject params{{u"Events"_s, _session->Events()}};
    if (closing)
        params.insert(u"Closed"_s, u"true"_s);
    _api->update(SESSION_MODEL, _session->Id(), params);
}

bool SessionLogWriter::isSettled() const
{
    return _api->pendingCount() == 0;
}

void SessionLogWriter::onIdle()
{
    if (_onSettled)
        _onSettled();
    if (!_closed || !_self)
        return;
    // Called from the answer's own listener: the writer goes once that has returned.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application, [self = std::move(_self)]() mutable { self.reset(); }, Qt::QueuedConnection);
}
