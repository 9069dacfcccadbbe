/*
 * Turns each API call into a logged Call and, with answering on, into an event worked out from the
 * records in memory. The four operations go through record(), which numbers and logs the call;
 * answerTo() reads or changes the records, deliver() holds the event back or passes it to post(),
 * and post() queues it for the event loop. The caller therefore has its handle before the answer
 * to it arrives. With answering off the chain ends after the logging, and the test raises the
 * events itself.
 */
#include "FakeWebApi.h"

#include <QJsonArray>
#include <QMetaObject>
#include <QObject>

namespace {

// The service compares 57 and "57" alike.
bool matches(const QJsonObject& record, const QJsonObject& where)
{
    for (auto it = where.begin(); it != where.end(); ++it) {
        if (!record.contains(it.key()) ||
            record.value(it.key()).toVariant().toString() != it.value().toVariant().toString())
            return false;
    }
    return true;
}

} // namespace

FakeWebApi::FakeWebApi() : _context(std::make_unique<QObject>()) {}

// Defined here because the header only forward-declares QObject, and the unique_ptr needs the
// complete type to delete it.
FakeWebApi::~FakeWebApi() = default;

APIRequestHandle FakeWebApi::findOne(const QString& model, const QString& identifier)
{
    return record({QStringLiteral("findOne"), model, identifier, {}});
}

APIRequestHandle FakeWebApi::findWhere(const QString& model, const QJsonObject& where)
{
    return record({QStringLiteral("findWhere"), model, {}, where});
}

APIRequestHandle FakeWebApi::create(const QString& model, const QJsonObject& params)
{
    return record({QStringLiteral("create"), model, {}, params});
}

APIRequestHandle FakeWebApi::update(const QString& model, const QString& identifier,
                                    const QJsonObject& params)
{
    return record({QStringLiteral("update"), model, identifier, params});
}

void FakeWebApi::addRecord(const QString& model, const QJsonObject& record)
{
    _records[model].append(record);
}

APIRequestHandle FakeWebApi::record(Call call)
{
    // The handle goes into the call before the copy is logged, so a test can take it from calls
    // for answer() or fail(). The first one is 101.
    call.handle = ++lastHandle;
    calls.append(call);
    if (answering)
        deliver(answerTo(call));
    return call.handle;
}

std::unique_ptr<APIClientEvent> FakeWebApi::answerTo(const Call& call)
{
    const auto failed = [&call](int status) {
        return std::make_unique<APIClientEvent>(APIClientEvent::FAILED, call.handle,
                                                QJsonObject{{QStringLiteral("status"), status}},
                                                status);
    };
    // Forced failures come first and leave the records and the lost-answer flag alone: after
    // failNextAnswers(2, 500) and loseNextAnswer(), two calls fail with 500 and change nothing,
    // and the third is carried out but answered with status 0.
    if (_failuresLeft > 0) {
        --_failuresLeft;
        return failed(_failureStatus);
    }
    QList<QJsonObject>& records = _records[call.model];
    const QString id = QStringLiteral("Id");
    // Handled, but the answer never comes back: the caller learns only that it failed.
    if (std::exchange(_loseNextAnswer, false)) {
        // The flag is already cleared, so this inner call does the real work, and its event is
        // thrown away.
        static_cast<void>(answerTo(call));
        return failed(0);
    }
    if (call.operation == QLatin1String("findOne")) {
        for (const QJsonObject& found : std::as_const(records)) {
            // toString() gives an empty string for a JSON number, so records meant for findOne or
            // update need a text Id.
            if (found.value(id).toString() == call.identifier)
                return std::make_unique<APIClientEvent>(APIClientEvent::FIND_COMPLETED, call.handle,
                                                        found);
        }
        return failed(404);
    }
    if (call.operation == QLatin1String("findWhere")) {
        QJsonArray found;
        for (const QJsonObject& candidate : std::as_const(records)) {
            if (matches(candidate, call.params))
                found.append(candidate);
        }
        return std::make_unique<APIClientEvent>(APIClientEvent::FIND_COMPLETED, call.handle, found);
    }
    if (call.operation == QLatin1String("create")) {
        // A create sent again under the same key answers the record the first one made.
        const QString key = call.params.value(QStringLiteral("Key")).toString();
        for (const QJsonObject& earlier : std::as_const(records)) {
            if (!key.isEmpty() && earlier.value(QStringLiteral("Key")).toString() == key)
                return std::make_unique<APIClientEvent>(APIClientEvent::CREATE_COMPLETED,
                                                        call.handle, earlier);
        }
        // Id and Closed replace whatever the parameters held under those names. The counter is
        // shared by all models, so ids run log-1, log-2 and so on; a repeated Key uses up none.
        QJsonObject made = call.params;
        made.insert(id, QStringLiteral("log-%1").arg(_nextLog++));
        made.insert(QStringLiteral("Closed"), false);
        records.append(made);
        return std::make_unique<APIClientEvent>(APIClientEvent::CREATE_COMPLETED, call.handle,
                                                made);
    }
    for (QJsonObject& changed : records) {
        if (changed.value(id).toString() != call.identifier)
            continue;
        for (auto it = call.params.begin(); it != call.params.end(); ++it) {
            // Closed comes as text but is stored as a bool, like the false set on creation: "true"
            // becomes true, other text false.
            const bool closed = it.key() == QLatin1String("Closed");
            changed.insert(it.key(),
                           closed ? QJsonValue(it.value().toString() == QLatin1String("true"))
                                  : it.value());
        }
        return std::make_unique<APIClientEvent>(APIClientEvent::UPDATE_COMPLETED, call.handle,
                                                changed);
    }
    return failed(404);
}

void FakeWebApi::deliver(std::unique_ptr<APIClientEvent> event)
{
    std::shared_ptr<APIClientEvent> shared(std::move(event));
    // Holding delays only the delivery: the answer was worked out at the call, and one held here
    // stays until it is released, even after holdAnswers(false).
    if (_holding) {
        _held.append(shared);
        return;
    }
    post(shared);
}

void FakeWebApi::releaseHeldAnswers()
{
    const auto held = std::exchange(_held, {});
    for (const auto& event : held)
        post(event);
}

bool FakeWebApi::releaseHeldAnswer(int index)
{
    if (index < 0 || index >= _held.size())
        return false;
    post(_held.takeAt(index));
    return true;
}

void FakeWebApi::post(const std::shared_ptr<APIClientEvent>& event)
{
    // Qt drops queued calls whose context object is gone, so the lambda cannot run on a destroyed
    // FakeWebApi.
    QMetaObject::invokeMethod(
        _context.get(),
        [this, event] {
            ++delivered;
            dispatcher.dispatchEvent(*event);
        },
        Qt::QueuedConnection);
}

void FakeWebApi::answer(APIRequestHandle handle, const QJsonValue& data, const QString& type)
{
    // Handlers run before this returns, and delivered does not count it.
    dispatcher.dispatchEvent(APIClientEvent(type, handle, data));
}

void FakeWebApi::fail(APIRequestHandle handle, int status)
{
    dispatcher.dispatchEvent(APIClientEvent(APIClientEvent::FAILED, handle, {}, status));
}

QStringList FakeWebApi::finds() const
{
    QStringList found;
    for (const Call& call : calls) {
        if (call.operation == QLatin1String("findOne"))
            found << call.model + QLatin1Char(':') + call.identifier;
    }
    return found;
}

QList<FakeWebApi::Call> FakeWebApi::callsOf(const QString& operation, const QString& model) const
{
    QList<Call> found;
    for (const Call& call : calls) {
        if (call.operation == operation && (model.isEmpty() || call.model == model))
            found << call;
    }
    return found;
}
