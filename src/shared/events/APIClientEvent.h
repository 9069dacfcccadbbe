#pragma once

#include "shared/interfaces/Event.h"

#include <QJsonValue>

// Names one request of the web API client; every event of the request carries it. 0 names
// no request.
using APIRequestHandle = quint64;

// An answer of the web API client, raised on the client.
class APIClientEvent : public Event
{
public:
    static inline const QString LOGIN_COMPLETED = QStringLiteral("loginCompleted");
    static inline const QString FIND_COMPLETED = QStringLiteral("findCompleted");
    static inline const QString CREATE_COMPLETED = QStringLiteral("createCompleted");
    static inline const QString UPDATE_COMPLETED = QStringLiteral("updateCompleted");
    static inline const QString FAILED = QStringLiteral("failed");

    APIClientEvent(QString type, APIRequestHandle request, QJsonValue objData, int httpStatus = -1);

    // The answer's "Data" when it holds a value, else the whole answer; for "failed" the
    // status report {"status", "statusText"}.
    const QJsonValue& objData() const { return _objData; }
    // The HTTP status of a "failed"; -1 in every other event.
    int httpStatus() const { return _httpStatus; }
    APIRequestHandle request() const { return _request; }

    std::unique_ptr<Event> clone() const override;

protected:
    APIClientEvent(const APIClientEvent&) = default;
    APIClientEvent& operator=(const APIClientEvent&) = default;

private:
    APIRequestHandle _request;
    QJsonValue _objData;
    int _httpStatus;
};
