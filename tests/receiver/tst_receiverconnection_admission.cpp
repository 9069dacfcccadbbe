// Joining the channels, the commands on "strChannelControl", user lookups and admission.
#include "ReceiverConnectionHarness.h"

class TestReceiverConnectionAdmission : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReceiverConnectionHarness> h;

    // Waits until the web API has delivered count find answers since the call.
    std::function<bool()> findAnswers(int count)
    {
        // The counter lives on the heap because the listener and the returned predicate both
        // outlast this call; a local captured by reference would dangle. Counting starts here, so
        // call this before the step that causes the lookup, or its answer may be missed.
        auto seen = std::make_shared<int>(0);
        h->web.events().addEventListener(APIClientEvent::FIND_COMPLETED,
                                         [seen](const Event&) { ++*seen; });
        return [seen, count] { return *seen >= count; };
    }

    // Lookups of users the web API was asked for since its calls were last cleared.
    qsizetype lookupsReceived() const
    {
        // A lookup goes out as findWhere for a short id and as findOne for a longer one (see
        // lookupByIdLength), so the sum counts it whichever way it was asked.
        return h->web.callsOf(u"findOne"_qs, u"user"_qs).size() +
               h->web.callsOf(u"findWhere"_qs, u"user"_qs).size();
    }

private slots:
    // Qt Test runs this before each test function and each data row, and skips the function if a
    // check in here fails. The connection has to be created before connectReceiver() can join the
    // channels.
    void init()
    {
        h = std::make_unique<ReceiverConnectionHarness>();
        QVERIFY(h->startServices());
        h->create();
        h->connectReceiver();
    }
    void cleanup() { h.reset(); }

    void joinsTheThreeChannelsOnSuccess()
    {
        // value(0) gives a null pointer when no connection was made, so the next check reports the
        // failure instead of an index going out of range.
        FakeNetConnection* control = h->server.connections().value(0);
        QVERIFY(control);
        QCOMPARE(control->uri(), QStringLiteral("rtmp://media.test/Pendrake"));
        QCOMPARE(control->objectEncoding(), INetConnection::ObjectEncoding::Amf3);
        QVERIFY(control->tunnelFallbackAllowed());
        QVERIFY(control->hasCallHandler());
        for (const QString& name :
             {CP::activeChannelName(h->CLIENT), CP::channelControlName(h->CLIENT),
              CP::remoteControlName(h->CLIENT)})
            QCOMPARE(h->server.joinedCount(name), 1);
        QCOMPARE(h->connection->status(), CP::STATUS_WAITING);
        // The empty channel is answered with OPEN; an old message is cleared.
        QCOMPARE(h->control(CP::PROPERTY_CHANNEL_CONTROL).toString(), CP::COMMAND_OPEN);
        // A deletion shows up as a write with an invalid QVariant. The list of writes is searched
        // because reading the property back could not tell a cleared message from one that was
        // never set.
        const auto writes = h->server.writes();
        QVERIFY(std::any_of(writes.begin(), writes.end(), [](const FakeMediaServer::Write& w) {
            return w.key == CP::PROPERTY_MESSAGE_FROM_RECEIVER && !w.value.isValid();
        }));
        QVERIFY(h->probe);
        QCOMPARE(h->probe->host(), QStringLiteral("media.test"));
        // The URI names no port, so the probe must fall back to 1935, the standard RTMP port.
        QCOMPARE(h->probe->port(), quint16(1935));
        QCOMPARE(h->probe->intervalMs(), qint64(30000));
        // The session appears after the web API has answered the creation of the log, so it has to
        // be waited for; the log's first event must then be "Online".
        QVERIFY(h->waitFor([this] { return h->connection->session() != nullptr; }));
        const auto logs = h->web.sessionLogs();
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs[0]
                     .value(QStringLiteral("Events"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("Status")),
                 QJsonValue(QStringLiteral("Online")));

        // Once only: a second connect makes no second connection.
        h->connection->connect(h->user, h->client);
        // Lets the server finish its work, so that a second connection would be in the list by
        // now. The connect count rules out a reconnect on the first connection object as well.
        h->server.settle();
        QCOMPARE(h->server.connections().size(), 1);
        QCOMPARE(control->connectCount(), 1);
    }

    void admissionRaisesCueBeforeNewConnection()
    {
        // With false the user's ALLOWED stays unacknowledged; without it admit() also completes
        // the acknowledgement, as the re-send tests below show.
        QVERIFY(h->admit(h->ADA, false));
        QCOMPARE(h->events,
                 (QStringList{u"activatedOutgoingStream 57"_qs, u"newConnection 57"_qs}));
        // Makes sure indexOf() below finds a starting point; the statuses before ACCEPTING belong
        // to the joining and are cut off.
        QVERIFY(h->statuses.contains(CP::STATUS_ACCEPTING));
        // Allowed, then streaming once the stream of the user on air was opened.
        QCOMPARE(h->statuses.mid(h->statuses.indexOf(CP::STATUS_ACCEPTING)),
                 (QStringList{CP::STATUS_ACCEPTING, CP::STATUS_ALLOWING, CP::STATUS_STREAMING}));
        // ALLOWED, then OPEN once the receiver has seen its own ALLOWED.
        const QStringList commands = h->controlWrites();
        const qsizetype allowed = commands.indexOf(u"ALLOWED 57"_qs);
        QVERIFY(allowed >= 0);
        // For the writes "ALLOWED 57", "OPEN" this picks "OPEN". Had nothing followed, value(0)
        // would give an empty string and the comparison would fail without reading past the end.
        QCOMPARE(commands.mid(allowed + 1).value(0), CP::COMMAND_OPEN);
        QCOMPARE(h->control(CP::PROPERTY_CONNECTED_USERS).toString(), h->ADA);
        QVERIFY(h->control(CP::PROPERTY_KEEP_ALIVE_RECEIVER).isValid());
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_OUTGOING).toString(), h->cue(h->ADA));
        // The first user is on air at once.
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_INCOMING).toString(), h->ADA);
        const auto slotList = h->connection->vChannelSlots();
        QCOMPARE(slotList.size(), 1);
        QCOMPARE(slotList[0]->numSlotID(), 1);
        QVERIFY(slotList[0]->blnActive());
        QVERIFY(h->player(h->live(h->ADA)));

        // The second admission is measured on its own, since a new user must not displace the one
        // on air: Ben gets slot 2, which is inactive for incoming but already active for
        // transmission.
        h->events.clear();
        QVERIFY(h->admit(h->BEN));
        QCOMPARE(h->events,
                 (QStringList{u"activatedOutgoingStream 58"_qs, u"newConnection 58"_qs}));
        QCOMPARE(h->connection->status(), CP::STATUS_STREAMING);
        QCOMPARE(h->control(CP::PROPERTY_CONNECTED_USERS).toString(), u"57,58"_qs);
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_INCOMING).toString(), h->ADA);
        const auto both = h->connection->vChannelSlots();
        QCOMPARE(both.size(), 2);
        QCOMPARE(both[1]->numSlotID(), 2);
        QVERIFY(!both[1]->blnActive());
        QVERIFY(both[1]->blnTxActive());
        // Both cues stand in one property, joined by a comma in the order of admission, just as
        // the user list reads "57,58".
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_OUTGOING).toString(),
                 h->cue(h->ADA) + u',' + h->cue(h->BEN));
    }

    void allowedIsResentUntilAcknowledged()
    {
        QVERIFY(h->admit(h->ADA, false));
        QVERIFY(h->admit(h->BEN, false));
        h->server.clearWrites();
        // The re-send is due at 2000 ms: nothing may go out at 1999, and the single millisecond
        // after it must bring both commands.
        h->clock.advance(1999);
        QVERIFY(!h->controlWrites().contains(u"ALLOWED 57"_qs));
        h->clock.advance(1);
        // Both, one after the other: the property then holds the second.
        QStringList allowed = h->controlWrites().filter(CP::COMMAND_ALLOWED);
        QCOMPARE(allowed, (QStringList{u"ALLOWED 57"_qs, u"ALLOWED 58"_qs}));

        // An ACK restarts the period for the rest.
        h->clock.advance(500);
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"ACK 57"_qs);
        QCOMPARE(h->control(CP::PROPERTY_CHANNEL_CONTROL).toString(), CP::COMMAND_OPEN);
        h->server.clearWrites();
        // Counted from the re-send, the ACK came at 500 ms. The old period would have ended at
        // 2000, but this step reaches 2499 without a command, and the next millisecond brings
        // ALLOWED at 2500, for 58 alone.
        h->clock.advance(1999);
        QVERIFY(h->controlWrites().filter(CP::COMMAND_ALLOWED).isEmpty());
        h->clock.advance(1);
        QCOMPARE(h->controlWrites().filter(CP::COMMAND_ALLOWED), QStringList{u"ALLOWED 58"_qs});

        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"ACK 58"_qs);
        h->server.clearWrites();
        // Five whole periods pass in silence once both users have acknowledged.
        h->clock.advance(10000);
        QVERIFY(h->controlWrites().filter(CP::COMMAND_ALLOWED).isEmpty());
    }

    // Each row is one value of the command property, with the command the receiver answers and the
    // status it then has. AUTH is the exception in having no written answer, because the receiver
    // first has to look the user up.
    void commandRules_data()
    {
        QTest::addColumn<QVariant>("command");
        QTest::addColumn<QString>("written"); // empty: the receiver writes no command
        QTest::addColumn<QString>("status");

        const QString waiting = CP::STATUS_WAITING;
        QTest::newRow("1 empty") << QVariant(u""_qs) << u"OPEN"_qs << waiting;
        QTest::newRow("1 deleted") << QVariant() << u"OPEN"_qs << waiting;
        QTest::newRow("2 AUTH") << QVariant(u"AUTH 12345"_qs) << QString() << CP::STATUS_ACCEPTING;
        // AUTH counts wherever it appears in the command, so "REAUTH 1" starts an admission. ACK
        // must be the whole first field, which is why "ACKS 57" further down is treated as
        // unknown.
        QTest::newRow("2 contains AUTH")
            << QVariant(u"REAUTH 1"_qs) << QString() << CP::STATUS_ACCEPTING;
        QTest::newRow("3 ACK of nobody") << QVariant(u"ACK 99"_qs) << u"OPEN"_qs << waiting;
        QTest::newRow("3 ACK without id") << QVariant(u"ACK"_qs) << u"OPEN"_qs << waiting;
        QTest::newRow("4 REMOVE of nobody") << QVariant(u"REMOVE 99"_qs) << u"OPEN"_qs << waiting;
        QTest::newRow("5/6 OPEN outside the sequence")
            << QVariant(u"OPEN"_qs) << u"OPEN"_qs << waiting;
        QTest::newRow("6 ALLOWED") << QVariant(u"ALLOWED 57"_qs) << u"OPEN"_qs << waiting;
        QTest::newRow("6 ACK only as first field")
            << QVariant(u"ACKS 57"_qs) << u"OPEN"_qs << waiting;
        QTest::newRow("6 unknown") << QVariant(u"FROBNICATE 1"_qs) << u"OPEN"_qs << waiting;
    }

    void commandRules()
    {
        QFETCH(QVariant, command);
        QFETCH(QString, written);
        QFETCH(QString, status);
        // Something other than OPEN first, so that a deletion is a change.
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"FIRST"_qs);
        // The receiver answers "FIRST" too, as an unknown command, so the writes are cleared after
        // it and not before.
        h->server.clearWrites();
        h->field(CP::PROPERTY_CHANNEL_CONTROL, command);
        // OPEN stands already, so only another property's change makes a notification.
        if (command == QVariant(CP::COMMAND_OPEN))
            h->field(CP::keepAlivePropertyName(u"33"_qs), u"1"_qs);
        const QStringList writes = h->controlWrites();
        // Compared as a set, "OPEN" written once or several times is the same result, while no
        // write at all gives an empty set and fails.
        if (written.isEmpty())
            QVERIFY2(writes.isEmpty(), qPrintable(writes.join(u'|')));
        else // our own OPEN comes back and is answered alike, which changes nothing
            QCOMPARE(QSet<QString>(writes.begin(), writes.end()), QSet<QString>{written});
        QCOMPARE(h->connection->status(), status);
        QVERIFY(h->connection->vConnectedUsers().isEmpty());
    }

    // The length of the id decides the kind of lookup: up to 8 characters it is taken as a legacy
    // id, from 9 on as a web API id. The two middle rows pin that edge.
    void lookupByIdLength_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("byLegacyId");
        QTest::newRow("legacy 57") << u"57"_qs << true;
        QTest::newRow("8 characters") << u"12345678"_qs << true;
        QTest::newRow("9 characters") << u"123456789"_qs << false;
        QTest::newRow("web API id") << ReceiverConnectionHarness::CLEO << false;
    }

    void lookupByIdLength()
    {
        QFETCH(QString, id);
        QFETCH(bool, byLegacyId);
        // Cleared so that first() below is the lookup made for this AUTH and not a call from
        // connecting.
        h->web.calls.clear();
        h->field(CP::PROPERTY_CHANNEL_CONTROL, CP::command(CP::COMMAND_AUTH, id));
        QVERIFY(h->waitFor([this] { return !h->web.calls.isEmpty(); }));
        const FakeWebApi::Call request = h->web.calls.first();
        QCOMPARE(request.model, u"user"_qs);
        // A legacy id is a field to search by, and the search also asks for the role "User"; a web
        // API id addresses the record directly.
        if (byLegacyId) {
            QCOMPARE(request.operation, u"findWhere"_qs);
            QCOMPARE(request.params, (QJsonObject{{u"LegacyId"_qs, id}, {u"Role"_qs, u"User"_qs}}));
        } else {
            QCOMPARE(request.operation, u"findOne"_qs);
            QCOMPARE(request.identifier, id);
        }
    }

    void answersWithoutPermissionsAdmitNobody()
    {
        // The counter must be in place before the AUTH. Without waiting for the answer, the checks
        // that nobody was admitted would pass merely because nothing had arrived yet.
        auto answered = findAnswers(1);
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"AUTH 59"_qs);
        QVERIFY(h->waitFor(answered));
        QVERIFY(h->events.isEmpty());
        QVERIFY(h->controlWrites().filter(CP::COMMAND_ALLOWED).isEmpty());
        // The record found by its web API id is taken as it is.
        QVERIFY(h->admit(h->CLEO));
        QCOMPARE(h->connection->vConnectedUsers().first()->Name(), u"Cleo Field"_qs);
        QCOMPARE(h->connection->vConnectedUsers().first()->Client(), h->client);
    }

    // One lookup per user at a time; an answer that admits nobody lets the next notification
    // ask again.
    void oneLookupPerUserAtATime()
    {
        h->web.calls.clear();
        // Holding the answers keeps the lookup under way while the two keep-alive writes cause
        // further notifications, in each of which "AUTH 59" still stands.
        h->web.holdAnswers(true);
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"AUTH 59"_qs);
        QCOMPARE(h->web.heldAnswerCount(), 1);
        h->field(CP::keepAlivePropertyName(u"33"_qs), u"1"_qs);
        h->field(CP::keepAlivePropertyName(u"33"_qs), u"2"_qs);
        QCOMPARE(lookupsReceived(), 1);

        // Registered before the release, so the held answer is counted. The hold is lifted first,
        // which leaves the next lookup free to be answered.
        auto answered = findAnswers(1);
        h->web.holdAnswers(false);
        h->web.releaseHeldAnswers();
        QVERIFY(h->waitFor(answered));
        h->field(CP::keepAlivePropertyName(u"33"_qs), u"3"_qs);
        QCOMPARE(lookupsReceived(), 2);
        QVERIFY(h->events.isEmpty());
    }

    // A failed lookup is asked again at the re-send tick while the AUTH stands, not after it.
    void failedLookupIsRetriedAtTheResendTick()
    {
        auto failed = std::make_shared<int>(0);
        h->web.events().addEventListener(APIClientEvent::FAILED,
                                         [failed](const Event&) { ++*failed; });
        // Fails a single answer, so it is armed before the AUTH; the repeated lookup then succeeds
        // and admits the user.
        h->web.failNextAnswer(502);
        h->web.calls.clear();
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"AUTH 57"_qs);
        QVERIFY(h->waitFor([failed] { return *failed == 1; }));
        QCOMPARE(lookupsReceived(), 1);
        // The failure has been delivered by now, so the clock measures the wait for the retry:
        // none at 1999 ms, one at 2000.
        h->clock.advance(1999);
        QCOMPARE(lookupsReceived(), 1);
        h->clock.advance(1);
        QVERIFY(h->waitFor([this] { return h->events.contains(u"newConnection 57"_qs); }));
        QCOMPARE(lookupsReceived(), 2);

        // The AUTH gone, a failure is not asked again.
        h->web.failNextAnswer(502);
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"AUTH 58"_qs);
        QVERIFY(h->waitFor([failed] { return *failed == 2; }));
        h->field(CP::PROPERTY_CHANNEL_CONTROL, CP::COMMAND_OPEN);
        h->clock.advance(2000);
        // The calls were not cleared in between: two lookups for 57, the failed and the repeated
        // one, plus one for 58 make three. A retry for 58 would make four.
        QCOMPARE(lookupsReceived(), 3);
    }

    // A lookup that hangs holds the channel only a moment: then OPEN lets the next reporter
    // ask, whose lookup runs meanwhile; each answer admits its user whenever it comes.
    void aHangingLookupLetsTheNextReporterAsk()
    {
        h->web.calls.clear();
        h->web.holdAnswers(true);
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"AUTH 57"_qs);
        h->server.clearWrites();
        h->clock.advance(ReceiverConnection::LOOKUP_HOLDS_CHANNEL_MS - 1);
        QCOMPARE(h->control(CP::PROPERTY_CHANNEL_CONTROL).toString(), u"AUTH 57"_qs);
        h->clock.advance(1);
        QCOMPARE(h->control(CP::PROPERTY_CHANNEL_CONTROL).toString(), CP::COMMAND_OPEN);

        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"AUTH 58"_qs);
        QCOMPARE(lookupsReceived(), 2);
        QVERIFY(h->web.releaseHeldAnswer(1));
        QVERIFY(h->waitFor([this] { return h->events.contains(u"newConnection 58"_qs); }));
        QVERIFY(!h->events.contains(u"newConnection 57"_qs));
        QVERIFY(h->web.releaseHeldAnswer(0));
        QVERIFY(h->waitFor([this] { return h->events.contains(u"newConnection 57"_qs); }));
        QCOMPARE(h->connection->vConnectedUsers().size(), 2);
        QVERIFY(h->controlWrites().contains(u"ALLOWED 57"_qs));
    }

    // A reporter who may not stream is answered with nothing, but its AUTH holds the channel
    // only a moment: the others waiting for OPEN get their turn.
    void aRefusedReporterHoldsTheChannelOnlyAMoment()
    {
        auto answered = findAnswers(1);
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"AUTH 59"_qs);
        QVERIFY(h->waitFor(answered));
        // Every notification asks again; the channel is freed from the first refusal on.
        answered = findAnswers(1);
        h->field(CP::keepAlivePropertyName(u"33"_qs), u"1"_qs);
        QVERIFY(h->waitFor(answered));
        h->server.clearWrites();
        h->clock.advance(ReceiverConnection::LOOKUP_HOLDS_CHANNEL_MS - 1);
        QCOMPARE(h->control(CP::PROPERTY_CHANNEL_CONTROL).toString(), u"AUTH 59"_qs);
        h->clock.advance(1);
        QCOMPARE(h->controlWrites(CP::PROPERTY_CHANNEL_CONTROL, true),
                 QStringList{CP::COMMAND_OPEN});
        QVERIFY(h->events.isEmpty());

        // Once another reporter asks, the refused one's hold writes nothing over the request.
        answered = findAnswers(1);
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"AUTH 59"_qs);
        QVERIFY(h->waitFor(answered));
        h->clock.advance(ReceiverConnection::LOOKUP_HOLDS_CHANNEL_MS / 2);
        h->web.holdAnswers(true);
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"AUTH 58"_qs);
        h->clock.advance(ReceiverConnection::LOOKUP_HOLDS_CHANNEL_MS / 2);
        QCOMPARE(h->control(CP::PROPERTY_CHANNEL_CONTROL).toString(), u"AUTH 58"_qs);
    }

    // At most a few lookups under way: a further AUTH keeps the channel until one ends.
    void lookupsUnderWayAreBounded()
    {
        h->web.calls.clear();
        h->web.holdAnswers(true);
        for (int i = 1; i <= ReceiverConnection::LOOKUPS_AT_ONCE; ++i)
            h->field(CP::PROPERTY_CHANNEL_CONTROL, u"AUTH 10%1"_qs.arg(i));
        QCOMPARE(lookupsReceived(), ReceiverConnection::LOOKUPS_AT_ONCE);
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"AUTH 200"_qs);
        h->clock.advance(ReceiverConnection::RESEND_ALLOWED_INTERVAL_MS);
        QCOMPARE(lookupsReceived(), ReceiverConnection::LOOKUPS_AT_ONCE);
        QCOMPARE(h->control(CP::PROPERTY_CHANNEL_CONTROL).toString(), u"AUTH 200"_qs);

        auto answered = findAnswers(1);
        QVERIFY(h->web.releaseHeldAnswer(0));
        QVERIFY(h->waitFor(answered));
        h->clock.advance(ReceiverConnection::RESEND_ALLOWED_INTERVAL_MS);
        QCOMPARE(lookupsReceived(), ReceiverConnection::LOOKUPS_AT_ONCE + 1);
        QCOMPARE(h->web.calls.constLast().params.value(u"LegacyId"_qs).toString(), u"200"_qs);
    }

    // A field client that missed our ALLOWED asks again while listed: it hears ALLOWED for the
    // slot it has, without a second lookup, and the usual ACK and OPEN follow.
    void authAgainWhileConnectedIsAllowedAgain()
    {
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        h->events.clear();
        h->server.clearWrites();
        h->web.calls.clear();
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"AUTH 57"_qs);
        // Compared with a list of one, so a second ALLOWED or one for Ben would fail as well.
        QCOMPARE(h->controlWrites().filter(CP::COMMAND_ALLOWED), QStringList{u"ALLOWED 57"_qs});
        QCOMPARE(h->control(CP::PROPERTY_CHANNEL_CONTROL).toString(), CP::COMMAND_OPEN);
        QCOMPARE(lookupsReceived(), 0);
        QVERIFY(h->events.isEmpty());
        QCOMPARE(h->connection->vChannelSlots().size(), 2);
        QCOMPARE(h->connection->vChannelSlots().first()->usrUser()->Id(), h->ADA);
        QCOMPARE(h->connection->status(), CP::STATUS_STREAMING);

        h->server.clearWrites();
        // The repeated ALLOWED puts user 57 back among those awaiting an ACK, so it is sent again
        // after 2000 ms until the ACK below ends it.
        h->clock.advance(2000);
        QCOMPARE(h->controlWrites().filter(CP::COMMAND_ALLOWED), QStringList{u"ALLOWED 57"_qs});
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"ACK 57"_qs);
        QCOMPARE(h->control(CP::PROPERTY_CHANNEL_CONTROL).toString(), CP::COMMAND_OPEN);
        h->server.clearWrites();
        h->clock.advance(10000);
        QVERIFY(h->controlWrites().filter(CP::COMMAND_ALLOWED).isEmpty());
        QCOMPARE(lookupsReceived(), 0);

        // Another reporter is admitted as usual afterwards.
        QVERIFY(h->admit(h->CLEO));
    }

    // A reporter on air whose client asks again: the status still says they stream.
    void authAgainKeepsTheStatus()
    {
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->waitFor([this] { return h->player(h->live(h->ADA)) != nullptr; }));
        QCOMPARE(h->connection->status(), CP::STATUS_STREAMING);
        h->statuses.clear();
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"AUTH 57"_qs);
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"ACK 57"_qs);
        h->clock.advance(2000);
        QCOMPARE(h->connection->status(), CP::STATUS_STREAMING);
        QCOMPARE(h->statuses.filter(CP::STATUS_STREAMING).size(), h->statuses.size());
    }

    // Removal leaves the state "allowed" as ACK does.
    void removedBeforeItsAckIsNoLongerAllowed()
    {
        // Left without an ACK on purpose: the REMOVE alone has to stop the re-sending, checked
        // over five periods.
        QVERIFY(h->admit(h->ADA, false));
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"REMOVE 57"_qs);
        h->server.clearWrites();
        h->clock.advance(10000);
        QVERIFY(h->controlWrites().filter(CP::COMMAND_ALLOWED).isEmpty());
    }

    void takesOverAUserFoundOnAir()
    {
        h->server.clearWrites();
        // Another party has put Ben on air without an AUTH. The receiver learns his id from this
        // property alone, so he still has to be looked up before he gets a slot and a player.
        h->fieldActive(CP::PROPERTY_ACTIVE_INCOMING, h->BEN);
        QVERIFY(h->waitFor([this] { return h->events.contains(u"newConnection 58"_qs); }));
        QCOMPARE(h->events, QStringList{u"newConnection 58"_qs});
        QCOMPARE(h->connection->status(), CP::STATUS_STREAMING);
        const auto slotList = h->connection->vChannelSlots();
        QCOMPARE(slotList.size(), 1);
        QVERIFY(slotList[0]->blnActive());
        QVERIFY(h->player(h->live(h->BEN)));
        // No admission of its own: no ALLOWED, no user list, no cue, no keep-alive.
        QVERIFY(h->controlWrites().filter(CP::COMMAND_ALLOWED).isEmpty());
        QVERIFY(h->controlWrites(CP::PROPERTY_CONNECTED_USERS).isEmpty());
        QVERIFY(h->controlWrites(CP::PROPERTY_KEEP_ALIVE_RECEIVER).isEmpty());
        QVERIFY(!h->active(CP::PROPERTY_ACTIVE_OUTGOING).isValid());
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop without needing a
// display. The class with Q_OBJECT is defined in this .cpp, so the moc file has to be included
// after it.
QTEST_GUILESS_MAIN(TestReceiverConnectionAdmission)
#include "tst_receiverconnection_admission.moc"
