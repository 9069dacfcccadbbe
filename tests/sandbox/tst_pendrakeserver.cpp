/*
 * Runs a PendrakeApplication behind an RtmpServer on a loopback port and checks how it answers
 * connects, shares properties and relays streams. init() builds a new pair for every test run,
 * party() connects RtmpTestParty clients to it, and joinAndSettle() brings them to a common quiet
 * start. The tests then act through one client and compare what the others recorded, or look into
 * the application directly. Effects travel over sockets, so tests wait with QTRY macros before
 * reading plain values, and show that nothing was sent by waiting for the answer to a later write.
 */
#include "RtmpTestParty.h"

#include "sandbox/reporters/ToneSource.h"
#include "sandbox/server/PendrakeApplication.h"
#include "sandbox/server/RtmpServer.h"

#include "platform/time/SystemClock.h"

#include <QObject>
#include <QTest>

namespace {

const QString SO = "Tessavo-channelControl-31";

} // namespace

// The "Pendrake" application over real TCP with the real client: the rules field clients,
// receivers and remotes rely on.
class TestPendrakeServer : public QObject
{
    Q_OBJECT
private:
    SystemClock _clock;
    // Owned here; the server gets a bare pointer through addApplication(), so cleanup() destroys
    // the server first.
    std::unique_ptr<PendrakeApplication> _app;
    std::unique_ptr<RtmpServer> _server;
    QString _url;

    // Waits up to five seconds, spinning the event loop, and on failure only warns: the
    // unconnected party is still returned, and the caller's next wait or check fails. QVERIFY's
    // plain return does not fit a function with a result.
    std::unique_ptr<RtmpTestParty> party(bool amf3 = true)
    {
        auto p = std::make_unique<RtmpTestParty>(_clock, _url, amf3);
        if (!QTest::qWaitFor([&] { return p->isConnected(); }, 5000))
            qWarning() << "not connected:" << p->statuses;
        return p;
    }

    // All joins go out before the first wait, and the records are emptied only after everybody is
    // connected, so that a test can compare later syncs with an exact list. A failing QVERIFY
    // leaves this helper, not the calling test.
    static void joinAndSettle(const std::vector<RtmpTestParty*>& parties)
    {
        for (RtmpTestParty* p : parties)
            p->join(SO);
        for (RtmpTestParty* p : parties)
            QVERIFY(QTest::qWaitFor([&] { return p->object(SO)->isConnected(); }, 5000));
        for (RtmpTestParty* p : parties)
            p->takeSyncs();
    }

private slots:
    // Qt Test calls this before each test function and before each data row, so no property,
    // stream or refusal carries over.
    void init()
    {
        const auto log = [](const QString& line) { qDebug().noquote() << line; };
        _app = std::make_unique<PendrakeApplication>(log);
        _server = std::make_unique<RtmpServer>(_clock, log);
        _server->addApplication(_app.get());
        QString error;
        // Port 0 lets the system pick a free port, so the address can be built only after listen()
        // has succeeded.
        QVERIFY2(_server->listen("127.0.0.1", 0, &error), qPrintable(error));
        _url = QStringLiteral("rtmp://127.0.0.1:%1/Pendrake").arg(_server->port());
    }

    void cleanup()
    {
        _server.reset();
        _app.reset();
    }

    void connectIsAnsweredInKindAndCallsOnBWDone_data()
    {
        QTest::addColumn<bool>("amf3");
        QTest::newRow("AMF3") << true;
        QTest::newRow("AMF0") << false;
    }

    void connectIsAnsweredInKindAndCallsOnBWDone()
    {
        QFETCH(bool, amf3);
        auto client = party(amf3);
        QVERIFY(client->isConnected());
        QCOMPARE(client->connection->objectEncoding(), amf3 ? INetConnection::ObjectEncoding::Amf3
                                                            : INetConnection::ObjectEncoding::Amf0);
        // The server makes this call unasked after the connect, so it may still be on its way when
        // party() returns.
        QTRY_VERIFY(client->calls.contains("onBWDone"));
    }

    void unknownApplicationIsRefused()
    {
        // Built directly, since party() would wait its full five seconds for a connection that
        // must not come.
        RtmpTestParty client(_clock,
                             QStringLiteral("rtmp://127.0.0.1:%1/nothere").arg(_server->port()));
        // An unanswered client is not connected either, so the refusal has to arrive before the
        // next check means anything.
        QTRY_VERIFY(!client.statuses.isEmpty());
        QVERIFY(!client.isConnected());
    }

    void syncRules()
    {
        auto a = party();
        auto b = party(false); // an AMF0 party sees the same object
        joinAndSettle({a.get(), b.get()});

        // Every change reaches every party, the writer included.
        a->object(SO)->setProperty("strChannelControl", "AUTH 57");
        // The codes differ by role: the writer is told "success", the others "change". Comparing
        // whole lists also catches a surplus or doubled notice.
        QTRY_COMPARE(a->syncs, QStringList{SO + ":success strChannelControl"});
        QTRY_COMPARE(b->syncs, QStringList{SO + ":change strChannelControl"});
        QCOMPARE(b->object(SO)->data().value("strChannelControl"), QVariant("AUTH 57"));
        a->takeSyncs();
        b->takeSyncs();

        // The held value again notifies nobody: a later write shows nothing came before it.
        b->object(SO)->setProperty("strChannelControl", "AUTH 57");
        // Had the repeated value been announced, a's list would start with ":change
        // strChannelControl" and the exact comparison would fail.
        b->object(SO)->setProperty("keepalive 57", "1000");
        QTRY_COMPARE(a->syncs, QStringList{SO + ":change keepalive 57"});
        QTRY_COMPARE(b->syncs, QStringList{SO + ":success keepalive 57"});
        a->takeSyncs();
        b->takeSyncs();

        // None deletes, for everybody, and everybody is told alike, the writer too.
        a->object(SO)->setProperty("keepalive 57", QVariant());
        QTRY_COMPARE(b->syncs, QStringList{SO + ":delete keepalive 57"});
        QTRY_COMPARE(a->syncs, QStringList{SO + ":delete keepalive 57"});
        QVERIFY(!b->object(SO)->data().contains("keepalive 57"));

        // The first sync after joining names every property that exists, and only those.
        auto late = party();
        late->join(SO);
        QTRY_VERIFY(late->object(SO)->isConnected());
        // A "clear" leads, then one entry per property still held; the deleted "keepalive 57" is
        // missing. The outer parentheses keep the comma inside the braces from splitting the
        // macro's arguments.
        QTRY_COMPARE(late->syncs, (QStringList{SO + ":clear", SO + ":change strChannelControl"}));
        QCOMPARE(late->object(SO)->data(), (QVariantMap{{"strChannelControl", "AUTH 57"}}));
    }

    void disconnectLeavesSharedObjectsAndStopsStreams()
    {
        auto reporter = party();
        auto receiver = party();
        joinAndSettle({reporter.get(), receiver.get()});
        reporter->object(SO)->setProperty("strChannelControl", "AUTH 57");
        ToneSource tone(_clock, 400, ToneSource::Codec::Pcm);
        INetStream* live = reporter->stream("live");
        live->attachAudio(&tone);
        live->publish("Tessavo-Live-31-57");
        QTRY_VERIFY(reporter->streamStatuses["live"].contains("NetStream.Publish.Start"));
        receiver->stream("play")->play("Tessavo-Live-31-57");
        QTRY_VERIFY(receiver->audio["play"] > 5);

        // Closes the whole connection without closing the stream first; the server has to
        // unpublish it and take the party out of the shared object by itself.
        reporter->connection->close();
        QTRY_VERIFY(receiver->streamStatuses["play"].contains("NetStream.Play.UnpublishNotify"));
        QTRY_COMPARE(_app->sharedObjects().parties(SO).size(), 1);
        // The object and what the reporter wrote stay while the application runs.
        QCOMPARE(_app->sharedObjects().properties(SO).value("strChannelControl").asString(),
                 "AUTH 57");
        QVERIFY(!_app->streams().isPublished("Tessavo-Live-31-57"));
    }

    void theLastReceiverLeavingEmptiesTheCommand()
    {
        const QString remoteControl = "Tessavo-remoteControl-31";
        // Only receivers join the remote-control object too; a controller joins it alone.
        auto first = party();
        auto second = party();
        auto remote = party();
        auto controller = party();
        // The controller stays out of this object, because being in both objects is what marks a
        // receiver.
        joinAndSettle({first.get(), second.get(), remote.get()});
        for (RtmpTestParty* p : {first.get(), second.get(), controller.get()})
            p->join(remoteControl);
        QTRY_COMPARE(_app->sharedObjects().parties(remoteControl).size(), 3);
        first->object(SO)->setProperty("strChannelControl", "OPEN");
        QTRY_COMPARE(remote->object(SO)->data().value("strChannelControl"), QVariant("OPEN"));
        remote->takeSyncs();

        // A receiver left, another runs: nothing changes. The controller's leaving is no sign.
        first->connection->close();
        controller->connection->close();
        // Three parties less two leaves the second receiver; waiting for the count makes sure that
        // the server has handled both closes before the next write.
        QTRY_COMPARE(_app->sharedObjects().parties(remoteControl).size(), 1);
        // If either departure had emptied the command, remote would have recorded ":change
        // strChannelControl" ahead of this keep-alive.
        second->object(SO)->setProperty("keepalive-rcvr", "1");
        QTRY_COMPARE(remote->syncs, QStringList{SO + ":change keepalive-rcvr"});
        remote->takeSyncs();

        // The last one goes: every party is told of the empty command.
        second->connection->close();
        QTRY_COMPARE(remote->syncs, QStringList{SO + ":change strChannelControl"});
        QCOMPARE(remote->object(SO)->data().value("strChannelControl"), QVariant(""));

        // By hand, as the console's "noreceiver" does; unknown organisations are refused.
        remote->object(SO)->setProperty("strChannelControl", "OPEN");
        // Waits on the server's own copy, as that is what announceNoReceiver() is to empty.
        QTRY_COMPARE(_app->sharedObjects().properties(SO).value("strChannelControl").asString(),
                     "OPEN");
        QVERIFY(_app->announceNoReceiver("31"));
        QTRY_COMPARE(remote->object(SO)->data().value("strChannelControl"), QVariant(""));
        QVERIFY(!_app->announceNoReceiver("32"));
    }

    void relaysToTwoPlayersUntilUnpublished()
    {
        auto publisher = party();
        auto first = party();
        auto second = party(false);
        // One player waits before anybody publishes, the other comes later.
        first->stream("play")->play("Tessavo-Live-31-58");
        // Play succeeds on a name nobody publishes yet; PublishNotify follows when the stream
        // begins.
        QTRY_VERIFY(first->streamStatuses["play"].contains("NetStream.Play.Start"));

        ToneSource tone(_clock, 500, ToneSource::Codec::Nellymoser);
        INetStream* live = publisher->stream("live");
        live->attachAudio(&tone);
        live->publish("Tessavo-Live-31-58");
        QTRY_VERIFY(first->streamStatuses["play"].contains("NetStream.Play.PublishNotify"));
        second->stream("play")->play("Tessavo-Live-31-58");
        QTRY_VERIFY(first->audio["play"] > 10);
        QTRY_VERIFY(second->audio["play"] > 10);
        QCOMPARE(_app->streams().playerCount("Tessavo-Live-31-58"), 2);

        live->close();
        QTRY_VERIFY(first->streamStatuses["play"].contains("NetStream.Play.UnpublishNotify"));
        QTRY_VERIFY(second->streamStatuses["play"].contains("NetStream.Play.UnpublishNotify"));
        const int heard = second->audio["play"];
        // A write of its own is the marker: its answer comes after any audio sent before it.
        second->join(SO);
        QTRY_VERIFY(second->object(SO)->isConnected());
        second->object(SO)->setProperty("marker", 1);
        // Looks for one entry instead of the whole list, since the join's own syncs are in it as
        // well.
        QTRY_VERIFY2(second->syncs.contains(SO + ":success marker"),
                     qPrintable(second->syncs.join(",")));
        QCOMPARE(second->audio["play"], heard);
    }

    void badName_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("already published") << true;
        QTest::newRow("refused") << false;
    }

    void badName()
    {
        QFETCH(bool, taken);
        const QString name = "Tessavo-NewsroomCue-31-57";
        auto owner = party();
        if (taken) {
            owner->stream("cue")->publish(name);
            // Without this wait the two publish requests could race, and the wrong party might be
            // turned down.
            QTRY_VERIFY(owner->streamStatuses["cue"].contains("NetStream.Publish.Start"));
        } else {
            _app->streams().refuse(name);
        }
        auto other = party();
        other->stream("cue")->publish(name);
        QTRY_VERIFY(other->streamStatuses["cue"].contains("NetStream.Publish.BadName"));
        QVERIFY(!other->streamStatuses["cue"].contains("NetStream.Publish.Start"));
        // The failed attempt changes nothing: the owner still publishes in the first row, and
        // nobody does in the second.
        QCOMPARE(_app->streams().isPublished(name), taken);
    }
};

QTEST_GUILESS_MAIN(TestPendrakeServer)
#include "tst_pendrakeserver.moc"
