#include "LoopbackRtmpServer.h"

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/SharedObject.h"
#include "platform/time/SystemClock.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

using Changes = QList<SharedObjectChange>;

SharedObjectChange change(const QString& name, const QString& code, const QVariant& old = {})
{
    return {name, code, old};
}

// Every change of every sync so far.
Changes syncs(const QSignalSpy& spy)
{
    Changes all;
    for (const QList<QVariant>& args : spy)
        all += args.at(0).value<Changes>();
    return all;
}

// Two parties on one object, each over its own connection.
struct Fixture
{
    LoopbackRtmpServer server;
    SystemClock clock;
    NetConnection first{clock};
    NetConnection second{clock};
    SharedObject a{QStringLiteral("Tessavo-channelControl-7"), {}, false};
    SharedObject b{QStringLiteral("Tessavo-channelControl-7"), {}, false};
    QSignalSpy syncA{&a, &IRemoteSharedObject::sync};
    QSignalSpy syncB{&b, &IRemoteSharedObject::sync};

    bool start(INetConnection::ObjectEncoding encoding)
    {
        if (!server.listen())
            return false;
        first.setObjectEncoding(encoding);
        second.setObjectEncoding(encoding);
        first.connect(server.url());
        second.connect(server.url());
        a.connect(&first);
        b.connect(&second);
        return QTest::qWaitFor([&] { return a.isConnected() && b.isConnected(); });
    }
};

} // namespace

class TestSharedObject : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<Changes>(); }

    void changesReachEveryParty_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("messageType");
        QTest::newRow("AMF3") << 3 << int(RtmpMessage::SharedObjectAmf3);
        QTest::newRow("AMF0") << 0 << int(RtmpMessage::SharedObjectAmf0);
    }
    void changesReachEveryParty()
    {
        QFETCH(int, encoding);
        QFETCH(int, messageType);
        Fixture f;
        QVERIFY(f.start(INetConnection::ObjectEncoding(encoding)));
        QCOMPARE(syncs(f.syncA), Changes{change({}, "clear")});
        QCOMPARE(syncs(f.syncB), Changes{change({}, "clear")});
        f.syncA.clear();
        f.syncB.clear();

        f.a.setProperty("strChannelControl", QStringLiteral("AUTH 12"));
        QCOMPARE(f.a.data().value("strChannelControl"), QVariant("AUTH 12")); // at once
        QTRY_COMPARE(syncs(f.syncB), Changes{change("strChannelControl", "change")});
        QTRY_COMPARE(syncs(f.syncA), Changes{change("strChannelControl", "success")});
        QCOMPARE(f.b.data().value("strChannelControl"), QVariant("AUTH 12"));
        QCOMPARE(int(f.server.clients()[0]->received.last().typeId), messageType);
        f.syncA.clear();
        f.syncB.clear();

        f.b.setProperty("strChannelControl", QStringLiteral("ALLOWED 12"));
        QTRY_COMPARE(syncs(f.syncA),
                     Changes{change("strChannelControl", "change", QStringLiteral("AUTH 12"))});
        QTRY_COMPARE(syncs(f.syncB),
                     Changes{change("strChannelControl", "success", QStringLiteral("AUTH 12"))});

        // Numbers, lists and maps keep their kind through the server.
        const QVariantMap map{{"n", 2.5}, {"list", QVariantList{1, "x"}}};
        f.a.setProperty("receiverActivityLevel", 42);
        f.a.setProperty("map", map);
        QTRY_COMPARE(f.b.data().value("map"), QVariant(map));
        QCOMPARE(f.b.data().value("receiverActivityLevel"), QVariant(42));
        QCOMPARE(f.b.value("map"), QVariant(map));
        QCOMPARE(f.b.value("receiverActivityLevel"), QVariant(42));

        // None deletes, for both parties.
        f.syncA.clear();
        f.syncB.clear();
        f.a.setProperty("map", QVariant());
        QVERIFY(!f.a.data().contains("map"));
        QTRY_COMPARE(syncs(f.syncB), Changes{change("map", "delete", map)});
        QTRY_COMPARE(syncs(f.syncA), Changes{change("map", "delete", map)});
        QVERIFY(!f.b.data().contains("map"));
        QVERIFY(!f.b.value("map").isValid());
    }

    // Writing what the object already holds sends nothing.
    void unchangedValueIsNotSent()
    {
        Fixture f;
        QVERIFY(f.start(INetConnection::ObjectEncoding::Amf3));
        f.a.setProperty("strActiveIncoming", QStringLiteral("12"));
        f.a.setProperty("receiverActivityLevel", 0.0);
        QTRY_COMPARE(f.b.data().value("receiverActivityLevel"), QVariant(0.0));
        QTRY_VERIFY(!f.a.hasUnconfirmedWrites());
        f.syncB.clear();
        const qsizetype sent = f.server.clients()[0]->received.size();
        f.a.setProperty("strActiveIncoming", QStringLiteral("12"));
        f.a.setProperty("absent", QVariant());
        // The same number in another encoding: unchanged for the server, which would not answer.
        f.a.setProperty("receiverActivityLevel", 0);
        // A later write is the marker: once it is through, anything before it would be too.
        f.a.setProperty("marker", 1);
        QTRY_COMPARE(f.b.data().value("marker"), QVariant(1));
        QCOMPARE(f.server.clients()[0]->received.size(), sent + 1);
        QCOMPARE(syncs(f.syncB), Changes{change("marker", "change")});
        QTRY_VERIFY(!f.a.hasUnconfirmedWrites());
    }

    // Two writes to one property get two answers: the first answer leaves the second write
    // waiting, and our copy shows the second.
    void eachWriteWaitsForItsOwnAnswer()
    {
        Fixture f;
        QVERIFY(f.start(INetConnection::ObjectEncoding::Amf3));
        LoopbackRtmpServer::Client& toA = *f.server.clients()[0];
        toA.holding = true;
        f.a.setProperty("strChannelControl", QStringLiteral("REMOVE 58"));
        f.a.setProperty("strChannelControl", QStringLiteral("OPEN"));
        QTRY_COMPARE(toA.held.size(), 2);
        f.syncA.clear();
        f.server.release(toA, 1);
        QTRY_COMPARE(syncs(f.syncA), Changes{change("strChannelControl", "success")});
        QVERIFY(f.a.hasUnconfirmedWrite("strChannelControl"));
        QVERIFY(f.a.hasUnconfirmedWrites());
        QCOMPARE(f.a.data().value("strChannelControl"), QVariant("OPEN"));
        f.server.release(toA);
        QTRY_VERIFY(!f.a.hasUnconfirmedWrites());
        QVERIFY(!f.a.hasUnconfirmedWrite("strChannelControl"));
        QCOMPARE(f.a.data().value("strChannelControl"), QVariant("OPEN"));
    }

    // The server does not answer a write of the value another party set just before: once we
    // hear of that value, ours waits for nothing; an answer to a later write of ours shows the
    // server took every earlier one.
    void writesTheServerTookUnchangedAreNotWaitedFor()
    {
        Fixture f;
        QVERIFY(f.start(INetConnection::ObjectEncoding::Amf3));
        LoopbackRtmpServer::Client& toA = *f.server.clients()[0];
        const auto takenFromA = [&f](qsizetype count) {
            return QTest::qWaitFor([&] { return f.server.clients()[0]->received.size() == count; });
        };
        toA.holding = true;
        f.b.setProperty("strChannelControl", QStringLiteral("OPEN"));
        QTRY_COMPARE(toA.held.size(), 1);
        qsizetype sent = toA.received.size();
        f.a.setProperty("strChannelControl", QStringLiteral("OPEN"));
        QVERIFY(takenFromA(sent + 1));
        QVERIFY(f.a.hasUnconfirmedWrites());
        f.server.release(toA);
        QTRY_VERIFY(!f.a.hasUnconfirmedWrites());
        QVERIFY(!f.a.hasUnconfirmedWrite("strChannelControl"));

        // The same, but another write comes between: whether ours was taken as a change is
        // not known until a later write of ours is answered.
        f.b.setProperty("x", 1);
        QTRY_COMPARE(toA.held.size(), 1);
        sent = toA.received.size();
        f.a.setProperty("x", 1);
        QVERIFY(takenFromA(sent + 1));
        f.b.setProperty("x", 2);
        QTRY_COMPARE(toA.held.size(), 2);
        f.server.release(toA);
        QTRY_COMPARE(f.a.data().value("x"), QVariant(2));
        QVERIFY(f.a.hasUnconfirmedWrite("x"));
        toA.holding = false;
        f.a.setProperty("marker", 1);
        QTRY_VERIFY(!f.a.hasUnconfirmedWrites());
        QCOMPARE(f.a.data().value("x"), QVariant(2));
    }

    // Another party's write heard while one of ours is under way was taken before ours: the
    // server will hold our value, so writing it again is neither sent nor waited for, and a
    // different value still goes out.
    void aWriteMeetsOursStillUnderWay()
    {
        Fixture f;
        QVERIFY(f.start(INetConnection::ObjectEncoding::Amf3));
        LoopbackRtmpServer::Client& toA = *f.server.clients()[0];
        toA.holding = true;
        f.b.setProperty("strChannelControl", QStringLiteral("ACK 59"));
        QTRY_COMPARE(toA.held.size(), 1);
        f.a.setProperty("strChannelControl", QStringLiteral("OPEN"));
        QTRY_COMPARE(toA.held.size(), 2);
        f.server.release(toA, 1);
        QTRY_COMPARE(f.a.data().value("strChannelControl"), QVariant("ACK 59"));
        const qsizetype sent = toA.received.size();
        f.a.setProperty("strChannelControl", QStringLiteral("OPEN"));
        QCOMPARE(f.a.data().value("strChannelControl"), QVariant("OPEN"));
        toA.holding = false;
        f.server.release(toA);
        QTRY_VERIFY(!f.a.hasUnconfirmedWrite("strChannelControl"));
        QCOMPARE(toA.received.size(), sent);
        QCOMPARE(f.a.data().value("strChannelControl"), QVariant("OPEN"));

        toA.holding = true;
        f.b.setProperty("strChannelControl", QStringLiteral("ACK 60"));
        QTRY_COMPARE(toA.held.size(), 1);
        f.syncB.clear();
        f.a.setProperty("strChannelControl", QStringLiteral("REMOVE 60"));
        QTRY_COMPARE(toA.held.size(), 2);
        f.server.release(toA, 1);
        QTRY_COMPARE(f.a.data().value("strChannelControl"), QVariant("ACK 60"));
        // What our copy shows, but not what the server will hold.
        f.a.setProperty("strChannelControl", QStringLiteral("ACK 60"));
        toA.holding = false;
        f.server.release(toA);
        QTRY_COMPARE(syncs(f.syncB), (Changes{change("strChannelControl", "change", "ACK 60"),
                                              change("strChannelControl", "change", "REMOVE 60")}));
        QCOMPARE(f.b.data().value("strChannelControl"), QVariant("ACK 60"));
        QTRY_VERIFY(!f.a.hasUnconfirmedWrites());
    }

    // A server that stops answering: the writes waited for stay bounded, the latest kept.
    void unansweredWritesStayBounded()
    {
        Fixture f;
        QVERIFY(f.start(INetConnection::ObjectEncoding::Amf3));
        LoopbackRtmpServer::Client& toA = *f.server.clients()[0];
        toA.holding = true;
        const int writes = int(SharedObject::MAX_UNCONFIRMED) + 200;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"writes unanswered"_qs));
        for (int i = 1; i <= writes; ++i)
            f.a.setProperty("receiverActivityLevel", i);
        QCOMPARE(f.a.unconfirmedCount(), SharedObject::MAX_UNCONFIRMED);
        QTRY_COMPARE(toA.held.size(), writes);
        f.server.release(toA);
        QTRY_VERIFY(!f.a.hasUnconfirmedWrites());
        QCOMPARE(f.a.data().value("receiverActivityLevel"), QVariant(writes));
    }

    // A late joiner's first sync says "clear" and names every property; writes made before the
    // join go out right after it.
    void firstSyncNamesEveryProperty()
    {
        Fixture f;
        QVERIFY(f.start(INetConnection::ObjectEncoding::Amf3));
        f.a.setProperty("one", 1);
        f.a.setProperty("two", "2");
        QTRY_COMPARE(f.b.data().size(), 2);

        NetConnection third(f.clock);
        SharedObject c(QStringLiteral("Tessavo-channelControl-7"), {}, false);
        QSignalSpy syncC(&c, &IRemoteSharedObject::sync);
        c.setProperty("message-from-receiver", QVariant()); // before joining: sent anyway
        c.setProperty("one", 1);                            // what the server holds already
        c.setProperty("three", 3);
        c.connect(&third);
        third.connect(f.server.url());
        QTRY_VERIFY(third.isConnected());
        c.setProperty("two", "2"); // after the Use, before its answer
        QTRY_VERIFY(c.isConnected());
        QTRY_COMPARE(c.data().size(), 3);
        const Changes first = syncC.at(0).at(0).value<Changes>();
        QCOMPARE(first,
                 (Changes{change({}, "clear"), change("one", "change"), change("two", "change")}));
        QTRY_COMPARE(f.a.data().value("three"), QVariant(3));
        // The server answered only "three": the others changed nothing and are not waited for.
        QTRY_VERIFY(!c.hasUnconfirmedWrites());
    }

    // After the connection comes back the object joins again by itself.
    void joinsAgainAfterReconnect()
    {
        Fixture f;
        QVERIFY(f.start(INetConnection::ObjectEncoding::Amf3));
        f.b.setProperty("keep", "me");
        QTRY_COMPARE(f.a.data().value("keep"), QVariant("me"));
        f.syncA.clear();
        f.server.drop(*f.server.clients()[0]);
        QTRY_VERIFY(!f.a.isConnected());
        f.first.connect(f.server.url());
        QTRY_VERIFY(f.a.isConnected());
        QTRY_COMPARE(syncs(f.syncA), (Changes{change({}, "clear"), change("keep", "change")}));
        QCOMPARE(f.a.data().value("keep"), QVariant("me"));
        f.syncA.clear();
        f.a.connect(&f.first); // joining again by hand changes nothing
        f.b.setProperty("marker", 1);
        QTRY_COMPARE(f.a.data().value("marker"), QVariant(1));
        QCOMPARE(syncs(f.syncA), Changes{change("marker", "change")});
    }

    // A write made while the connection is down is not replayed into the next session: the
    // copy it was made from is stale, and others may have written since.
    void writeWhileDisconnectedIsDropped()
    {
        Fixture f;
        QVERIFY(f.start(INetConnection::ObjectEncoding::Amf3));
        f.server.drop(*f.server.clients()[0]);
        QTRY_VERIFY(!f.a.isConnected());
        f.a.setProperty("strChannelControl", QStringLiteral("REMOVE 12"));
        f.first.connect(f.server.url());
        QTRY_VERIFY(f.a.isConnected());
        f.a.setProperty("marker", 1);
        QTRY_COMPARE(f.b.data().value("marker"), QVariant(1));
        QVERIFY(!f.b.data().contains("strChannelControl"));
        QVERIFY(!f.a.data().contains("strChannelControl"));
        QVERIFY(!syncs(f.syncB).contains(change("strChannelControl", "change")));
    }

    void refusedWriteIsUndone()
    {
        Fixture f;
        QVERIFY(f.start(INetConnection::ObjectEncoding::Amf0));
        f.a.setProperty("x", 1);
        QTRY_COMPARE(f.b.data().value("x"), QVariant(1));
        // The server refuses the next write: a status instead of Success.
        SharedObjectMessage refusal{
            f.a.name(),
            9,
            false,
            {SharedObjectEvent::status("SharedObject.NoWriteAccess", "error")}};
        f.a.setProperty("x", 2);
        QCOMPARE(f.a.data().value("x"), QVariant(2));
        f.server.send(*f.server.clients()[0], refusal.toMessage(false));
        QTRY_VERIFY(std::any_of(f.syncA.begin(), f.syncA.end(), [](const QList<QVariant>& s) {
            return s.at(0).value<Changes>().contains(change("x", "reject", 2));
        }));
    }

    void closeLeavesTheObject()
    {
        Fixture f;
        QVERIFY(f.start(INetConnection::ObjectEncoding::Amf3));
        f.syncA.clear();
        f.syncB.clear();
        f.a.close();
        QVERIFY(!f.a.isConnected());
        QTRY_VERIFY(!f.server.clients()[0]->sharedObjects.contains(f.a.name()));
        f.b.setProperty("after", 1);
        QTRY_COMPARE(syncs(f.syncB), Changes{change("after", "success")});
        QVERIFY(f.syncA.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSharedObject)
#include "tst_sharedobject.moc"
