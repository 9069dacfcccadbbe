#pragma once

#include "ORVClient.h"
#include "ORVUser.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>

// One session log kept on the web API. The writer appends to Events and sends the whole
// list back at every update.
class ORVSession
{
public:
    // "Events" that is not a list gives an empty list.
    explicit ORVSession(const QJsonObject& object);

    // The id under which the log is updated.
    const QString& Id() const { return _id; }

    // Event objects with "Status" and "Description".
    const QJsonArray& Events() const { return _events; }
    QJsonArray& Events() { return _events; }

    const ORVUserPtr& User() const { return _user; }
    void setUser(ORVUserPtr user) { _user = std::move(user); }
    const ORVClientPtr& Client() const { return _client; }
    void setClient(ORVClientPtr client) { _client = std::move(client); }

    QString toString() const { return _id; }

private:
    QString _id;
    QJsonArray _events;
    ORVUserPtr _user;
    ORVClientPtr _client;
};

using ORVSessionPtr = std::shared_ptr<ORVSession>;
