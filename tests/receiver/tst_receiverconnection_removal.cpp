// Removal of field users and what goes with them; the cue list entries of users.
#include "ReceiverConnectionHarness.h"

// Checks what a receiver connection does when a field user leaves: slots, connected-user list, cue
// entries, live player, recordings connection and session log. The tests build a connected
// receiver with start(), bring users in through the harness, then trigger the change by writing to
// a shared channel object or by calling the connection directly. The results are read back from
// the fake server's shared objects, its published streams and the recorded events. Lists are
// compared whole, so an extra entry or a wrong order fails too. In the test data ADA has the id 57
// and BEN has 58.
class TestReceiverConnectionRemoval : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReceiverConnectionHarness> h;

    void start(bool primary = true)
    {
        h = std::make_unique<ReceiverConnectionHarness>();
        QVERIFY(h->startServices());
        h->create(primary);
        h->connectReceiver();
    }

    // Renders each slot in list order as "number:user id", for example "1:58", so that one
    // comparison covers the count, the order and the numbering of the slots.
    QStringList slotUsers() const
    {
        QStringList ids;
        for (const auto& slot : h->connection->vChannelSlots())
            ids.append(QString::number(slot->numSlotID()) + u':' + slot->usrUser()->Id());
        return ids;
    }

private slots:
    // Qt Test calls this after each test function and each data row, so no row inherits users or
    // shared objects from the one before.
    void cleanup() { h.reset(); }

    void removingTheUserOnAir_data()
    {
        QTest::addColumn<bool>("autoActivateNextSlot");
        QTest::newRow("next slot goes on air") << true;
        QTest::newRow("nobody on air") << false;
    }

    void removingTheUserOnAir()
    {
        QFETCH(bool, autoActivateNextSlot);
        start();
        // Set when the receiver is already connected: the test relies on the preference being read
        // after that, not once at creation.
        Preferences::setAutoActivateNextSlot(autoActivateNextSlot);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        QVERIFY(h->admit(h->CLEO));
        // Taken before the removal, because afterwards the first slot in the list is Ben's and
        // Ada's session log id could no longer be reached through it.
        const auto adaSlot = h->connection->vChannelSlots().first();
        // The session may arrive later than the admission; reading its id without this wait could
        // dereference a null session.
        QVERIFY(h->waitFor([&] { return adaSlot->objSession() != nullptr; }));
        const QString adaLog = adaSlot->objSession()->Id();
        QVERIFY(h->player(h->live(h->ADA)));
        h->events.clear();
        h->server.clearWrites();

        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"REMOVE 57"_qs);

        // The disconnection is the one event expected. The cue entry that goes with the user is
        // not reported as a separate deactivation.
        QCOMPARE(h->events, QStringList{u"disconnected 57"_qs});
        QCOMPARE(h->controlWrites(CP::PROPERTY_RECEIVER_ACTIVITY_LEVEL), QStringList{u"0"_qs});
        QCOMPARE(h->remote(CP::PROPERTY_PLAYBACK_CONTROL).toString(), CP::PLAYBACK_COMPLETE);
        QVERIFY(!h->player(h->live(h->ADA)));
        QCOMPARE(h->control(CP::PROPERTY_CONNECTED_USERS).toString(), h->BEN + u',' + h->CLEO);
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_OUTGOING).toString(),
                 h->cue(h->BEN) + u',' + h->cue(h->CLEO));
        QVERIFY(!h->server.publishedByClients().contains(h->cue(h->ADA)));
        // The slots behind the removed one move up: Ben goes from 2 to 1 and Cleo from 3 to 2.
        QCOMPARE(slotUsers(), (QStringList{u"1:58"_qs, u"2:"_qs + h->CLEO}));
        // The command does not stay in the property; it is back at the open value once the removal
        // is done.
        QCOMPARE(h->control(CP::PROPERTY_CHANNEL_CONTROL).toString(), CP::COMMAND_OPEN);
        if (autoActivateNextSlot) {
            // The slot that has moved to the front is the one chosen, so Ben goes on air and not
            // Cleo.
            QCOMPARE(h->active(CP::PROPERTY_ACTIVE_INCOMING).toString(), h->BEN);
            QVERIFY(h->connection->vChannelSlots().first()->blnActive());
            QVERIFY(h->player(h->live(h->BEN)));
            QCOMPARE(h->connection->status(), CP::STATUS_STREAMING);
        } else {
            QVERIFY(!h->active(CP::PROPERTY_ACTIVE_INCOMING).isValid());
            // The status depends on somebody being on air, not on somebody being connected: Ben
            // and Cleo are both still there.
            QCOMPARE(h->connection->status(), CP::STATUS_WAITING);
            QVERIFY(h->playersOf(h->live(h->BEN)).isEmpty());
        }
        // The removed slot closes its session log.
        QVERIFY(h->waitFor([&] {
            // Matched by Ada's log id, so that an update of another session log cannot satisfy the
            // wait.
            for (const FakeWebApi::Call& r : h->web.callsOf(u"update"_qs, u"sessionlog"_qs)) {
                if (r.identifier == adaLog && r.params[u"Closed"_qs] == u"true"_qs)
                    return true;
            }
            return false;
        }));
    }

    void removingAUserOffAirRenumbersTheSlots()
    {
        start();
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        QVERIFY(h->admit(h->CLEO));
        h->server.clearWrites();
        // Users stand in order of admission, so index 1 is Ben. This takes the direct call instead
        // of a REMOVE written by the field side.
        h->connection->disconnectUser(h->connection->vConnectedUsers().at(1));
        h->server.settle();
        QCOMPARE(slotUsers(), (QStringList{u"1:57"_qs, u"2:"_qs + h->CLEO}));
        QVERIFY(h->player(h->live(h->ADA)));
        // An invalid value means the property was never written: completing a playback belongs to
        // the removal of the user on air, and Ada still is.
        QVERIFY(!h->remote(CP::PROPERTY_PLAYBACK_CONTROL).isValid());
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_INCOMING).toString(), h->ADA);
    }

    void theLastUserTakesTheRecordingsConnectionAlong()
    {
        start();
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->recordingsConnection());
        QVERIFY(h->recordingsConnection()->isConnected());
        QVERIFY(h->recordedFileStream());
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"REMOVE 57"_qs);
        QVERIFY(!h->recordingsConnection());
        QVERIFY(!h->recordedFileStream());
        // Closed on purpose: no reconnection follows.
        h->clock.advance(30000);
        // Thirty seconds would cover three of the 10 s retry intervals of a recordings connection
        // that had merely dropped.
        QVERIFY(!h->recordingsConnection());
        QVERIFY(h->connection->vChannelSlots().isEmpty());
    }

    // The id 12 is the beginning of 123, so matching entries by partial text would confuse the
    // two. Both orders run, since such a search could come out right by luck when the shorter id
    // stands first.
    void cueEntriesOfIdsThatBeginAlike_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::newRow("12 first") << QStringList{u"12"_qs, u"123"_qs};
        QTest::newRow("123 first") << QStringList{u"123"_qs, u"12"_qs};
    }

    void cueEntriesOfIdsThatBeginAlike()
    {
        QFETCH(QStringList, order);
        start();
        QHash<QString, ORVUserPtr> users;
        // The users are made directly and never admitted, so the cue list holds nothing but the
        // entries this test switches on.
        for (const QString& id : order)
            users.insert(id, h->makeUser(u"raw-"_qs + id, id));
        for (const QString& id : order)
            h->connection->activateOutgoingStream(users.value(id));
        h->server.settle();
        QCOMPARE(h->events, (QStringList{u"activatedOutgoingStream "_qs + order[0],
                                         u"activatedOutgoingStream "_qs + order[1]}));
        // Entries are appended, so the list and the published streams keep the order of
        // activation.
        const QString list = h->cue(order[0]) + u',' + h->cue(order[1]);
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_OUTGOING).toString(), list);
        QCOMPARE(h->server.publishedByClients(), (QStringList{h->cue(order[0]), h->cue(order[1])}));

        // Once only.
        h->server.clearWrites();
        h->connection->activateOutgoingStream(users.value(u"12"_qs));
        QCOMPARE(h->events.size(), 2);
        QVERIFY(h->server.writes().isEmpty());

        // Switching 12 off leaves 123 alone.
        h->events.clear();
        h->connection->deactivateOutgoingStream(users.value(u"12"_qs));
        h->server.settle();
        QCOMPARE(h->events, QStringList{u"deactivatedOutgoingStream 12"_qs});
        // The separator goes along with the entry, whether 12 stood first or last in the list.
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_OUTGOING).toString(), h->cue(u"123"_qs));
        QCOMPARE(h->server.publishedByClients(), QStringList{h->cue(u"123"_qs)});
    }

    // A receiver that is not primary has no cue stream whose closing could drive the change, so
    // the list property itself has to be edited and the event still reported.
    void anotherReceiverSwitchesCuesInTheListItself()
    {
        start(false);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        QVERIFY(h->server.publishedByClients().isEmpty());
        h->events.clear();
        h->connection->deactivateOutgoingStream(h->connection->vConnectedUsers().at(1));
        h->server.settle();
        QCOMPARE(h->events, QStringList{u"deactivatedOutgoingStream 58"_qs});
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_OUTGOING).toString(), h->cue(h->ADA));
        QVERIFY(!h->connection->vChannelSlots().at(1)->blnTxActive());

        // A departed user's entry does not stay behind for a primary receiver to publish.
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"REMOVE 57"_qs);
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_OUTGOING).toString(), QString());
    }
};

QTEST_GUILESS_MAIN(TestReceiverConnectionRemoval)
#include "tst_receiverconnection_removal.moc"
