// The in-memory media server must keep the promises the connections rely on, or their tests
// prove nothing. These are those promises.
#include "tests/support/FakeMediaServer.h"
#include "tests/support/FakeNetConnection.h"
#include "tests/support/FakeNetStream.h"
#include "tests/support/FakeRtmpFactory.h"
#include "tests/support/FakeSharedObject.h"

#include "tests/support/FakeClock.h"

#include <QTest>

namespace {

// One client and a record of what it was told. The listeners made in join() hold a plain pointer
// to it, so it must stay at one address, which is why it is handed around as a unique_ptr. Members
// are destroyed in reverse order, so the object goes before the connection it uses.
struct Party
{
    std::unique_ptr<INetConnection> connection;
    std::unique_ptr<IRemoteSharedObject> object;
    QList<QList<SharedObjectChange>> syncs;
    // Entry i is the object's data as it stood when syncs[i] arrived. Later writes replace values
    // in data(), so only this copy can show what a listener saw in between. A test that indexes it
    // after clearing syncs must clear both.
    QList<QVariantMap> dataAtSync;
    QStringList statuses;
};

} // namespace

class TestFakeMediaServer : public QObject
{
    Q_OBJECT

private:
    FakeClock* _clock = nullptr;
    FakeMediaServer* _server = nullptr;
    FakeRtmpFactory* _factory = nullptr;

    // Returns a party whose object has asked to join but has not had its first sync; the caller
    // runs settle() for that. Listeners are attached before each connect(), so that no status or
    // sync is missed.
    std::unique_ptr<Party> join(const QString& name = QStringLiteral("so"))
    {
        auto party = std::make_unique<Party>();
        party->connection = _factory->createConnection();
        Party* p = party.get();
        // The sender is also the context object, so the listener ends with the connection.
        connect(p->connection.get(), &INetConnection::netStatus, p->connection.get(),
                [p](const QString& code, const QVariantMap&) { p->statuses.append(code); });
        p->connection->connect(QStringLiteral("rtmp://host/Pendrake"));
        // Without latency this completes the connection. With latency it does not, since settle()
        // leaves the clock where it is, and the object below is then connected to a connection
        // that is still opening.
        _server->settle();
        p->object = _factory->getRemote(name, p->connection->uri(), false);
        connect(p->object.get(), &IRemoteSharedObject::sync, p->object.get(),
                [p](const QList<SharedObjectChange>& changes) {
                    p->syncs.append(changes);
                    p->dataAtSync.append(p->object->data());
                });
        p->object->connect(p->connection.get());
        return party;
    }

private slots:
    void init()
    {
        // The server takes the clock and the factory takes the server, so they are made in this
        // order and deleted in reverse. Parties are locals of the tests and are gone before
        // cleanup() runs.
        _clock = new FakeClock;
        _server = new FakeMediaServer(*_clock);
        _factory = new FakeRtmpFactory(*_server);
    }
    void cleanup()
    {
        delete _factory;
        delete _server;
        delete _clock;
    }

    void firstSyncNamesEveryProperty()
    {
        _server->setProperty(QStringLiteral("so"), QStringLiteral("a"), 1);
        _server->setProperty(QStringLiteral("so"), QStringLiteral("b"), QStringLiteral("x"));
        auto p = join();
        QVERIFY(p->syncs.isEmpty()); // nothing before the queue runs
        _server->settle();
        QCOMPARE(p->syncs.size(), 1);
        const auto& first = p->syncs.first();
        // One "clear" comes first, then one change for each of the two properties already there. A
        // client can therefore drop old data and fill its copy from this sync alone.
        QCOMPARE(first.size(), 3);
        QCOMPARE(first[0].code, QStringLiteral("clear"));
        QCOMPARE(first[1].name, QStringLiteral("a"));
        QCOMPARE(first[2].name, QStringLiteral("b"));
        QVERIFY(p->object->isConnected());
        QCOMPARE(p->object->data().value(QStringLiteral("b")), QVariant(QStringLiteral("x")));
    }

    void everyPartyIsToldTheWriterToo()
    {
        auto writer = join();
        auto other = join();
        _server->settle();
        // Drops the syncs from joining, so that index 0 below is the answer to the write.
        writer->syncs.clear();
        other->syncs.clear();
        other->dataAtSync.clear();

        writer->object->setProperty(QStringLiteral("k"), QStringLiteral("v1"));
        // The writer's copy changes at once, the other's only when told.
        QCOMPARE(writer->object->data().value(QStringLiteral("k")), QVariant(QStringLiteral("v1")));
        QVERIFY(!other->object->data().contains(QStringLiteral("k")));
        _server->settle();
        QCOMPARE(writer->syncs.size(), 1);
        // The same write is told under two codes: "success" to the party that made it and "change"
        // to the others. Code that handles only "change" would miss its own writes.
        QCOMPARE(writer->syncs[0][0].code, QStringLiteral("success"));
        QCOMPARE(other->syncs.size(), 1);
        QCOMPARE(other->syncs[0][0].code, QStringLiteral("change"));
        QCOMPARE(other->dataAtSync[0].value(QStringLiteral("k")), QVariant(QStringLiteral("v1")));
    }

    // Writes to one property must not be merged into the last value. When a property carries
    // commands, a listener would otherwise see "OPEN" and never "ALLOWED 1".
    void twoWritesReachOthersOneAtATime()
    {
        auto writer = join();
        auto other = join();
        _server->settle();
        other->syncs.clear();
        other->dataAtSync.clear();
        writer->object->setProperty(QStringLiteral("cmd"), QStringLiteral("ALLOWED 1"));
        writer->object->setProperty(QStringLiteral("cmd"), QStringLiteral("OPEN"));
        _server->settle();
        QCOMPARE(other->syncs.size(), 2);
        // The data has to move on with each sync, not only the number of syncs: at the first one
        // the second value must not show yet.
        QCOMPARE(other->dataAtSync[0].value(QStringLiteral("cmd")),
                 QVariant(QStringLiteral("ALLOWED 1")));
        QCOMPARE(other->dataAtSync[1].value(QStringLiteral("cmd")),
                 QVariant(QStringLiteral("OPEN")));
    }

    void unchangedValueTellsNobody()
    {
        auto p = join();
        _server->setProperty(QStringLiteral("so"), QStringLiteral("k"), QStringLiteral("same"));
        _server->settle();
        p->syncs.clear();
        // Both sides repeat the value, as a client and as the server. Neither repeat causes a
        // sync, yet both are recorded, which with the first write makes three, the last flagged as
        // unchanged.
        p->object->setProperty(QStringLiteral("k"), QStringLiteral("same"));
        _server->setProperty(QStringLiteral("so"), QStringLiteral("k"), QStringLiteral("same"));
        _server->settle();
        QVERIFY(p->syncs.isEmpty());
        QCOMPARE(_server->writes().size(), 3);
        QVERIFY(_server->writes().last().unchanged);
    }

    void noneDeletes()
    {
        auto p = join();
        auto other = join();
        _server->setProperty(QStringLiteral("so"), QStringLiteral("k"), 5);
        _server->settle();
        other->syncs.clear();
        // An invalid QVariant deletes the property instead of storing an empty value, so the key
        // disappears from the server and from the other party's copy.
        p->object->setProperty(QStringLiteral("k"), QVariant());
        _server->settle();
        QVERIFY(!_server->data(QStringLiteral("so")).contains(QStringLiteral("k")));
        QCOMPARE(other->syncs.size(), 1);
        QCOMPARE(other->syncs[0][0].code, QStringLiteral("delete"));
        QVERIFY(!other->object->data().contains(QStringLiteral("k")));
        other->syncs.clear();
        // Deleting a missing property counts as no change, so nobody is told.
        p->object->setProperty(QStringLiteral("k"), QVariant()); // already gone
        _server->settle();
        QVERIFY(other->syncs.isEmpty());
    }

    void latencyDelaysDelivery()
    {
        // Latency applies to each step in turn: 20 ms to open the connection, then 20 ms for the
        // object to join. The first sync is therefore due at 40 ms, and at 39 ms there must be
        // none.
        _server->setLatencyMs(20);
        auto p = join(); // the object waits for the connection, then joins by itself
        QVERIFY(!p->connection->isConnected());
        _clock->advance(20);
        QVERIFY(p->connection->isConnected());
        _clock->advance(19);
        QVERIFY(p->syncs.isEmpty());
        _clock->advance(1);
        QCOMPARE(p->syncs.size(), 1);
    }

    void playersHearTheUnpublish()
    {
        auto p = join();
        auto stream = _factory->createStream(p->connection.get());
        QStringList codes;
        connect(stream.get(), &INetStream::netStatus, stream.get(),
                [&codes](const QString& code, const QVariantMap&) { codes.append(code); });
        _server->publishLive(QStringLiteral("live1"));
        stream->play(QStringLiteral("live1"));
        _server->settle();
        QCOMPARE(_server->playerCount(QStringLiteral("live1")), 1);
        _server->unpublishLive(QStringLiteral("live1"));
        _server->settle();
        // Only the last code is compared. What play() reports before it is not part of this
        // promise.
        QCOMPARE(codes.last(), QStringLiteral("NetStream.Play.UnpublishNotify"));
    }

    void refusedAndTakenNamesAreBadNames()
    {
        auto p = join();
        _server->refusePublishName(QStringLiteral("bad"));
        _server->publishLive(QStringLiteral("taken"));
        // One name is refused by the server's settings, the other is already live. Both must give
        // exactly one status, so a publisher never hears of a start before the refusal.
        for (const QString& name : {QStringLiteral("bad"), QStringLiteral("taken")}) {
            auto stream = _factory->createStream(p->connection.get());
            QStringList codes;
            connect(stream.get(), &INetStream::netStatus, stream.get(),
                    [&codes](const QString& code, const QVariantMap&) { codes.append(code); });
            stream->publish(name);
            _server->settle();
            QCOMPARE(codes, QStringList{QStringLiteral("NetStream.Publish.BadName")});
        }
        auto good = _factory->createStream(p->connection.get());
        good->publish(QStringLiteral("good"));
        // Publishing and closing show on the server at once, without settle(). "taken" is live too
        // but is not listed, because the server published it and not a client.
        QCOMPARE(_server->publishedByClients(), QStringList{QStringLiteral("good")});
        good->close();
        QVERIFY(_server->publishedByClients().isEmpty());
    }

    void closedConnectionLeavesAndRejoinsOnReconnect()
    {
        auto p = join();
        _server->settle();
        _server->closeConnections();
        // The server forgets the party at once, but the client hears of the closing only when the
        // queue runs.
        QCOMPARE(_server->joinedCount(QStringLiteral("so")), 0);
        _server->settle();
        QCOMPARE(p->statuses.last(), QStringLiteral("NetConnection.Connect.Closed"));
        QVERIFY(!p->object->isConnected());

        // A refused attempt reports "Failed", which differs from the "Closed" of a connection that
        // had been open.
        _server->setAcceptingConnections(false);
        p->connection->connect(QStringLiteral("rtmp://host/Pendrake"));
        _server->settle();
        QCOMPARE(p->statuses.last(), QStringLiteral("NetConnection.Connect.Failed"));

        _server->setAcceptingConnections(true);
        // Cleared so that the single sync counted below is the one from rejoining.
        p->syncs.clear();
        // Only the connection is opened again. The object still belongs to it and joins by itself,
        // and its new first sync starts with "clear", so values from before the break do not
        // linger.
        p->connection->connect(QStringLiteral("rtmp://host/Pendrake"));
        _server->settle();
        QCOMPARE(p->statuses.last(), QStringLiteral("NetConnection.Connect.Success"));
        QCOMPARE(_server->joinedCount(QStringLiteral("so")), 1);
        QCOMPARE(p->syncs.size(), 1);
        QCOMPARE(p->syncs[0][0].code, QStringLiteral("clear"));
    }

    void restartForgetsEverything()
    {
        auto p = join();
        _server->setProperty(QStringLiteral("so"), QStringLiteral("k"), 1);
        _server->publishLive(QStringLiteral("live"));
        // Takes effect without settle(): properties, live streams and connections are all gone
        // when the call returns.
        _server->restart();
        QVERIFY(_server->data(QStringLiteral("so")).isEmpty());
        QVERIFY(!_server->isPublished(QStringLiteral("live")));
        QVERIFY(!p->connection->isConnected());
    }
};

QTEST_GUILESS_MAIN(TestFakeMediaServer)
#include "tst_fakemediaserver.moc"
