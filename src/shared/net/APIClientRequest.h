#pragma once

#include "shared/events/APIClientEvent.h"

#include <QNetworkReply>
#include <QPointer>

// A recyclable request object of the web API client. It serves one request at a time and
// forgets it when the request ends, so an object that served earlier requests answers only
// for its current one.
class APIClientRequest
{
public:
    enum class Operation
    {
        Login,
        Find,
        Create,
        Update,
        RefreshToken,
    };

    void begin(QNetworkReply* reply, APIRequestHandle handle, Operation operation);
    void end();

    bool isServing(const QNetworkReply* reply) const { return reply && _reply == reply; }
    // The request's deadline passed and its transfer was cut.
    void setTimedOut() { _timedOut = true; }
    bool timedOut() const { return _timedOut; }
    APIRequestHandle handle() const { return _handle; }
    Operation operation() const { return _operation; }
    // How many requests this object has served, the current one included.
    int served() const { return _served; }

private:
    QPointer<QNetworkReply> _reply;
    APIRequestHandle _handle = 0;
    Operation _operation = Operation::Find;
    int _served = 0;
    bool _timedOut = false;
};
