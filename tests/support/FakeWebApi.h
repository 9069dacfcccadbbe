#pragma once

#include "shared/events/APIClientEvent.h"
#include "shared/interfaces/EventDispatcher.h"
#include "shared/interfaces/IWebApi.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <memory>

class QObject;

// The web API in memory. Every call is recorded. With answering on, finds answer from the
// records given, a "sessionlog" create makes a log and an update changes it, as the service
// does; the answers come from the event loop, as the real client's do, unless held. With
// answering off, the test answers each call itself with answer() or fail().
class FakeWebApi final : public IWebApi
{
public:
    struct Call
    {
        QString operation; // "findOne", "findWhere", "create" or "update"
        QString model;
        QString identifier; // of findOne and update
        QJsonObject params; // the where of findWhere, the parameters of create and update
        APIRequestHandle handle = 0;
    };

    FakeWebApi();
    ~FakeWebApi() override;

    APIRequestHandle findOne(const QString& model, const QString& identifier) override;
    APIRequestHandle findWhere(const QString& model, const QJsonObject& where) override;
    APIRequestHandle create(const QString& model, const QJsonObject& params) override;
    APIRequestHandle update(const QString& model, const QString& identifier,
                            const QJsonObject& params) override;
    void logout() override { ++logouts; }
    IEventDispatcher& events() override { return dispatcher; }

    void addRecord(const QString& model, const QJsonObject& record);
    // Answers from now on wait for releaseHeldAnswers(); false lets them go as they come.
    void holdAnswers(bool hold) { _holding = hold; }
    void releaseHeldAnswers();
    // Lets the held answer at this position (0: the first held) go alone; false if none.
    bool releaseHeldAnswer(int index);
    int heldAnswerCount() const { return static_cast<int>(_held.size()); }
    // The next answer is a "failed" with this HTTP status.
    void failNextAnswer(int status) { failNextAnswers(1, status); }
    void failNextAnswers(int count, int status)
    {
        _failuresLeft = count;
        _failureStatus = status;
    }
    // The next call is carried out, but its answer is lost: a "failed" without a status, as
    // after a time-out.
    void loseNextAnswer() { _loseNextAnswer = true; }

    // Raised at once, for tests that answer themselves.
    void answer(APIRequestHandle handle, const QJsonValue& data,
                const QString& type = APIClientEvent::FIND_COMPLETED);
    void fail(APIRequestHandle handle, int status);

    // "model:identifier" of every findOne, in order.
    QStringList finds() const;
    QList<Call> callsOf(const QString& operation, const QString& model = {}) const;
    QList<QJsonObject> sessionLogs() const { return _records.value(SESSION_LOG_MODEL); }

    bool answering = true;
    EventDispatcher dispatcher;
    QList<Call> calls;
    APIRequestHandle lastHandle = 100;
    int logouts = 0;
    int delivered = 0; // answers raised from the event loop

private:
    static inline const QString SESSION_LOG_MODEL = QStringLiteral("sessionlog");

    APIRequestHandle record(Call call);
    std::unique_ptr<APIClientEvent> answerTo(const Call& call);
    void deliver(std::unique_ptr<APIClientEvent> event);
    // Raises the answer from the event loop.
    void post(const std::shared_ptr<APIClientEvent>& event);

    QHash<QString, QList<QJsonObject>> _records;
    QList<std::shared_ptr<APIClientEvent>> _held;
    bool _holding = false;
    int _failuresLeft = 0;
    int _failureStatus = 0;
    bool _loseNextAnswer = false;
    int _nextLog = 1;
    // Answers on their way go with it.
    std::unique_ptr<QObject> _context;
};
