/*
 * Runs NetConnection against a loopback RTMP server that records what it receives and can refuse,
 * ignore, drop or answer as a test demands. A test usually starts the server, connects, waits for
 * a status code and then compares the server's record with the client's state. The QTRY macros
 * keep the event loop turning meanwhile, without which no traffic would move. Plain comparisons
 * right after a call mean that the effect has to be there on return. Most tests use the system
 * clock; the time-out test moves a fake one by hand.
 */
#include "LoopbackRtmpServer.h"

#include "platform/rtmp/NetConnection.h"
#include "platform/time/SystemClock.h"
#include "tests/support/FakeClock.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

namespace {

// The first argument of each netStatus signal is the code, the second a map with level and
// description. Keeping the order of arrival lets a test compare a whole sequence, so an extra or
// doubled status fails too.
QStringList codes(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << args.at(0).toString();
    return out;
}

// A null client gives an empty list, so a test can start polling before the server has accepted
// anyone.
QStringList commandNames(const LoopbackRtmpServer::Client* client)
{
    QStringList out;
    if (client)
        for (const RtmpCommand& c : client->commands)
            out << c.name;
    return out;
}

} // namespace

// Each test builds its own server, clock and connection on the stack, in that order. The
// connection is therefore destroyed first, while the clock it was given still exists.
class TestNetConnection : public QObject
{
    Q_OBJECT
private slots:
    void connectNegotiatesEncoding_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("echoed");
        QTest::addColumn<int>("used");
        QTest::addColumn<int>("commandType");
        // echoed is the encoding the server is told to answer with; with -1 the encoding asked for
        // is the one used. commandType is the message type expected for commands sent after the
        // connect.
        QTest::newRow("AMF3 granted") << 3 << -1 << 3 << int(RtmpMessage::CommandAmf3);
        QTest::newRow("AMF3 refused") << 3 << 0 << 0 << int(RtmpMessage::CommandAmf0);
        QTest::newRow("AMF0") << 0 << -1 << 0 << int(RtmpMessage::CommandAmf0);
    }
    void connectNegotiatesEncoding()
    {
        QFETCH(int, asked);
        QFETCH(int, echoed);
        QFETCH(int, used);
        QFETCH(int, commandType);
        LoopbackRtmpServer server;
        server.echoedEncoding = echoed;
        QVERIFY(server.listen());
        SystemClock clock;
        NetConnection connection(clock);
        connection.setObjectEncoding(INetConnection::ObjectEncoding(asked));
        QSignalSpy status(&connection, &INetConnection::netStatus);
        connection.connect(server.url(QStringLiteral("live/room")), {QStringLiteral("token")});
        // connect() only starts the work; the connection counts as up once the server has accepted
        // it, not on return.
        QVERIFY(!connection.isConnected());
        QTRY_COMPARE(codes(status), QStringList{"NetConnection.Connect.Success"});
        QVERIFY(connection.isConnected());
        QCOMPARE(int(connection.objectEncoding()), used);
        QCOMPARE(status.at(0).at(1).toMap().value("level").toString(), QString("status"));

        // connect below refers into the server's own list, which grows with further commands, so
        // it is read in full before the next call is made.
        LoopbackRtmpServer::Client* client = server.lastClient();
        const RtmpCommand& connect = client->commands.at(0);
        // Connect travels as AMF0 even when AMF3 is asked for, because the encoding is settled
        // only by its answer.
        QCOMPARE(client->received.at(0).typeId, quint8(RtmpMessage::CommandAmf0));
        QCOMPARE(connect.name, QString("connect"));
        QCOMPARE(connect.transactionId, 1.0);
        QCOMPARE(connect.commandObject.value("app").asString(), QString("live/room"));
        QCOMPARE(connect.commandObject.value("tcUrl").asString(), server.url("live/room"));
        // The request names the encoding asked for, which in the "AMF3 refused" row differs from
        // the one used in the end (3 against 0).
        QCOMPARE(connect.commandObject.value("objectEncoding").asNumber(), double(asked));
        QCOMPARE(connect.arguments, QList<AmfValue>{AmfValue::string("token")});

        QVariant result;
        connection.call(QStringLiteral("createStream"), {}, [&](const QVariant& r) { result = r; });
        QTRY_COMPARE(result, QVariant(1.0));
        // Looks at the newest message the server has, so nothing else may be sent between the
        // createStream call and this point.
        QCOMPARE(int(client->received.last().typeId), commandType);
    }

    void refusedAndRejected_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("expected");
        // An answer of -1 stands for a closed port; other numbers are cast back to ConnectAnswer.
        // Without a server there was no connection to lose, so Failed comes alone, while a
        // rejection is followed by Closed.
        QTest::newRow("no server") << -1 << QStringList{"NetConnection.Connect.Failed"};
        QTest::newRow("rejected") << int(LoopbackRtmpServer::ConnectAnswer::Reject)
                                  << QStringList{"NetConnection.Connect.Rejected",
                                                 "NetConnection.Connect.Closed"};
    }
    void refusedAndRejected()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, expected);
        LoopbackRtmpServer server;
        QVERIFY(server.listen());
        // The address is taken while the server still listens; closing the port afterwards makes
        // the connection attempt meet a refusal.
        const QString url = server.url();
        if (answer < 0)
            server.stopListening();
        else
            server.connectAnswer = LoopbackRtmpServer::ConnectAnswer(answer);
        SystemClock clock;
        NetConnection connection(clock);
        QSignalSpy status(&connection, &INetConnection::netStatus);
        connection.connect(url);
        QTRY_COMPARE(codes(status), expected);
        QVERIFY(!connection.isConnected());
        // Looks at the first status only, the one that tells why connecting failed.
        QCOMPARE(status.at(0).at(1).toMap().value("level").toString(), QString("error"));
    }

    void badAddressFailsFromTheEventLoop()
    {
        SystemClock clock;
        NetConnection connection(clock);
        QSignalSpy status(&connection, &INetConnection::netStatus);
        // RtmpUrl refuses the http scheme, so no server is needed here. The failure still has to
        // arrive as a status and not from within connect().
        connection.connect(QStringLiteral("http://example.invalid/app"));
        QVERIFY(status.isEmpty()); // a listener added right after connect() still hears it
        QTRY_COMPARE(codes(status), QStringList{"NetConnection.Connect.Failed"});
    }

    // When TCP is refused and the fall-back is allowed, the same session runs over HTTP.
    void fallsBackToTheTunnel()
    {
        LoopbackRtmpServer server;
        QVERIFY(server.listen());
        QVERIFY(server.listenTunnel());
        const QString url = server.url();
        // Only the plain port closes; the tunnel keeps listening, so the fall-back has somewhere
        // to go.
        server.stopListening();
        SystemClock clock;
        NetConnection connection(clock);
        connection.setTunnelFallbackAllowed(true);
        // The server's tunnel does not sit on the usual HTTP port, so the connection has to be
        // told where it is.
        connection.setTunnelPort(server.tunnelPort());
        QSignalSpy status(&connection, &INetConnection::netStatus);
        connection.connect(url);
        QTRY_COMPARE(codes(status), QStringList{"NetConnection.Connect.Success"});
        const RtmpCommand& connect = server.lastClient()->commands.at(0);
        // The address sent to the server names the way really taken: scheme rtmpt and the tunnel's
        // port, with the app unchanged.
        QCOMPARE(connect.commandObject.value("tcUrl").asString(),
                 QStringLiteral("rtmpt://127.0.0.1:%1/live").arg(server.tunnelPort()));

        QVariant result;
        connection.call(QStringLiteral("createStream"), {}, [&](const QVariant& r) { result = r; });
        QTRY_COMPARE(result, QVariant(1.0));
        // The session is spread over several HTTP requests; a count above three shows that the
        // call and its answer went through the tunnel too.
        QVERIFY(server.tunnelRequests() > 3);

        connection.close();
        // No waiting here: close() has to report Closed before it returns.
        QCOMPARE(codes(status).last(), QString("NetConnection.Connect.Closed"));
    }

    void withoutFallbackTheTunnelIsNotTried()
    {
        LoopbackRtmpServer server;
        QVERIFY(server.listen());
        QVERIFY(server.listenTunnel());
        const QString url = server.url();
        server.stopListening();
        SystemClock clock;
        NetConnection connection(clock);
        // The port is set but permission is not given, so a request to the tunnel could only come
        // from ignoring that setting. The zero below is read after the failure was reported, when
        // a fall-back would have begun.
        connection.setTunnelPort(server.tunnelPort());
        QSignalSpy status(&connection, &INetConnection::netStatus);
        connection.connect(url);
        QTRY_COMPARE(codes(status), QStringList{"NetConnection.Connect.Failed"});
        QCOMPARE(server.tunnelRequests(), 0);
    }

    void unansweredConnectTimesOut()
    {
        LoopbackRtmpServer server;
        server.connectAnswer = LoopbackRtmpServer::ConnectAnswer::Ignore;
        QVERIFY(server.listen());
        FakeClock clock;
        NetConnection connection(clock);
        QSignalSpy status(&connection, &INetConnection::netStatus);
        connection.connect(server.url());
        // Waits until the server holds the connect command, so the time-out is measured on an
        // unanswered command and not on a handshake still under way. The fake clock stands still
        // meanwhile, however long this takes.
        QTRY_COMPARE(commandNames(server.lastClient()), QStringList{"connect"});
        // One millisecond short of the limit nothing may happen; the next one has to bring the
        // failure, within advance() itself.
        clock.advance(NetConnection::CONNECT_TIMEOUT_MS - 1);
        QVERIFY(status.isEmpty());
        clock.advance(1);
        QCOMPARE(codes(status), QStringList{"NetConnection.Connect.Failed"});
        // The code is the same as for a refused connection, so only the description tells a
        // time-out apart.
        QCOMPARE(status.at(0).at(1).toMap().value("description").toString(), QString("timed out"));
    }

    // Calls of the server reach the handler by name, whatever the name; the server gets its
    // "_result" when it waits for one.
    void serverCallsReachTheHandler()
    {
        LoopbackRtmpServer server;
        QVERIFY(server.listen());
        SystemClock clock;
        NetConnection connection(clock);
        QList<std::pair<QString, QVariantList>> calls;
        connection.setCallHandler([&](const QString& name, const QVariantList& args) {
            calls.append({name, args});
        });
        QSignalSpy status(&connection, &INetConnection::netStatus);
        connection.connect(server.url());
        QTRY_VERIFY(connection.isConnected());
        LoopbackRtmpServer::Client& client = *server.lastClient();
        // Transaction 0 asks for no answer, whereas 7 does and must come back in the "_result".
        // The data message sent last has no transaction at all, yet reaches the same handler as a
        // name with arguments.
        server.sendCommand(client, "onBWDone", 0, AmfValue::null(), {});
        server.sendCommand(client, "notKnownHere", 7, AmfValue::null(), {AmfValue::string("x")});
        server.send(client,
                    CommandCodec::encodeData(
                        "onMetaData",
                        {AmfValue::anonymousObject({{"duration", AmfValue::number(0)}})}, false));
        QTRY_COMPARE(calls.size(), 3);
        QCOMPARE(calls[0].first, QString("onBWDone"));
        // The null command object is not handed on; the handler gets the arguments alone.
        QCOMPARE(calls[1], (std::pair<QString, QVariantList>{"notKnownHere", {QString("x")}}));
        QCOMPARE(calls[2].first, QString("onMetaData"));
        QTRY_COMPARE(commandNames(&client).last(), QString("_result"));
        // The answer goes out although the handler returns nothing and the name is unknown, so a
        // server waiting on 7 is not left hanging.
        QCOMPARE(client.commands.last().transactionId, 7.0);
        QVERIFY(connection.isConnected());
    }

    // A call that every server of the field makes and that means nothing to us leaves no line
    // beyond debug; a call we do not know is shown.
    void onlyUnknownServerCallsAreShown()
    {
        // A Qt message handler is a plain function pointer, so the lambda cannot capture; a static
        // list is what it can still reach. Being static, it outlives the call and is cleared
        // first.
        static QStringList shown;
        shown.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("tessavo.*.debug=false"));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { shown << text; });
        LoopbackRtmpServer server;
        QVERIFY(server.listen());
        SystemClock clock;
        NetConnection connection(clock);
        QStringList calls;
        connection.setCallHandler([&](const QString& name, const QVariantList&) { calls << name; });
        connection.connect(server.url());
        QTRY_VERIFY(connection.isConnected());
        LoopbackRtmpServer::Client& client = *server.lastClient();
        server.send(client, CommandCodec::encodeData(
                                "|RtmpSampleAccess",
                                {AmfValue::boolean(false), AmfValue::boolean(false)}, false));
        server.send(client, CommandCodec::encodeData(
                                "@setDataFrame",
                                {AmfValue::string("onMetaData"),
                                 AmfValue::anonymousObject({{"stereo", AmfValue::boolean(false)}})},
                                false));
        server.sendCommand(client, "onBWDone", 0, AmfValue::null(), {});
        server.sendCommand(client, "notKnownHere", 0, AmfValue::null(), {});
        // All four calls must reach the handler, the three familiar ones included; only the log
        // treats them differently.
        QTRY_COMPARE(calls.size(), 4);
        // Handler and filter rules hold for the whole process. They are put back before the
        // comparisons, because a failing one returns from the test at once.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules({});
        QCOMPARE(shown.filter("server call").size(), 1);
        QVERIFY2(shown.filter("server call").constFirst().contains("notKnownHere"),
                 qPrintable(shown.join('\n')));
    }

    void callGetsResultOrError()
    {
        LoopbackRtmpServer server;
        // Plays the server's side: echo gives the arguments back, refuse answers with an error
        // object, and other names get no answer from here. The copied transaction id is what lets
        // the connection match each answer to its call.
        server.onCommand = [&server](LoopbackRtmpServer::Client& client, const RtmpCommand& c) {
            if (c.name == "echo")
                server.sendCommand(client, "_result", c.transactionId, AmfValue::null(),
                                   c.arguments);
            else if (c.name == "refuse")
                server.sendCommand(
                    client, "_error", c.transactionId, AmfValue::null(),
                    {AmfValue::anonymousObject({{"code", AmfValue::string("Call.Refused")},
                                                {"level", AmfValue::string("error")}})});
        };
        QVERIFY(server.listen());
        SystemClock clock;
        NetConnection connection(clock);
        connection.connect(server.url());
        QTRY_VERIFY(connection.isConnected());
        QVariant result;
        QVariantMap error;
        connection.call("echo", {QVariantMap{{"a", 1}}}, [&](const QVariant& r) { result = r; });
        // The empty third argument is the result callback; the error callback comes fourth.
        connection.call("refuse", {}, {}, [&](const QVariantMap& e) { error = e; });
        QTRY_COMPARE(result, QVariant(QVariantMap{{"a", 1}}));
        QTRY_COMPARE(error.value("code").toString(), QString("Call.Refused"));

        // A call that is still waiting when the connection closes fails.
        QVariantMap lost;
        // No answer comes for this name, so the error has to come from close(), which must settle
        // waiting calls before it returns.
        connection.call("neverAnswered", {}, {}, [&](const QVariantMap& e) { lost = e; });
        connection.close();
        QCOMPARE(lost.value("code").toString(), QString("NetConnection.Call.Failed"));
        // A call made without a connection fails at once through the same callback. The
        // description shows that lost was written anew and does not still hold the earlier
        // failure.
        connection.call("afterClose", {}, {}, [&](const QVariantMap& e) { lost = e; });
        QCOMPARE(lost.value("description").toString(), QString("not connected"));
    }

    void serverSideEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("socket dropped") << "drop" << QStringList{"NetConnection.Connect.Closed"};
        QTest::newRow("close call") << "close" << QStringList{"NetConnection.Connect.Closed"};
        // The server sends "IdleTimeout" and the application hears "IdleTimeOut": the spelling is
        // brought to one form on the way.
        QTest::newRow("idle time-out, other spelling")
            << "idle"
            << QStringList{"NetConnection.Connect.IdleTimeOut", "NetConnection.Connect.Closed"};
    }
    void serverSideEnds()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, expected);
        LoopbackRtmpServer server;
        QVERIFY(server.listen());
        SystemClock clock;
        NetConnection connection(clock);
        QSignalSpy status(&connection, &INetConnection::netStatus);
        connection.connect(server.url());
        QTRY_VERIFY(connection.isConnected());
        // Forgets the Success status, so that expected lists only what the ending itself brings.
        status.clear();
        LoopbackRtmpServer::Client& client = *server.lastClient();
        if (how == "drop") {
            server.drop(client);
        } else if (how == "close") {
            server.sendCommand(client, "close", 0, AmfValue::null(), {});
        } else {
            server.sendStatus(client, 0, "NetConnection.Connect.IdleTimeout");
            // The status must have arrived before the socket goes, or the drop could overtake it
            // and leave only Closed.
            QTRY_COMPARE(status.size(), 1);
            server.drop(client);
        }
        QTRY_COMPARE(codes(status), expected);
        QVERIFY(!connection.isConnected());
    }

    // The same object connects again, after a loss and while connected.
    void reconnectsOnTheSameObject()
    {
        LoopbackRtmpServer server;
        QVERIFY(server.listen());
        SystemClock clock;
        NetConnection connection(clock);
        QSignalSpy status(&connection, &INetConnection::netStatus);
        QSignalSpy started(&connection, &NetConnection::sessionStarted);
        QSignalSpy ended(&connection, &NetConnection::sessionEnded);
        connection.connect(server.url());
        QTRY_VERIFY(connection.isConnected());
        // An unasked loss is reported as Closed, unlike the replacement further down.
        server.dropAll();
        QTRY_COMPARE(codes(status).last(), QString("NetConnection.Connect.Closed"));
        connection.connect(server.url());
        QTRY_COMPARE(codes(status).last(), QString("NetConnection.Connect.Success"));
        connection.connect(server.url()); // while up: the old session goes quietly
        // The new attempt takes the connection down at once, before the server has answered.
        QVERIFY(!connection.isConnected());
        QTRY_VERIFY(connection.isConnected());
        // The last two Success codes stand side by side: replacing a live session gives the
        // application no Closed.
        QCOMPARE(codes(status),
                 (QStringList{"NetConnection.Connect.Success", "NetConnection.Connect.Closed",
                              "NetConnection.Connect.Success", "NetConnection.Connect.Success"}));
        // The signals count sessions, not statuses: three began, and two ended, one by the loss
        // and one by the quiet replacement. The third is still up. The server likewise counts
        // three clients, as each connect() opens a connection of its own.
        QCOMPARE(started.size(), 3);
        QCOMPARE(ended.size(), 2);
        QCOMPARE(server.clients().size(), 3);
        QCOMPARE(connection.uri(), server.url());
    }

    void networkChangeIsReportedWhileConnected()
    {
        LoopbackRtmpServer server;
        QVERIFY(server.listen());
        SystemClock clock;
        NetConnection connection(clock);
        QSignalSpy status(&connection, &INetConnection::netStatus);
        // Without a connection there is nothing to warn about, so the notice is swallowed.
        connection.notifyNetworkChange();
        QVERIFY(status.isEmpty());
        connection.connect(server.url());
        QTRY_VERIFY(connection.isConnected());
        connection.notifyNetworkChange();
        QCOMPARE(codes(status).last(), QString("NetConnection.Connect.NetworkChange"));
        // The status is only a notice; the session itself goes on.
        QVERIFY(connection.isConnected());
    }
};

QTEST_GUILESS_MAIN(TestNetConnection)
#include "tst_netconnection.moc"
