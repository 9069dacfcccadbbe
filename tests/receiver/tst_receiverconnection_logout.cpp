// Logout, shutdown and disposal.
#include "ReceiverConnectionHarness.h"

#include "shared/utils/RetireLater.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>

// Ends a receiver connection by logout(), shutDown() or dispose() and checks what is left behind.
// A test typically builds a harness with start(), admits users, clears the recorded events and
// writes, ends the connection and moves the fake clock, then compares event names, shared object
// writes and web calls. Time passes by h->advance() or h->clock.advance(), and answers of the web
// API are awaited with h->waitFor(). A primary receiver removes its users and closes the session
// logs before the final event, while another receiver ends at once and leaves both alone.
class TestReceiverConnectionLogout : public QObject
{
    Q_OBJECT

private:
    // Built anew by each test and dropped in cleanup(). The helpers below use it without a null
    // check, so the harness has to exist before they are called.
    std::unique_ptr<ReceiverConnectionHarness> h;

    // Brings the harness to the state in which the receiver has been told to connect. A test that
    // has to step in between creation and connecting, as receiverLogSurvivesAFailedCreation()
    // does, repeats these steps itself.
    void start(bool primary)
    {
        h = std::make_unique<ReceiverConnectionHarness>();
        QVERIFY(h->startServices());
        h->create(primary);
        h->connectReceiver();
    }

    // Looks through the recorded updates of session logs for one that closes a log and has
    // "Offline" as its second entry. Both conditions must hold in the same call. A log with fewer
    // than two entries gives an empty object here and so does not match.
    bool offlinePosted() const
    {
        for (const FakeWebApi::Call& r : h->web.callsOf(u"update"_qs, u"sessionlog"_qs)) {
            const QJsonObject second = r.params[u"Events"_qs][1].toObject();
            // The call carries Closed as the text "true", while the stored logs that other tests
            // read hold a bool, hence toBool() there and a string comparison here.
            if (r.params[u"Closed"_qs] == u"true"_qs && second[u"Status"_qs] == u"Offline"_qs)
                return true;
        }
        return false;
    }

private slots:
    // QtTest runs this after every test function and every data row, failed ones included, so no
    // harness reaches the next row.
    void cleanup()
    {
        // A connection retired later goes before the clock its timers use.
        QCoreApplication::sendPostedEvents();
        h.reset();
    }

    void primaryReceiverRemovesEveryUserOneExchangeAtATime()
    {
        start(true);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        QVERIFY(h->admit(h->CLEO));
        // The receiver's own log is made by a web call. Without this wait the logout could start
        // before there is a log to close, and offlinePosted() would have nothing to find.
        QVERIFY(h->waitFor([this] { return h->connection->session() != nullptr; }));
        QCOMPARE(h->server.publishedByClients().size(), 3);
        // From here on the records hold what the logout causes and nothing of the admissions,
        // which lets the lists below be compared whole.
        h->events.clear();
        h->server.clearWrites();
        // Deliveries take a while, so the sequence waits for the network.
        h->server.setLatencyMs(5);

        h->connection->logout();
        // These checks come before the clock moves: the cue streams, the probe, the session and
        // the status are dealt with inside logout() itself, not by the removals that follow.
        QVERIFY(h->server.publishedByClients().isEmpty());
        QVERIFY(!h->probe->isRunning());
        QVERIFY(!h->connection->session());
        QCOMPARE(h->remote(CP::PROPERTY_STATUS).toString(), CP::STATUS_RECEIVER_IDLE);
        // The log is closed before the sequence can end.
        QVERIFY(h->waitFor([this] { return offlinePosted(); }));
        QVERIFY(!h->events.contains(ConnectionEvent::LOGGED_OUT));

        h->advance(1000);
        // Users leave in the order they were admitted, and an OPEN follows each REMOVE before the
        // next REMOVE is written. Three users therefore give six writes, and the event for the end
        // comes after the third disconnection.
        QCOMPARE(h->controlWrites(CP::PROPERTY_CHANNEL_CONTROL, true),
                 (QStringList{u"REMOVE 57"_qs, u"OPEN"_qs, u"REMOVE 58"_qs, u"OPEN"_qs,
                              u"REMOVE "_qs + h->CLEO, u"OPEN"_qs}));
        QCOMPARE(h->events, (QStringList{u"disconnected 57"_qs, u"disconnected 58"_qs,
                                         u"disconnected "_qs + h->CLEO, u"loggedOut"_qs}));
        // Nobody is left on air, and nobody comes back through a late notification.
        h->waitFor([] { return false; }, 500);
        // The condition of the wait above never holds, so it runs its full length. The count stays
        // at three disconnections plus one loggedOut.
        QCOMPARE(h->events.size(), 4);
        QVERIFY(!h->active(CP::PROPERTY_ACTIVE_INCOMING).isValid());
        // Once: later notifications of OPEN log out no more.
        h->field(CP::keepAlivePropertyName(u"33"_qs), u"1"_qs);
        // With a latency of 5 ms, 100 ms is ample for the field's write to come back as a
        // notification while the control property still reads OPEN.
        h->clock.advance(100);
        QCOMPARE(h->events.count(ConnectionEvent::LOGGED_OUT), 1);
    }

    // Every user has a log, two of them still being made when the logout removes their
    // users: every log ends closed all the same.
    void logoutLeavesNoSessionLogOpen()
    {
        start(true);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        QVERIFY(h->admit(h->CLEO));
        QVERIFY(h->waitFor([this] { return h->connection->session() != nullptr; }));
        // Two logs exist at this point, the receiver's own and that of Ada, who went on air first.
        QVERIFY(h->waitFor([this] { return h->web.sessionLogs().size() == 2; }));
        // Ben on air marks Ben and Cleo, whose logs are then made.
        h->web.holdAnswers(true);
        h->connection->activateIncomingStream(h->connection->vConnectedUsers().at(1));
        // Four creations have been asked for: the two answered earlier and the two for Ben and
        // Cleo, whose answers are now held back. The logout thus meets users whose logs have no
        // answer yet.
        QVERIFY(h->waitFor([this] { return h->web.callsOf(u"create"_qs).size() == 4; }));
        h->server.setLatencyMs(5);
        h->connection->logout();
        h->advance(1000);
        // The logout waits for the logs it closes.
        QVERIFY(!h->events.contains(ConnectionEvent::LOGGED_OUT));
        h->web.holdAnswers(false);
        // Once the creations are answered the new logs can be closed too. The logout ends after
        // that, not when the last user is gone.
        h->web.releaseHeldAnswers();
        h->advance(100);
        QVERIFY(h->events.contains(ConnectionEvent::LOGGED_OUT));
        // The connection is disposed of and given up before the logs are inspected, so their
        // closing must not depend on its staying alive.
        h->connection->dispose();
        retireLater(std::move(h->connection));
        QVERIFY(h->waitFor([this] {
            const auto logs = h->web.sessionLogs();
            // The size is tested first because std::all_of is true for an empty list, and would
            // also pass with a log missing.
            return logs.size() == 4 &&
                   std::all_of(logs.begin(), logs.end(),
                               [](const QJsonObject& log) { return log[u"Closed"_qs].toBool(); });
        }));
        for (const QJsonObject& log : h->web.sessionLogs()) {
            const QJsonArray events = log[u"Events"_qs].toArray();
            const QString last = events.last()[u"Status"_qs].toString();
            // Both statuses are accepted since the loop does not tell the receiver's log from a
            // user's. The text is passed along so that a failure shows the status found.
            QVERIFY2(last == u"Ended"_qs || last == u"Offline"_qs, qPrintable(last));
        }
    }

    // Removing everyone puts nobody on air on the way, whoever is on air when it starts.
    void removingEveryonePutsNobodyOnAir_data()
    {
        QTest::addColumn<bool>("shutDown");
        // Index into the connected users in order of admission: 0 is Ada, 1 is Ben.
        QTest::addColumn<int>("onAir");
        QTest::newRow("logout, first on air") << false << 0;
        QTest::newRow("logout, second on air") << false << 1;
        QTest::newRow("shutdown, first on air") << true << 0;
    }

    void removingEveryonePutsNobodyOnAir()
    {
        QFETCH(bool, shutDown);
        QFETCH(int, onAir);
        start(true);
        // With automatic activation on, a removal is the moment at which the next slot might go on
        // air. The test holds that this does not happen while everyone is being removed.
        Preferences::setAutoActivateNextSlot(true);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        QVERIFY(h->admit(h->CLEO));
        // A list of its own, because the connection's list empties during the removals while the
        // ids are still needed for the checks at the end.
        const auto users = h->connection->vConnectedUsers();
        h->connection->activateIncomingStream(users.at(onAir));
        QVERIFY(h->waitFor([&] { return h->player(h->live(users.at(onAir)->Id())); }));
        // The receiver's log and Ada's; a switch of who is on air marks every slot.
        const qsizetype logs = onAir == 0 ? 2 : 4;
        // All creations must be done before the calls are counted below. One that came later would
        // be taken for a new log made by the removal.
        QVERIFY(h->waitFor([&] { return h->web.sessionLogs().size() == logs; }));
        h->server.clearWrites();
        // Marks where the calls caused by the end begin; the last loop starts from this index.
        const qsizetype logCalls = h->web.calls.size();
        h->statuses.clear();
        h->server.setLatencyMs(5);
        // Counts how often each cue has been published so far, in the order of users, so that a
        // cue published again during the end shows as a higher number.
        QList<int> published;
        for (const ORVUserPtr& user : users)
            published.append(h->server.publishesOf(h->cue(user->Id())));

        if (shutDown)
            h->connection->shutDown();
        else
            h->connection->logout();
        h->advance(1000);
        QVERIFY(h->events.contains(shutDown ? ConnectionEvent::SHUT_DOWN
                                            : ConnectionEvent::LOGGED_OUT));
        // One write is expected, an invalid QVariant, which clears the property. Had the next user
        // been put on air on the way, their id would stand in this list as a further write.
        QCOMPARE(h->server.writesTo(CP::activeChannelName(h->CLIENT), CP::PROPERTY_ACTIVE_INCOMING),
                 QVariantList{QVariant()});
        QVERIFY(!h->statuses.contains(CP::STATUS_STREAMING));
        // Nor does anybody hear the cue again on the way out.
        for (qsizetype i = 0; i < users.size(); ++i)
            QCOMPARE(h->server.publishesOf(h->cue(users.at(i)->Id())), published.at(i));
        // No slot was marked on air: no "Live" entry, no new log.
        for (qsizetype i = logCalls; i < h->web.calls.size(); ++i) {
            const FakeWebApi::Call& call = h->web.calls.at(i);
            // Updates of existing logs are all that may follow. A "create" here would mean that a
            // slot had been marked on air and given a log.
            QCOMPARE(call.operation, u"update"_qs);
            const QJsonArray entries = call.params[u"Events"_qs].toArray();
            QVERIFY(entries.last()[u"Status"_qs] != u"Live"_qs);
        }
    }

    // The sequence goes on when the server has taken the OPEN after a removal, not when our
    // own copy shows it.
    void eachRemovalWaitsForTheServersOpen()
    {
        start(true);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        QVERIFY(h->admit(h->CLEO));
        h->server.clearWrites();
        // The latency sets the receiver's own copy of the property apart from the server's:
        // without a delay both would change together and the order could not be told.
        h->server.setLatencyMs(5);
        h->connection->shutDown();
        h->advance(1000);
        QVERIFY(h->events.contains(ConnectionEvent::SHUT_DOWN));
        QStringList removals;
        for (const FakeMediaServer::Write& w : h->server.writes()) {
            // Leaves out the field's writes, other properties and the OPEN commands, so that just
            // the receiver's own REMOVE commands are judged.
            if (w.byField || w.key != CP::PROPERTY_CHANNEL_CONTROL ||
                !w.value.toString().startsWith(CP::COMMAND_REMOVE))
                continue;
            removals.append(w.value.toString());
            // The flag must be unset: a REMOVE may not go out while the answer to the write before
            // it is still awaited.
            QVERIFY2(!w.beforeLastAnswer, qPrintable(w.value.toString()));
        }
        // Without this count the loop would also pass if no REMOVE had been written at all.
        QCOMPARE(removals.size(), 3);
    }

    // A creation of the receiver's own log that failed is sent again, and one whose answer was
    // lost makes no second log: the run keeps one log.
    void receiverLogSurvivesAFailedCreation_data()
    {
        QTest::addColumn<bool>("answerLost");
        QTest::newRow("refused") << false;
        QTest::newRow("answer lost") << true;
    }

    // The harness is built by hand instead of with start(), because the failure has to be arranged
    // before connectReceiver() sets off the creation of the log.
    void receiverLogSurvivesAFailedCreation()
    {
        QFETCH(bool, answerLost);
        h = std::make_unique<ReceiverConnectionHarness>();
        QVERIFY(h->startServices());
        h->create(true);
        if (answerLost)
            h->web.loseNextAnswer();
        else
            h->web.failNextAnswer(502);
        h->connectReceiver();
        // Waits for the first attempt to be over, so that the count below is taken between that
        // attempt and the next one.
        QVERIFY(h->waitFor([this] { return h->web.delivered >= 1; }));
        // A refused creation leaves no log. When just the answer is lost the web API has made the
        // log already, so there is one although the connection does not know of it.
        QCOMPARE(h->receiverSessionLogs(), answerLost ? 1 : 0);
        // Moves the clock far enough for the creation to be sent again. The session then appears,
        // and in both rows the count is exactly one.
        h->clock.advance(2000);
        QVERIFY(h->waitFor([this] { return h->connection->session() != nullptr; }));
        QCOMPARE(h->receiverSessionLogs(), 1);
        h->connection->shutDown();
        h->advance(100);
        QVERIFY(h->events.contains(ConnectionEvent::SHUT_DOWN));
        QVERIFY(offlinePosted());
        QCOMPARE(h->receiverSessionLogs(), 1);
    }

    // The end waits for the session logs it closes, each sent again while the web API fails,
    // within the same bound as the removals.
    void endWaitsForTheSessionLogsToClose_data()
    {
        QTest::addColumn<bool>("shutDown");
        // The number of answers that fail in a row. 1000 stands for a web API that does not come
        // back within the test; see recovers below.
        QTest::addColumn<int>("failures");
        QTest::newRow("shutdown, two failures") << true << 2;
        QTest::newRow("logout, two failures") << false << 2;
        QTest::newRow("shutdown, web API down") << true << 1000;
        QTest::newRow("logout, web API down") << false << 1000;
    }

    void endWaitsForTheSessionLogsToClose()
    {
        QFETCH(bool, shutDown);
        QFETCH(int, failures);
        const bool recovers = failures < 1000;
        start(true);
        QVERIFY(h->admit(h->ADA));
        // Both logs must exist before answers begin to fail, so that the failures hit the closing
        // and not the creation. Their number is also the "2" in the expected warning.
        QVERIFY(h->waitFor([this] { return h->web.sessionLogs().size() == 2; }));
        const QString event = shutDown ? ConnectionEvent::SHUT_DOWN : ConnectionEvent::LOGGED_OUT;
        bool closedAtTheEnd = false;
        // Takes the state of the logs at the moment the event is raised. A look at them after the
        // clock has moved on could not tell whether they were closed before the event or after it.
        h->onEvent = [&](const QString& raised) {
            if (raised != event)
                return;
            const auto logs = h->web.sessionLogs();
            closedAtTheEnd = std::all_of(logs.begin(), logs.end(), [](const QJsonObject& log) {
                return log[u"Closed"_qs].toBool();
            });
        };
        h->web.failNextAnswers(failures, 502);
        if (!recovers) {
            // ignoreMessage() with a plain string wants the exact text, and the test fails if the
            // message never comes. It is registered for the rows that run into the bound; the
            // others have to end without this warning.
            const QByteArray line = (shutDown ? "Shutting down" : "Logging out") +
                                    QByteArray(" before the web API confirmed the closing of 2 "
                                               "session log(s)");
            QTest::ignoreMessage(QtWarningMsg, line.constData());
        }
        if (shutDown)
            h->connection->shutDown();
        else
            h->connection->logout();
        h->advance(1000);
        QVERIFY(!h->events.contains(event));
        // The two steps add up to one millisecond less than the bound. By then the rows with two
        // failures have ended, and those with the web API down are still waiting.
        h->advance(ReceiverConnection::SHUT_DOWN_BOUND_MS - 1000 - 1);
        QCOMPARE(h->events.contains(event), recovers);
        // This millisecond reaches the bound exactly. The event has now come once in every row,
        // with the logs closed in those where the web API recovered.
        h->advance(1);
        QCOMPARE(h->events.count(event), 1);
        QCOMPARE(closedAtTheEnd, recovers);
    }

    void theShellMayDropTheConnectionWhenLoggedOut()
    {
        start(true);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        // The harness gives up its pointer in the handler below, so a QPointer, which turns null
        // when the object is destroyed, is what shows the deletion.
        QPointer<ReceiverConnection> retired = h->connection.get();
        // Runs while the connection is still raising its event. Ownership therefore goes to
        // retireLater() instead of the object being deleted on the spot, which would destroy it
        // beneath its own call.
        h->onEvent = [this](const QString& event) {
            if (event == ConnectionEvent::LOGGED_OUT || event == ConnectionEvent::SHUT_DOWN) {
                h->connection->dispose();
                retireLater(std::move(h->connection));
            }
        };
        h->events.clear();
        h->connection->shutDown();
        h->advance(1000);
        QVERIFY(!h->connection);
        // Destruction comes later through the event loop, and QTRY_VERIFY keeps that loop running
        // until the pointer is null.
        QTRY_VERIFY(!retired);
        // No loggedOut follows shutDown here, unlike in the first row of shutDown_data(): the
        // connection was disposed of during shutDown and raises nothing more.
        QCOMPARE(h->events,
                 (QStringList{u"disconnected 57"_qs, u"disconnected 58"_qs, u"shutDown"_qs}));
    }

    void anotherReceiverLogsOutAtOnce()
    {
        start(false);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->waitFor([this] { return h->connection->session() != nullptr; }));
        h->events.clear();
        h->server.clearWrites();
        h->connection->logout();
        // Compared with no time passed, so the event is raised inside logout(). There is no
        // removal or log for this receiver to wait for.
        QCOMPARE(h->events, QStringList{u"loggedOut"_qs});
        h->server.settle();
        // Checked after settle(), so that a REMOVE still on its way would be seen. The user stays
        // connected, as removing is the primary receiver's task.
        QVERIFY(h->controlWrites().filter(CP::COMMAND_REMOVE).isEmpty());
        QCOMPARE(h->connection->vConnectedUsers().size(), 1);
        QCOMPARE(h->remote(CP::PROPERTY_STATUS).toString(), CP::STATUS_RECEIVER_IDLE);
        // Its session log stays open.
        QVERIFY(h->connection->session());
        QVERIFY(!offlinePosted());
    }

    void shutDown_data()
    {
        QTest::addColumn<bool>("primary");
        QTest::addColumn<bool>("withUsers");
        // The complete list of events in order. A primary receiver that removed users raises
        // shutDown and then loggedOut; with nobody to remove, or on another receiver, shutDown
        // stands alone.
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("primary with users")
            << true << true
            << QStringList{u"disconnected 57"_qs, u"disconnected 58"_qs, u"shutDown"_qs,
                           u"loggedOut"_qs};
        QTest::newRow("primary without users") << true << false << QStringList{u"shutDown"_qs};
        QTest::newRow("another receiver") << false << true << QStringList{u"shutDown"_qs};
    }

    void shutDown()
    {
        QFETCH(bool, primary);
        QFETCH(bool, withUsers);
        QFETCH(QStringList, expected);
        start(primary);
        if (withUsers) {
            QVERIFY(h->admit(h->ADA));
            QVERIFY(h->admit(h->BEN));
        }
        h->events.clear();
        h->connection->shutDown();
        h->advance(100);
        QCOMPARE(h->events, expected);
    }

    // A notification of another property may show our own REMOVE before the server has it:
    // the application ends only once the server has confirmed the last writes.
    void shutDownWaitsForTheLastWritesToBeConfirmed()
    {
        start(true);
        QVERIFY(h->admit(h->ADA));
        h->server.setLatencyMs(5);
        bool confirmed = false;
        // Looks at the joined shared objects at the moment of the event. One unconfirmed write
        // among them is enough to make confirmed false, and it also stays false if the event never
        // comes.
        h->onEvent = [this, &confirmed](const QString& event) {
            if (event != ConnectionEvent::SHUT_DOWN)
                return;
            confirmed = true;
            for (FakeSharedObject* object : h->server.sharedObjects()) {
                if (object->isParty() && object->hasUnconfirmedWrites())
                    confirmed = false;
            }
        };
        h->events.clear();
        // Another party's change is sent 2 ms before the shutdown. With 5 ms of latency it arrives
        // 3 ms into it, before the server can have answered the receiver's REMOVE, which is the
        // early notification the test needs.
        h->server.setProperty(CP::channelControlName(h->CLIENT), CP::keepAlivePropertyName(h->ADA),
                              u"1"_qs);
        h->clock.advance(2);
        h->connection->shutDown();
        h->advance(1000);
        QVERIFY(h->events.contains(ConnectionEvent::SHUT_DOWN));
        QVERIFY(confirmed);
        // The sequence is complete down to its last write: the channel is left at OPEN, not at the
        // REMOVE.
        QCOMPARE(h->control(CP::PROPERTY_CHANNEL_CONTROL).toString(), CP::COMMAND_OPEN);
    }

    // A frozen media server removes nobody, yet the application ends and the operator gets
    // out; who stays connected is told.
    void endIsBounded_data()
    {
        QTest::addColumn<bool>("shutDown");
        QTest::newRow("shutdown") << true;
        QTest::newRow("logout") << false;
    }

    void endIsBounded()
    {
        QFETCH(bool, shutDown);
        start(true);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        // An hour of latency: no answer can arrive within the time this test lets pass, so the
        // bound is all that can end the wait.
        h->server.setLatencyMs(3600000);
        h->server.settle();
        h->events.clear();
        const QString event = shutDown ? ConnectionEvent::SHUT_DOWN : ConnectionEvent::LOGGED_OUT;
        // Both users are named because not even the first removal was confirmed. The text must
        // match exactly and has to be registered before the call that logs it.
        const QByteArray line = (shutDown ? "Shutting down" : "Logging out") +
                                QByteArray(" without removing: Ada Field (57), Ben Field (58)");
        QTest::ignoreMessage(QtWarningMsg, line.constData());
        if (shutDown)
            h->connection->shutDown();
        else
            h->connection->logout();
        // Nothing may happen up to the last millisecond before the bound; the next one brings the
        // event.
        h->advance(ReceiverConnection::SHUT_DOWN_BOUND_MS - 1);
        QVERIFY(!h->events.contains(event));
        h->advance(1);
        QCOMPARE(h->events.count(event), 1);
        // A further minute shows that neither a timer left running nor a late step raises the
        // event again.
        h->clock.advance(60000);
        QCOMPARE(h->events.count(event), 1);
    }

    // Without the media server nobody can be removed: the end comes at once, not at the bound.
    void endsOnceTheMediaServerIsGone_data()
    {
        QTest::addColumn<bool>("shutDown");
        QTest::addColumn<bool>("goneBefore");
        QTest::newRow("shutdown, gone before") << true << true;
        QTest::newRow("shutdown, gone on the way") << true << false;
        QTest::newRow("logout, gone before") << false << true;
        QTest::newRow("logout, gone on the way") << false << false;
    }

    void endsOnceTheMediaServerIsGone()
    {
        QFETCH(bool, shutDown);
        QFETCH(bool, goneBefore);
        start(true);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        h->server.setLatencyMs(50);
        // New connections are refused before the present ones are closed, so that an attempt to
        // reconnect cannot bring the server back.
        const auto goAway = [this] {
            h->server.setAcceptingConnections(false);
            h->server.closeConnections();
        };
        if (goneBefore) {
            goAway();
            // One latency period, after which the connection knows that the server is gone before
            // it is asked to end.
            h->clock.advance(50);
        }
        h->events.clear();
        const QString event = shutDown ? ConnectionEvent::SHUT_DOWN : ConnectionEvent::LOGGED_OUT;
        // The same warning as at the bound, with the reason added. Both users are listed in all
        // rows, also where the first REMOVE had already been sent, since it was never confirmed.
        const QString line = (shutDown ? u"Shutting down"_qs : u"Logging out"_qs) +
                             u" without removing: Ada Field (57), Ben Field (58)"_qs +
                             u" (the media server connection is gone)"_qs;
        QTest::ignoreMessage(QtWarningMsg, qPrintable(line));
        if (shutDown)
            h->connection->shutDown();
        else
            h->connection->logout();
        if (!goneBefore) {
            // The first removal is on its way.
            h->clock.advance(10);
            goAway();
        }
        // Far less than the bound, so an end that waited for the bound would fail the count below.
        h->advance(100);
        QCOMPARE(h->events.count(event), 1);
        h->clock.advance(60000);
        QCOMPARE(h->events.count(event), 1);
    }

    // A media server that comes back while the end waits for the web API gets no new log.
    void aSessionBackDuringTheEndMakesNoLog()
    {
        start(true);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->waitFor([this] { return h->web.sessionLogs().size() == 2; }));
        // New connections are still accepted here, so the receiver can get its session back by
        // itself.
        h->server.closeConnections();
        h->server.settle();
        // With the answers held, the closing of the logs stays unconfirmed, which keeps the logout
        // waiting across the reconnection.
        h->web.holdAnswers(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Logging out without removing"_qs));
        h->connection->logout();
        h->advance(ReceiverConnection::RECONNECT_INTERVAL_MS + 100);
        // Proves that the media server did come back. Without it the check for no new log would
        // also pass if nothing had reconnected.
        QCOMPARE(h->server.connections().first()->connectCount(), 2);
        // Still the two creations from before the logout.
        QCOMPARE(h->web.callsOf(u"create"_qs).size(), 2);
        h->web.holdAnswers(false);
        h->web.releaseHeldAnswers();
        h->advance(100);
        QCOMPARE(h->events.count(ConnectionEvent::LOGGED_OUT), 1);
    }

    void disposeReleasesEverything()
    {
        start(true);
        // Gives dispose() one more timed function to stop; the long jump of the clock further down
        // would show it if it went on.
        Preferences::setIdleResetEnabled(true);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->recordingsConnection());
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"AUTH 58"_qs); // a lookup under way
        h->connection->dispose();
        h->server.settle();
        for (FakeNetConnection* c : h->server.connections())
            QVERIFY(!c->isConnected());
        // Each of the client's three shared objects must have been left, not just the connections
        // closed.
        for (const QString& name :
             {CP::activeChannelName(h->CLIENT), CP::channelControlName(h->CLIENT),
              CP::remoteControlName(h->CLIENT)})
            QCOMPARE(h->server.joinedCount(name), 0);
        QVERIFY(!h->probe->isRunning());
        QVERIFY(!h->connection->hasEventListener(ConnectionEvent::NEW_CONNECTION));
        // Slots stay as they are; nothing reaches the connection any more.
        QCOMPARE(h->connection->vChannelSlots().size(), 1);
        h->server.clearWrites();
        // The condition is never true, so this waits the whole 300 and gives the answer to the
        // pending lookup time to arrive. Ben must not be admitted by it, as the last check shows.
        h->waitFor([] { return false; }, 300);
        // Two days of fake time, during which a timer that survived dispose() would come due and
        // write something.
        h->clock.advance(48 * qint64(3600000));
        QVERIFY(h->server.writes().isEmpty());
        QCOMPARE(h->connection->vConnectedUsers().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestReceiverConnectionLogout)
#include "tst_receiverconnection_logout.moc"
