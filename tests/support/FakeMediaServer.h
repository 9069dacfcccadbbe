#pragma once

#include "platform/rtmp/IRemoteSharedObject.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class Clock;
class FakeNetConnection;
class FakeNetStream;
class FakeSharedObject;

// An in-memory media server for unit tests of connections. It behaves as the real one is relied
// on to: every joined party, the writer included, is told of each change (the writer with the code
// "success", the others with "change"); the first sync after joining starts with "clear" and names
// every property that exists; writing the value a property already holds tells nobody; writing
// none deletes the property. Live streams are relayed by name: players get
// "NetStream.Play.UnpublishNotify" when the publisher stops, and a refused or taken name is
// answered with "NetStream.Publish.BadName".
//
// Delivery is asynchronous, as over a real network: every notification and status report is
// queued on the Clock (a FakeClock in tests) after latencyMs, 0 by default, and goes out in the
// order it was queued. A write reaches the server at once (the writer's own copy changes at once),
// and the other parties' copies change when their notification is delivered. Tests let queued
// work happen with FakeClock::advance, settle() for "now".
//
// Tests act as the other parties: field clients write properties with setProperty, publish and
// unpublish live streams, and the server can refuse names, close or fail connections and restart.
class FakeMediaServer
{
public:
    // One write that reached the server (or that nobody was told of, when unchanged is set).
    struct Write
    {
        QString object;
        QString key;
        QVariant value;
        bool byField = false; // written through setProperty of the server (a field client)
        bool unchanged = false;
        // The writer had not yet heard the answer to its previous write of the property.
        bool beforeLastAnswer = false;
    };

    explicit FakeMediaServer(Clock& clock);
    ~FakeMediaServer();
    FakeMediaServer(const FakeMediaServer&) = delete;
    FakeMediaServer& operator=(const FakeMediaServer&) = delete;

    Clock& clock() const { return _clock; }
    void setLatencyMs(qint64 ms) { _latencyMs = ms; }
    qint64 latencyMs() const { return _latencyMs; }
    // Delivers everything that is due now (advances a FakeClock by 0 ms).
    void settle();

    // Whether connections succeed; when off, connect() reports "NetConnection.Connect.Failed".
    void setAcceptingConnections(bool accepting) { _accepting = accepting; }
    bool acceptingConnections() const { return _accepting; }

    // Shared objects.
    QVariant property(const QString& object, const QString& key) const;
    QVariantMap data(const QString& object) const;
    // Writes as a party that is not one of the fakes (a field client, a controller).
    void setProperty(const QString& object, const QString& key, const QVariant& value);
    QList<Write> writes() const { return _writes; }
    // The values written to one property in order, unchanged writes included.
    QVariantList writesTo(const QString& object, const QString& key) const;
    void clearWrites() { _writes.clear(); }
    int joinedCount(const QString& object) const;
    // Every join of the object ever asked for (a Use each).
    int useCount(const QString& object) const { return _uses.value(object); }

    // Live streams.
    void publishLive(const QString& name);
    void unpublishLive(const QString& name);
    bool isPublished(const QString& name) const;
    // Names published by the fake streams (not by field clients), in publishing order.
    QStringList publishedByClients() const;
    int playerCount(const QString& name) const;
    // Every publishing of the name by the fake streams ever.
    int publishesOf(const QString& name) const { return _publishes.value(name); }
    // Every play of the name ever asked for.
    int playsOf(const QString& name) const { return _plays.value(name); }
    void refusePublishName(const QString& name) { _refusedNames.insert(name); }
    // As a server that carries only so many streams on one connection: a stream beyond them is
    // not made ("NetStream.Failed"). 0: no bound.
    void setMaxStreamsPerConnection(int count) { _maxStreamsPerConnection = count; }
    // Whether one more stream may play or publish on the connection.
    bool hasRoomOn(const FakeNetConnection* connection) const;
    // Streams that play or publish on the connection.
    int streamsOn(const FakeNetConnection* connection) const;

    // Connections: every live one gets code (by default "NetConnection.Connect.Closed").
    void closeConnections(const QString& code = QStringLiteral("NetConnection.Connect.Closed"));
    // As a restart of the media server: every connection closes, shared objects and streams go.
    void restart();

    QList<FakeNetConnection*> connections() const;
    QList<FakeNetStream*> streams() const;
    QList<FakeSharedObject*> sharedObjects() const;

    // Used by the fakes.
    void deliver(QObject* recipient, std::function<void()> fn);
    void registerConnection(FakeNetConnection* connection);
    void registerStream(FakeNetStream* stream);
    void registerSharedObject(FakeSharedObject* object);
    void join(FakeSharedObject* party);
    void leave(FakeSharedObject* party);
    void write(FakeSharedObject* writer, const QString& object, const QString& key,
               const QVariant& value);
    // False when the name is refused or taken.
    bool startPublishing(FakeNetStream* stream, const QString& name);
    void stopPublishing(FakeNetStream* stream);
    void startPlaying(FakeNetStream* stream, const QString& name);
    void stopPlaying(FakeNetStream* stream);
    void connectionDropped(FakeNetConnection* connection);

private:
    void applyWrite(FakeSharedObject* writer, const QString& object, const QString& key,
                    const QVariant& value, bool byField);
    void notifyPlayers(const QString& name, const QString& code);

    Clock& _clock;
    qint64 _latencyMs = 0;
    bool _accepting = true;
    QHash<QString, int> _uses;
    QHash<QString, QVariantMap> _objects;
    QHash<QString, QList<QPointer<FakeSharedObject>>> _parties;
    QList<Write> _writes;
    QSet<QString> _fieldPublished;
    QHash<QString, QPointer<FakeNetStream>> _clientPublished;
    QStringList _clientPublishOrder;
    QHash<QString, QList<QPointer<FakeNetStream>>> _players;
    QHash<QString, int> _plays;
    QHash<QString, int> _publishes;
    QSet<QString> _refusedNames;
    int _maxStreamsPerConnection = 0;
    QList<QPointer<FakeNetConnection>> _connections;
    QList<QPointer<FakeNetStream>> _streams;
    QList<QPointer<FakeSharedObject>> _sharedObjects;
    std::unique_ptr<QObject> _context;
};
