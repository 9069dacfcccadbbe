#pragma once

#include "platform/rtmp/IRemoteSharedObject.h"

#include <QHash>
#include <QPointer>

class FakeMediaServer;
class FakeNetConnection;

// A remote shared object of the FakeMediaServer. Its copy of the data changes when a
// notification is delivered to it, except for its own writes, which change it at once.
class FakeSharedObject final : public IRemoteSharedObject
{
    Q_OBJECT
public:
    FakeSharedObject(FakeMediaServer& server, QString name, QString uri, bool persistent);
    ~FakeSharedObject() override;

    QString name() const override { return _name; }
    void connect(INetConnection* connection) override;
    bool isConnected() const override { return _joined; }
    QVariantMap data() const override { return _data; }
    QVariant value(const QString& name) const override { return _data.value(name); }
    void setProperty(const QString& name, const QVariant& value) override;
    bool hasUnconfirmedWrites() const override { return !_unconfirmed.isEmpty(); }
    bool hasUnconfirmedWrite(const QString& name) const override
    {
        return _unconfirmed.contains(name);
    }
    void close() override;

    // For tests.
    QString uri() const { return _uri; }
    bool persistent() const { return _persistent; }
    bool isClosed() const { return _closed; }
    int connectCount() const { return _connectCount; }
    // Whether the server counts it among the parties of its object.
    bool isParty() const { return _party; }
    FakeNetConnection* connection() const { return _connection; }

    // Used by the server.
    void setParty(bool party);
    // Counts joins, so a notification queued for an earlier join is dropped.
    int joinGeneration() const { return _joinGeneration; }
    // The first sync after joining: the server's data when the join reached it.
    void receiveSnapshot(const QVariantMap& snapshot);
    // code: "change" (another party wrote), "success" (our own write), "delete".
    void receiveChange(const QString& key, const QVariant& value, const QString& code);
    // Our own write: the copy changes at once, the "success" (or, for a deletion, the
    // "delete" that every party gets) comes later, unless the value was unchanged, when none
    // comes.
    QVariant applyOwnWrite(const QString& key, const QVariant& value, bool confirmFollows);
    void receiveOwnSuccess(const QString& key, const QString& code, const QVariant& oldValue);
    void dropped();

private:
    void joinNow();

    FakeMediaServer& _server;
    QString _name;
    QString _uri;
    bool _persistent;
    QPointer<FakeNetConnection> _connection;
    bool _joined = false; // the first sync has arrived
    bool _party = false;  // the server has it among the parties
    bool _closed = false;
    bool _sessionListening = false;
    int _connectCount = 0;
    int _joinGeneration = 0;
    // Own writes whose "success" is still on its way, by property.
    QHash<QString, int> _unconfirmed;
    QVariantMap _data;
};
