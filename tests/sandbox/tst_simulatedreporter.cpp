/*
 * Drives a simulated reporter through its dealings with a receiver: asking for the channel,
 * admission, keep-alives, activity levels, removal and reconnection. Each test builds its own Rig,
 * where the reporter talks to an in-memory server and the test writes the properties a receiver
 * would write. Reactions are read back from the server's write log, which keeps the writes of both
 * sides in order, so an expected list holds the test's own commands too. Time is moved through the
 * fake clock, and clearing the log starts a new count.
 */
#include "sandbox/reporters/SimulatedReporter.h"
#include "sandbox/reporters/ToneSource.h"
#include "shared/net/ChannelProtocol.h"
#include "tests/support/FakeMediaServer.h"
#include "tests/support/FakeRtmpFactory.h"

#include "tests/support/FakeClock.h"

#include <QObject>
#include <QTest>

namespace CP = ChannelProtocol;

namespace {

const QString CLIENT = "12";
const QString USER = "7";

// One reporter on an in-memory media server; the test plays the receiver's part.
struct Rig
{
    // Declaration order matters: the server takes the clock, the factory takes the server, and the
    // reporter takes the clock and the factory and appends to said. Members are destroyed in
    // reverse, so the reporter goes while what it was given still exists.
    FakeClock clock;
    FakeMediaServer server{clock};
    FakeRtmpFactory factory{server};
    QStringList said;
    SimulatedReporter reporter{ReporterProfile{1, USER, "Ann", CLIENT, 400},
                               "rtmp://127.0.0.1/Pendrake",
                               clock,
                               factory,
                               std::make_unique<ToneSource>(clock, 400, ToneSource::Codec::Pcm),
                               [this](const QString& line) { said << line; }};

    QString control() const { return CP::channelControlName(CLIENT); }
    QString active() const { return CP::activeChannelName(CLIENT); }
    QStringList commands() const
    {
        // The control property's values in the order the server took them, whoever wrote them:
        // after an admission this reads AUTH 7, ALLOWED 7, ACK 7, the middle one from the test.
        QStringList out;
        for (const QVariant& v : server.writesTo(control(), CP::PROPERTY_CHANNEL_CONTROL))
            out << v.toString();
        return out;
    }
    // Settles after the write, so the reporter's reaction is in the log when this returns. With a
    // latency set, the callers advance the clock as well.
    void receiverWrites(const QString& key, const QVariant& value, bool activeChannel = false)
    {
        server.setProperty(activeChannel ? active() : control(), key, value);
        server.settle();
    }
    QVariantList keepAlives() const
    {
        return server.writesTo(control(), CP::keepAlivePropertyName(USER));
    }
};

} // namespace

class TestSimulatedReporter : public QObject
{
    Q_OBJECT
private slots:
    void admissionKeepAliveAndRemoval()
    {
        Rig rig;
        rig.reporter.join();
        rig.server.settle();
        QVERIFY(rig.server.isPublished(rig.reporter.liveStreamName()));
        QCOMPARE(rig.server.playerCount(rig.reporter.cueStreamName()), 1);
        QCOMPARE(rig.commands(), QStringList{"AUTH 7"});

        // The number in the command is the user's, not the channel's: USER is 7 while CLIENT 12
        // only names the channels.
        rig.receiverWrites(CP::PROPERTY_CHANNEL_CONTROL, "ALLOWED 7");
        QCOMPARE(rig.commands(), (QStringList{"AUTH 7", "ALLOWED 7", "ACK 7"}));
        QVERIFY(rig.reporter.isAdmitted());
        // The first keep-alive goes out at admission, with the reporter's clock.
        QCOMPARE(rig.keepAlives(),
                 QVariantList{QString::number(rig.clock.currentMSecsSinceEpoch())});

        // The receiver repeats ALLOWED until it sees the ACK: each one is acknowledged.
        rig.receiverWrites(CP::PROPERTY_CHANNEL_CONTROL, "ALLOWED 7");
        QCOMPARE(rig.commands().last(), "ACK 7");

        // A frequency of 3 gives an interval of 3000 ms, so each of the two advances below adds
        // exactly one keep-alive. The log is cleared first because the one sent at admission would
        // count too.
        rig.receiverWrites(CP::PROPERTY_KEEP_ALIVE_RECEIVER,
                           CP::receiverKeepAliveValue(rig.clock.currentMSecsSinceEpoch(), 3, 10));
        rig.server.clearWrites();
        rig.clock.advance(3000);
        QCOMPARE(rig.keepAlives().size(), 1);
        rig.clock.advance(3000);
        QCOMPARE(rig.keepAlives().size(), 2);

        rig.receiverWrites(CP::PROPERTY_CHANNEL_CONTROL, "REMOVE 7");
        QVERIFY(!rig.server.isPublished(rig.reporter.liveStreamName()));
        QVERIFY(!rig.reporter.isConnected());
        // At the 3000 ms interval, 20000 ms would hold six keep-alives, so an empty log shows that
        // the removal ended them.
        rig.server.clearWrites();
        rig.clock.advance(20000);
        QVERIFY(rig.keepAlives().isEmpty());
        QVERIFY(rig.commands().isEmpty()); // stays out
    }

    // A REMOVE that the server took before the reporter's AUTH is the receiver's answer to an
    // earlier session (its stream stopped when the reporter rejoined): it stays, and asks. A
    // REMOVE after its AUTH was taken still ends it.
    void obeysOnlyARemoveWrittenAfterItsRequest_data()
    {
        QTest::addColumn<bool>("crossing");
        QTest::newRow("standing when it joins") << false;
        QTest::newRow("crossing its request") << true;
    }

    void obeysOnlyARemoveWrittenAfterItsRequest()
    {
        QFETCH(bool, crossing);
        Rig rig;
        // Without latency a command and its answer could not cross; 50 ms each way leaves room for
        // the test to write in between.
        rig.server.setLatencyMs(50);
        rig.server.setProperty(rig.control(), CP::PROPERTY_CHANNEL_CONTROL,
                               crossing ? "OPEN" : "REMOVE 7");
        rig.reporter.join();
        if (crossing) {
            // The connection is up after 50 ms and the join's data comes 50 ms later: this
            // reaches the server after the join and before the AUTH that the reporter writes
            // on seeing "OPEN", and reaches the reporter after it.
            rig.clock.advance(75);
            rig.server.setProperty(rig.control(), CP::PROPERTY_CHANNEL_CONTROL, "REMOVE 7");
        }
        rig.clock.advance(200);
        QVERIFY(rig.reporter.isConnected());
        QVERIFY(rig.server.isPublished(rig.reporter.liveStreamName()));
        if (!crossing) {
            // The old REMOVE neither ends the session nor frees the channel: the reporter stays
            // connected and publishing, and asks once OPEN appears.
            QVERIFY(!rig.commands().contains("AUTH 7"));
            rig.receiverWrites(CP::PROPERTY_CHANNEL_CONTROL, "OPEN");
            rig.clock.advance(200);
            QCOMPARE(rig.commands().last(), "AUTH 7");
        } else {
            // The log has the server's order. The REMOVE was written at 75 ms, before the AUTH
            // arrived, so it cannot be an answer to that AUTH and the connection survives it.
            QCOMPARE(rig.commands(), (QStringList{"OPEN", "REMOVE 7", "AUTH 7"}));
        }

        // The same text as before, but now the server has already taken the AUTH, so this time the
        // reporter must leave. The advance covers the latency.
        rig.receiverWrites(CP::PROPERTY_CHANNEL_CONTROL, "REMOVE 7");
        rig.clock.advance(200);
        QVERIFY(!rig.reporter.isConnected());
        QVERIFY(!rig.server.isPublished(rig.reporter.liveStreamName()));
    }

    void asksOnlyWhileTheChannelIsFree()
    {
        Rig rig;
        // Written before the join, so the reporter finds the channel given to user 9. The log then
        // holds just this one write: no AUTH follows.
        rig.server.setProperty(rig.control(), CP::PROPERTY_CHANNEL_CONTROL, "ALLOWED 9");
        rig.reporter.join();
        rig.server.settle();
        QCOMPARE(rig.commands(), QStringList{"ALLOWED 9"});

        rig.receiverWrites(CP::PROPERTY_CHANNEL_CONTROL, "OPEN");
        QCOMPARE(rig.commands().last(), "AUTH 7");

        // Another reporter's request overwrote ours and was handled: ask again, spaced out.
        rig.receiverWrites(CP::PROPERTY_CHANNEL_CONTROL, "AUTH 8");
        // The channel is free again, but the spacing since the first AUTH has not run out, so the
        // last entry is still the test's own OPEN. After AUTH_RETRY_MS exactly one more AUTH
        // follows, two in total.
        rig.receiverWrites(CP::PROPERTY_CHANNEL_CONTROL, "OPEN");
        QCOMPARE(rig.commands().last(), "OPEN");
        rig.clock.advance(SimulatedReporter::AUTH_RETRY_MS);
        QCOMPARE(rig.commands().last(), "AUTH 7");
        QCOMPARE(rig.commands().count("AUTH 7"), 2);
    }

    void keepAliveFollowsTheReceiver_data()
    {
        QTest::addColumn<QString>("receiverValue");
        QTest::addColumn<qint64>("intervalMs");
        // The value holds a time, a frequency and a time-out, the last two in seconds: 5 gives an
        // interval of 5000 ms.
        QTest::newRow("frequency") << "946684800000 5 30" << qint64(5000);
        // Sending every 30 s would overrun the 20 s time-out, so the interval comes down to 10000
        // ms.
        QTest::newRow("frequency not below time-out") << "946684800000 30 20" << qint64(10000);
        // A value that cannot be read leaves the reporter at 5000 ms rather than stopping its
        // keep-alives.
        QTest::newRow("malformed") << "soon" << qint64(5000);
    }

    void keepAliveFollowsTheReceiver()
    {
        QFETCH(QString, receiverValue);
        QFETCH(qint64, intervalMs);
        Rig rig;
        rig.reporter.join();
        rig.server.settle();
        rig.receiverWrites(CP::PROPERTY_KEEP_ALIVE_RECEIVER, receiverValue);
        rig.receiverWrites(CP::PROPERTY_CHANNEL_CONTROL, "ALLOWED 7");
        QCOMPARE(rig.reporter.keepAliveIntervalMs(), intervalMs);
        // Drops the keep-alive sent at admission, so three intervals give exactly three writes.
        rig.server.clearWrites();
        rig.clock.advance(intervalMs * 3);
        QCOMPARE(rig.keepAlives().size(), 3);

        rig.reporter.setKeepAlivesEnabled(false);
        rig.clock.advance(intervalMs * 3);
        // The log was not cleared, so a count still at 3 means that nothing was added after
        // keep-alives were switched off.
        QCOMPARE(rig.keepAlives().size(), 3);
    }

    void reportsItsLevelOnlyWhileOnAir()
    {
        Rig rig;
        rig.reporter.join();
        rig.server.settle();
        rig.receiverWrites(CP::PROPERTY_CHANNEL_CONTROL, "ALLOWED 7");
        rig.clock.advance(1000);
        QVERIFY(rig.server.writesTo(rig.active(), CP::PROPERTY_ACTIVITY_LEVEL).isEmpty());

        // The last argument sends this to the active channel. Naming user 7 there puts the
        // reporter on air; admission alone produced no levels in the second before.
        rig.receiverWrites(CP::PROPERTY_ACTIVE_INCOMING, USER, true);
        rig.clock.advance(1000);
        const QVariantList levels = rig.server.writesTo(rig.active(), CP::PROPERTY_ACTIVITY_LEVEL);
        QVERIFY(levels.size() >= 5);
        // The range matches a tone that swells between 0.2 and 0.4 of full scale, given as a
        // percentage.
        QVERIFY(levels.last().toInt() >= 20 && levels.last().toInt() <= 40);

        rig.reporter.setSilent(true);
        rig.clock.advance(400);
        // Silence has to be reported as a written 0. If the reporter merely stopped writing, the
        // property would keep its last level.
        QCOMPARE(rig.server.property(rig.active(), CP::PROPERTY_ACTIVITY_LEVEL).toInt(), 0);
        QVERIFY(rig.server.isPublished(rig.reporter.liveStreamName())); // stream stays on

        // Another user takes the air. The log is cleared after this write, so that levels sent
        // while user 7 was on air do not count.
        rig.receiverWrites(CP::PROPERTY_ACTIVE_INCOMING, "8", true);
        rig.server.clearWrites();
        rig.clock.advance(1000);
        QVERIFY(rig.server.writesTo(rig.active(), CP::PROPERTY_ACTIVITY_LEVEL).isEmpty());
    }

    void reconnectsAfterALostConnection()
    {
        Rig rig;
        rig.reporter.join();
        rig.server.settle();
        rig.receiverWrites(CP::PROPERTY_CHANNEL_CONTROL, "OPEN");
        rig.server.closeConnections();
        rig.server.settle();
        QVERIFY(!rig.reporter.isConnected());
        rig.server.clearWrites();
        rig.clock.advance(SimulatedReporter::RECONNECT_MS);
        rig.server.settle();
        QVERIFY(rig.reporter.isConnected());
        // The log was cleared while the reporter was disconnected, so this AUTH comes from the new
        // connection, and without a fresh OPEN from the test.
        QCOMPARE(rig.commands(), QStringList{"AUTH 7"});
    }

    void staysAdmittedWhenListedAfterAReconnection()
    {
        Rig rig;
        rig.reporter.join();
        rig.server.settle();
        rig.receiverWrites(CP::PROPERTY_CHANNEL_CONTROL, "ALLOWED 7");
        QVERIFY(rig.reporter.isAdmitted());
        rig.server.closeConnections();
        rig.server.settle();
        // Admission ends with the connection, so what follows has to win it back.
        QVERIFY(!rig.reporter.isAdmitted());

        rig.server.clearWrites();
        rig.clock.advance(SimulatedReporter::RECONNECT_MS);
        rig.server.settle();
        rig.receiverWrites(CP::PROPERTY_CHANNEL_CONTROL, "OPEN");
        QCOMPARE(rig.commands(), (QStringList{"OPEN", "AUTH 7"}));
        // The receiver still lists the reporter and writes the list back: no new ALLOWED comes.
        rig.receiverWrites(CP::PROPERTY_CONNECTED_USERS, "3,7");
        // Finding 7 in the list counts as admission: the reporter sends its ACK and a first
        // keep-alive, as it does after ALLOWED.
        QVERIFY(rig.reporter.isAdmitted());
        QCOMPARE(rig.commands(), (QStringList{"OPEN", "AUTH 7", "ACK 7"}));
        QCOMPARE(rig.keepAlives().size(), 1);
    }

    void asksAgainAfterLeavingEvenWhenStillListed()
    {
        Rig rig;
        rig.reporter.join();
        rig.server.settle();
        rig.receiverWrites(CP::PROPERTY_CHANNEL_CONTROL, "ALLOWED 7");
        // Leaving on purpose differs from losing the connection: the earlier admission is
        // forgotten, so being listed after the next join does not restore it.
        rig.reporter.leave();
        rig.server.settle();
        rig.reporter.join();
        rig.server.settle();
        rig.receiverWrites(CP::PROPERTY_CONNECTED_USERS, "7");
        QVERIFY(!rig.reporter.isAdmitted());
    }

    void garbageIsWrittenOneValueAtATime()
    {
        Rig rig;
        rig.reporter.join();
        rig.server.settle();
        rig.server.clearWrites();
        rig.reporter.writeGarbage();
        // The values are spaced by GARBAGE_SPACING_MS, so the clock has to run over several
        // spacings before they are all in the log.
        rig.clock.advance(10 * SimulatedReporter::GARBAGE_SPACING_MS);
        const QStringList written = rig.commands();
        QVERIFY(written.contains("AUTH"));
        QVERIFY(written.contains("42"));
        QVERIFY(written.contains(""));
        // Text where a number belongs, on the active channel, so the garbage is not limited to
        // control commands.
        QCOMPARE(rig.server.property(rig.active(), CP::PROPERTY_ACTIVITY_LEVEL), QVariant("loud"));
    }
};

QTEST_GUILESS_MAIN(TestSimulatedReporter)
#include "tst_simulatedreporter.moc"
