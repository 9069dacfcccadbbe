// The remote on the channel-control object: joining, the commands, loading the receiver's users
// and the remote's own removal. The test writes what a running receiver would.
#include "RemoteConnectionHarness.h"

using H = RemoteConnectionHarness;

// Sets what the server holds before the remote joins, or writes it afterwards, then compares the
// events, slots, web requests and server writes that follow. A fresh harness serves each test, so
// these lists start empty. User records come from the web API with a delay, so a wait on a count
// of answers is prepared before the write or join that starts the lookups. What stands at joining
// and what is written later take different paths in the remote: the first is a list loaded as a
// whole, the second is followed command by command.
class TestRemoteConnectionChannels : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init and dropped by cleanup. Its destructor disposes the remote first, while the
    // server, clock and web API of the base harness still exist.
    std::unique_ptr<RemoteConnectionHarness> h;

    // The tests compare right after this returns, without settling themselves, so they count on
    // the write having reached the remote by then.
    void receiverWrites(const QString& key, const QVariant& value) { h->field(key, value); }
    void receiverCommand(const QVariant& command)
    {
        h->field(CP::PROPERTY_CHANNEL_CONTROL, command);
    }
    // The receiver's list as it stood when the remote joined, and who it had on air.
    void receiverHad(const QString& users, const QVariant& onAir = {})
    {
        // Call this before connectRemote, or the remote would see a later change instead of a
        // standing list. The list and the user on air live on two different objects; with onAir
        // left invalid the second is not written at all.
        h->server.setProperty(CP::channelControlName(h->CLIENT), CP::PROPERTY_CONNECTED_USERS,
                              users);
        if (onAir.isValid())
            h->server.setProperty(CP::activeChannelName(h->CLIENT), CP::PROPERTY_ACTIVE_INCOMING,
                                  onAir);
        h->server.settle();
    }

private slots:
    void init()
    {
        h = std::make_unique<RemoteConnectionHarness>();
        QVERIFY(h->startServices());
        h->createRemote();
    }
    void cleanup() { h.reset(); }

    void joinsTwoObjectsAndWaitsWithNobody()
    {
        h->connectRemote();
        FakeNetConnection* control = h->server.connections().value(0);
        QVERIFY(control);
        QCOMPARE(control->uri(), u"rtmp://media.test/Pendrake"_qs);
        QCOMPARE(control->objectEncoding(), INetConnection::ObjectEncoding::Amf3);
        // Two objects are joined, and the remote-control object is not one of them.
        QCOMPARE(h->server.joinedCount(CP::activeChannelName(h->CLIENT)), 1);
        QCOMPARE(h->server.joinedCount(CP::channelControlName(h->CLIENT)), 1);
        QCOMPARE(h->server.joinedCount(CP::remoteControlName(h->CLIENT)), 0);
        QCOMPARE(h->remote->status(), CP::STATUS_WAITING);
        QVERIFY(h->remote->vConnectedUsers().isEmpty());
        QCOMPARE(h->remote->outgoingSteamActivityLevel(), 0.0);

        // The field's own traffic asks nothing of the remote: no OPEN, no ALLOWED, no keep-alive.
        receiverCommand(CP::command(CP::COMMAND_AUTH, h->ADA));
        receiverCommand(CP::command(CP::COMMAND_ACK, h->ADA));
        receiverCommand(CP::COMMAND_OPEN);
        // A minute on the fake clock gives timed writes the chance to come due; settling then
        // delivers them before the check.
        h->clock.advance(60000);
        h->server.settle();
        QVERIFY(h->remoteWrites().isEmpty());
        QVERIFY(h->userRequests().isEmpty());
        QCOMPARE(h->remote->status(), CP::STATUS_WAITING);

        receiverWrites(CP::PROPERTY_RECEIVER_ACTIVITY_LEVEL, 42);
        QCOMPARE(h->remote->outgoingSteamActivityLevel(), 42.0);
    }

    void commandsAndNoReceiver_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("noReceivers");
        QTest::newRow("empty text") << QVariant(u""_qs) << 1;
        QTest::newRow("deleted") << QVariant() << 0;
        QTest::newRow("OPEN") << QVariant(CP::COMMAND_OPEN) << 0;
        QTest::newRow("AUTH") << QVariant(u"AUTH 57"_qs) << 0;
        QTest::newRow("a map") << QVariant(QVariantMap{{u"a"_qs, 1}}) << 0;
    }
    // Only the empty text means that no receiver is there; a deleted property or a value of
    // another type does not. The empty text gives 1 event on its first write, 2 after the
    // keep-alive and 3 after being written anew; the other rows stay at 0 throughout.
    void commandsAndNoReceiver()
    {
        QFETCH(QVariant, value);
        QFETCH(int, noReceivers);
        // A standing command at joining keeps the join itself from adding to the count.
        receiverCommand(CP::COMMAND_OPEN);
        h->connectRemote();
        receiverCommand(value.isValid() ? value : QVariant());
        QCOMPARE(h->remoteEvents.count(RemoteEvent::NO_RECEIVER), noReceivers);
        // Every sync while it stands tells it again, a keep-alive's too; so does writing it anew.
        receiverWrites(CP::keepAlivePropertyName(h->ADA), u"1"_qs);
        QCOMPARE(h->remoteEvents.count(RemoteEvent::NO_RECEIVER), 2 * noReceivers);
        // OPEN comes between so that the same value is a change again. It raises nothing itself,
        // so the count grows by one, not two.
        receiverCommand(CP::COMMAND_OPEN);
        receiverCommand(value.isValid() ? value : QVariant());
        QCOMPARE(h->remoteEvents.count(RemoteEvent::NO_RECEIVER), 3 * noReceivers);
        QVERIFY(h->remoteWrites().isEmpty());
    }

    void emptyCommandStandingAtJoinRaisesNoReceiver()
    {
        receiverCommand(u""_qs);
        h->connectRemote();
        // Comparing the whole list shows that joining both objects tells it once, not once per
        // object.
        QCOMPARE(h->remoteEvents, QStringList{RemoteEvent::NO_RECEIVER});
    }

    void allowedLoadsByIdLength_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("added"); // empty: nobody
        QTest::newRow("legacy id") << u"ALLOWED 57"_qs << H::ADA;
        QTest::newRow("raw id") << u"ALLOWED "_qs + H::CLEO << H::CLEO;
        QTest::newRow("garbage after the id") << u"ALLOWED 58 x y"_qs << H::BEN;
        QTest::newRow("no permissions taken too") << u"ALLOWED 59"_qs << H::DAN;
        QTest::newRow("no id") << u"ALLOWED"_qs << QString();
        // Split at blanks this gives "ALLOWED", "" and "57"; the second piece is the id, so it is
        // empty and nobody is looked up.
        QTest::newRow("blank for an id") << u"ALLOWED  57"_qs << QString();
        QTest::newRow("unknown legacy id") << u"ALLOWED 77"_qs << QString();
        QTest::newRow("unknown raw id (404)")
            << u"ALLOWED 6a1f00000000000000000999"_qs << QString();
        // userRequests counts only calls on the user model, so the expected list also shows that
        // this id was handed over whole under that model.
        QTest::newRow("path in the id") << u"ALLOWED ../../region/x"_qs << QString();
    }
    void allowedLoadsByIdLength()
    {
        QFETCH(QString, command);
        QFETCH(QString, added);
        h->connectRemote();
        // Takes the second piece and ignores the rest: "ALLOWED 58 x y" gives "58", and a bare
        // "ALLOWED" gives an empty string.
        const QString id = command.split(u' ').value(1);
        // Made before the command because it counts from the answers delivered so far; made later,
        // it could miss the one it waits for. With a count of 0 it is true at once.
        auto done = h->lookupsDone(id.isEmpty() ? 0 : 1);
        receiverCommand(command);
        QVERIFY(h->waitFor(done));
        QCOMPARE(h->userRequests(), id.isEmpty() ? QStringList() : QStringList{id});
        // An id as long as the limit still counts as legacy and is searched by field together with
        // the role; a longer one is fetched by path.
        const bool legacy = id.size() <= RemoteConnection::LEGACY_ID_MAX_LENGTH;
        if (!id.isEmpty() && legacy) {
            QCOMPARE(h->web.calls.last().params,
                     (QJsonObject{{u"LegacyId"_qs, id}, {u"Role"_qs, u"User"_qs}}));
        }
        if (added.isEmpty()) {
            QVERIFY(h->remote->vConnectedUsers().isEmpty());
            QVERIFY(h->remoteEvents.isEmpty());
        } else {
            QCOMPARE(h->remoteSlots(), QStringList{added + u":1"_qs});
            QCOMPARE(h->remoteEvents, QStringList{ConnectionEvent::NEW_CONNECTION + u' ' + added});
            QCOMPARE(h->remote->vConnectedUsers().first()->Client(), h->client);
            QCOMPARE(h->remote->status(), CP::STATUS_STREAMING);
        }
        // Nothing hangs: the next user comes in as usual.
        receiverCommand(u"ALLOWED 6a1f00000000000000000403"_qs);
        // In the raw id row Cleo is already in, and her earlier event satisfies this at once.
        QVERIFY(h->waitForRemote(ConnectionEvent::NEW_CONNECTION + u' ' + h->CLEO));
    }

    void initialLoadKeepsTheReceiversSlotOrder_data()
    {
        QTest::addColumn<QVariant>("onAir");
        QTest::addColumn<QString>("activeAfterLoad");
        // Nobody on air: the first record to arrive goes on air, as the receiver's first would.
        QTest::newRow("nobody on air") << QVariant() << H::BEN;
        // The receiver has Ada on air: joining does not take the air from her.
        QTest::newRow("Ada on air") << QVariant(H::ADA) << H::ADA;
    }
    // The receiver lists its users in slot order: the remote numbers them the same way,
    // whichever record the web API answers first.
    void initialLoadKeepsTheReceiversSlotOrder()
    {
        QFETCH(QVariant, onAir);
        QFETCH(QString, activeAfterLoad);
        receiverHad(h->ADA + u',' + h->BEN + u',' + h->CLEO, onAir);
        // Held before joining, since joining starts the three lookups and their answers must not
        // arrive before the test picks their order.
        h->holdAnswers();
        h->connectRemote();
        QVERIFY(h->waitFor([this] { return h->web.heldAnswerCount() == 3; }));
        QCOMPARE(h->userRequests(), (QStringList{h->ADA, h->BEN, h->CLEO}));

        // Ben's record arrives first: slot 1 until Ada's comes.
        auto first = h->lookupsDone(1);
        // The index counts the answers still held: of Ada, Ben and Cleo, 1 is Ben.
        QVERIFY(h->web.releaseHeldAnswer(1));
        QVERIFY(h->waitFor(first));
        QCOMPARE(h->remoteSlots(), QStringList{u"58:1"_qs});
        // With nobody on air, Ben's arrival puts him on the server as active. With Ada on air her
        // id stays there, though her record has not come yet.
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_INCOMING), onAir.isValid() ? onAir : h->BEN);

        // Cleo's, then Ada's.
        auto second = h->lookupsDone(1);
        // Ada and Cleo are left, so index 1 is now Cleo.
        QVERIFY(h->web.releaseHeldAnswer(1));
        QVERIFY(h->waitFor(second));
        QCOMPARE(h->remoteSlots(), (QStringList{u"58:1"_qs, h->CLEO + u":2"_qs}));
        h->releaseAnswers();
        QVERIFY(h->waitForRemote(ConnectionEvent::NEW_CONNECTION + u' ' + h->ADA));
        // Slot numbers are not fixed once given: Ada goes in front, which moves Ben from 1 to 2
        // and Cleo from 2 to 3.
        QCOMPARE(h->remoteSlots(), (QStringList{u"57:1"_qs, u"58:2"_qs, h->CLEO + u":3"_qs}));
        QCOMPARE(h->remote->vConnectedUsers().first()->Id(), h->ADA);
        // The active slot follows the user and not the number, so Ben stays on air after moving to
        // slot 2.
        QCOMPARE(h->remote->activeChannelSlot()->usrUser()->Id(), activeAfterLoad);
        QVERIFY(h->remoteSlot(activeAfterLoad)->blnActive());
        const QString other = activeAfterLoad == h->ADA ? h->BEN : h->ADA;
        QVERIFY(!h->remoteSlot(other)->blnActive());
        // The completed load played the user on air, silently.
        FakeNetStream* stream = h->player(h->live(activeAfterLoad));
        QVERIFY(stream);
        QCOMPARE(stream->volume(), 0.0);
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_INCOMING).toString(), activeAfterLoad);
        // The users listed at joining were there before the remote; a later one is not.
        QVERIFY(h->remote->wasListedAtJoin(h->ADA) && h->remote->wasListedAtJoin(h->CLEO));
        receiverWrites(CP::PROPERTY_CONNECTED_USERS, u"57,58,6a1f00000000000000000403,59"_qs);
        // Dan is in the list now, but the answer rests on the list as it stood at joining.
        QVERIFY(!h->remote->wasListedAtJoin(u"59"_qs));
    }

    void connectedUsersWithEmptyPiecesAndRepeats()
    {
        // The commas give six pieces: three empty, 57 twice and 58 once. Two lookups must come of
        // them, because completion is measured against the distinct ids.
        receiverHad(u",57,,57,58,"_qs, h->ADA);
        h->connectRemote();
        QVERIFY(h->waitFor([this] { return h->remote->vConnectedUsers().size() == 2; }));
        // Keep-alives and new lists in the meantime ask for nobody again.
        receiverWrites(CP::keepAlivePropertyName(h->ADA), u"1"_qs);
        receiverWrites(CP::PROPERTY_CONNECTED_USERS, u"57,58"_qs);
        QCOMPARE(h->userRequests(), (QStringList{h->ADA, h->BEN}));
        // Two distinct ids, two records: the load is complete and Ada is played.
        QVERIFY(h->waitFor([this] { return h->player(h->live(h->ADA)) != nullptr; }));
        QCOMPARE(h->remote->activeChannelSlot()->usrUser()->Id(), h->ADA);
    }

    void aMissingRecordAddsNobodyAndLoadsTheRest()
    {
        receiverHad(u"57,77"_qs, h->ADA);
        auto done = h->lookupsDone(2);
        h->connectRemote();
        QVERIFY(h->waitFor(done));
        QCOMPARE(h->remoteSlots(), QStringList{u"57:1"_qs});
        // The count never met: only an active-channel sync plays Ada.
        QVERIFY(!h->player(h->live(h->ADA)));
        // The level itself does not matter here; the write is what brings a sync of the
        // active-channel object.
        h->fieldActive(CP::PROPERTY_ACTIVITY_LEVEL, 10);
        QVERIFY(h->player(h->live(h->ADA)));
    }

    void aFailedLookupIsAskedAgainWhenWrittenAnew()
    {
        h->connectRemote();
        // Set before the command so that the failure falls on Ada's lookup, which then ends
        // without a user or a slot.
        h->web.failNextAnswer(500);
        auto done = h->lookupsDone(1);
        receiverCommand(u"ALLOWED 57"_qs);
        QVERIFY(h->waitFor(done));
        QVERIFY(h->remote->vConnectedUsers().isEmpty());
        // Standing through a keep-alive it asks for nobody; written again, it asks once more.
        receiverWrites(CP::keepAlivePropertyName(h->BEN), u"1"_qs);
        QCOMPARE(h->userRequests(), QStringList{h->ADA});
        // Another command in between makes the second "ALLOWED 57" a change, and the remote asks
        // again.
        receiverCommand(CP::COMMAND_OPEN);
        receiverCommand(u"ALLOWED 57"_qs);
        QVERIFY(h->waitForRemote(ConnectionEvent::NEW_CONNECTION + u' ' + h->ADA));
        QCOMPARE(h->userRequests(), (QStringList{h->ADA, h->ADA}));
    }

    void removeOfThePlayedUserClosesItsStream()
    {
        receiverHad(u"57,58"_qs, h->ADA);
        h->connectRemote();
        QVERIFY(h->waitFor([this] { return h->player(h->live(h->ADA)) != nullptr; }));
        // The removal may delete the stream, so a guarded pointer is kept: it turns null then, and
        // the later check accepts either a deleted or a closed stream.
        QPointer<FakeNetStream> stream = h->player(h->live(h->ADA));
        stream->setLiveDelay(0.25);
        // One interval lets the remote read the delay of the stream it plays. Ben is not played,
        // so his slot keeps -1.
        h->clock.advance(RemoteConnection::LIVE_DELAY_INTERVAL_MS);
        QCOMPARE(h->remoteSlot(h->ADA)->numDelay(), 0.25);
        QCOMPARE(h->remoteSlot(h->BEN)->numDelay(), -1.0);

        h->remoteEvents.clear();
        receiverCommand(CP::command(CP::COMMAND_REMOVE, h->ADA));
        QCOMPARE(h->remoteEvents, QStringList{ConnectionEvent::DISCONNECTED + u' ' + h->ADA});
        QCOMPARE(h->remoteSlots(), QStringList{u"58:1"_qs});
        QVERIFY(!stream || stream->isClosed());
        QCOMPARE(h->server.playerCount(h->live(h->ADA)), 0);
        // Ben is still connected, so the status holds; it goes back to waiting only when the last
        // user is removed.
        QCOMPARE(h->remote->status(), CP::STATUS_STREAMING);

        receiverCommand(CP::command(CP::COMMAND_REMOVE, h->BEN));
        QVERIFY(h->remote->vConnectedUsers().isEmpty());
        QCOMPARE(h->remote->status(), CP::STATUS_WAITING);
    }

    void disconnectUserWritesRemoveAndTheRemoteFollowsIt()
    {
        h->connectRemote();
        receiverCommand(u"ALLOWED 57"_qs);
        QVERIFY(h->waitForRemote(ConnectionEvent::NEW_CONNECTION + u' ' + h->ADA));
        // This writes the command to the server. The user's removal is checked after settling,
        // once the command has had time to come back to the remote.
        h->remote->disconnectUser(h->remote->vConnectedUsers().first());
        QCOMPARE(h->control(CP::PROPERTY_CHANNEL_CONTROL).toString(), u"REMOVE 57"_qs);
        h->server.settle();
        QVERIFY(h->remoteEvents.contains(ConnectionEvent::DISCONNECTED + u' ' + h->ADA));
        QVERIFY(h->remote->vChannelSlots().isEmpty());
    }

    void receiverRestartKeepsUsersAndFollowsNewCommands()
    {
        receiverHad(u"57,58"_qs, h->ADA);
        h->connectRemote();
        QVERIFY(h->waitFor([this] { return h->remote->vConnectedUsers().size() == 2; }));
        // Marks where the requests of the first load end, so that the later comparison sees only
        // what the new receiver caused.
        const int requests = static_cast<int>(h->userRequests().size());
        const QStringList before = h->remoteSlots(); // in the order the records arrived

        // The receiver goes: the media server's application writes the empty command.
        receiverCommand(u""_qs);
        QCOMPARE(h->remoteEvents.count(RemoteEvent::NO_RECEIVER), 1);
        QCOMPARE(h->remoteSlots(), before);

        // A new receiver comes, lists nobody, then admits Cleo; nobody is loaded again.
        receiverCommand(CP::COMMAND_OPEN);
        // Neither this empty list nor the one naming only Cleo takes anyone out; users leave by
        // the REMOVE command.
        receiverWrites(CP::PROPERTY_CONNECTED_USERS, u""_qs);
        receiverCommand(u"ALLOWED "_qs + h->CLEO);
        // Cleo is named by the command and again by the list, perhaps while her lookup is still
        // under way, yet she is asked for once.
        receiverWrites(CP::PROPERTY_CONNECTED_USERS, h->CLEO);
        QVERIFY(h->waitForRemote(ConnectionEvent::NEW_CONNECTION + u' ' + h->CLEO));
        QCOMPARE(h->userRequests().mid(requests), QStringList{h->CLEO});
        QCOMPARE(h->remoteSlots(), before + QStringList{h->CLEO + u":3"_qs});
        receiverCommand(CP::command(CP::COMMAND_REMOVE, h->ADA));
        // Removing Ada closes the gap, so Cleo drops from 3 to 2. This holds whichever of the
        // first two records arrived first.
        QCOMPARE(h->remoteSlots(), (QStringList{u"58:1"_qs, h->CLEO + u":2"_qs}));
    }
};

// Runs on a QCoreApplication, which gives the tests an event loop without needing a display.
QTEST_GUILESS_MAIN(TestRemoteConnectionChannels)
#include "tst_remoteconnection_channels.moc"
