// The remote on the active-channel object (on air, the silent stream, cue flags), its writes
// that steer a running receiver, reconnection and its end.
#include "RemoteConnectionHarness.h"

class TestRemoteConnectionSteering : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RemoteConnectionHarness> h;

    // The remote with Ada and Ben loaded, as a receiver that has Ada on air lists them.
    void remoteWithAdaAndBen()
    {
        h->server.setProperty(CP::channelControlName(h->CLIENT), CP::PROPERTY_CONNECTED_USERS,
                              u"57,58"_qs);
        h->server.setProperty(CP::activeChannelName(h->CLIENT), CP::PROPERTY_ACTIVE_INCOMING,
                              h->ADA);
        h->connectRemote();
        QVERIFY(h->waitFor([this] { return h->player(h->live(h->ADA)) != nullptr; }));
        h->server.clearWrites();
        h->remoteEvents.clear();
    }
    ORVUserPtr remoteUser(const QString& id) const { return h->remoteSlot(id)->usrUser(); }

private slots:
    void init()
    {
        h = std::make_unique<RemoteConnectionHarness>();
        QVERIFY(h->startServices());
        h->createRemote();
    }
    void cleanup() { h.reset(); }

    void followsTheAirWithOneSilentStream()
    {
        remoteWithAdaAndBen();
        FakeNetStream* ada = h->player(h->live(h->ADA));
        QCOMPARE(ada->bufferTime(), 0.0);
        QVERIFY(!ada->reliableAudio());
        QVERIFY(ada->hardwareDecoder());
        QVERIFY(ada->jitterBuffer());
        QCOMPARE(ada->volume(), 0.0);

        // The receiver puts Ben on air: the remote's one stream follows.
        QPointer<FakeNetStream> previous = ada;
        h->fieldActive(CP::PROPERTY_ACTIVE_INCOMING, h->BEN);
        QVERIFY(!previous || previous->isClosed());
        FakeNetStream* ben = h->player(h->live(h->BEN));
        QVERIFY(ben);
        QCOMPARE(ben->volume(), 0.0);
        QVERIFY(h->remoteSlot(h->BEN)->blnActive());
        QVERIFY(!h->remoteSlot(h->ADA)->blnActive());
        // The same id again opens nothing new.
        const int streams = static_cast<int>(h->server.streams().size());
        h->fieldActive(CP::PROPERTY_ACTIVITY_LEVEL, 30);
        QCOMPARE(h->server.streams().size(), streams);
        // The level shows once the stream it belongs to delivers audio.
        QCOMPARE(h->remote->incomingStreamActivityLevel(), 0.0);
        ben->setLiveDelay(0.05);
        QCOMPARE(h->remote->incomingStreamActivityLevel(), 30.0);

        // Cleared: the marks stay, and the next user on air gets a stream of its own.
        h->fieldActive(CP::PROPERTY_ACTIVE_INCOMING, QVariant());
        QVERIFY(h->remoteSlot(h->BEN)->blnActive());
        QPointer<FakeNetStream> first = ben;
        h->fieldActive(CP::PROPERTY_ACTIVE_INCOMING, h->BEN);
        QCOMPARE(h->playersOf(h->live(h->BEN)).size(), 1);
        QVERIFY(!first || first->isClosed());
        // The remote's own playback gives the delays; nothing of it is written.
        h->player(h->live(h->BEN))->setBufferLength(0.4);
        h->clock.advance(RemoteConnection::LIVE_DELAY_INTERVAL_MS);
        QCOMPARE(h->remoteSlot(h->BEN)->numDelay(), 0.4);
        QCOMPARE(h->remoteSlot(h->ADA)->numDelay(), -1.0);
        QVERIFY(h->remoteWrites().isEmpty());
    }

    void cueFlagsFollowTheList()
    {
        remoteWithAdaAndBen();
        h->fieldActive(CP::PROPERTY_ACTIVE_OUTGOING, h->cue(h->BEN));
        QVERIFY(h->remoteSlot(h->BEN)->blnTxActive());
        QVERIFY(!h->remoteSlot(h->ADA)->blnTxActive());
        h->fieldActive(CP::PROPERTY_ACTIVE_OUTGOING, u""_qs);
        QVERIFY(!h->remoteSlot(h->BEN)->blnTxActive());

        // Switched on from the remote: the whole list is written, once.
        h->remote->activateOutgoingStream(remoteUser(h->ADA));
        h->remote->activateOutgoingStream(remoteUser(h->ADA));
        h->server.settle();
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_OUTGOING).toString(), h->cue(h->ADA));
        QCOMPARE(h->remoteEvents,
                 QStringList{ConnectionEvent::ACTIVATED_OUTGOING_STREAM + u' ' + h->ADA});
        QVERIFY(h->remoteSlot(h->ADA)->blnTxActive());
    }

    void deactivateByTheUsersSuffix()
    {
        h->connectRemote();
        const ORVUserPtr twelve = h->makeUser(u"12"_qs, {});
        const ORVUserPtr oneTwoThree = h->makeUser(u"123"_qs, {});
        h->remote->activateOutgoingStream(twelve);
        h->remote->activateOutgoingStream(oneTwoThree);
        h->server.settle();
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_OUTGOING).toString(),
                 h->cue(u"12"_qs) + u',' + h->cue(u"123"_qs));
        h->remoteEvents.clear();

        h->remote->deactivateOutgoingStream(twelve);
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_OUTGOING).toString(), h->cue(u"123"_qs));
        QCOMPARE(h->remoteEvents,
                 QStringList{ConnectionEvent::DEACTIVATED_OUTGOING_STREAM + u" 12"_qs});

        // Nothing of 12 left: no event, and the list is written all the same.
        h->server.clearWrites();
        h->remoteEvents.clear();
        h->remote->deactivateOutgoingStream(twelve);
        QVERIFY(h->remoteEvents.isEmpty());
        QCOMPARE(h->remoteWrites(true),
                 QStringList{CP::PROPERTY_ACTIVE_OUTGOING + u'=' + h->cue(u"123"_qs)});
    }

    void reconnectsEveryTenSecondsWithoutReloading()
    {
        remoteWithAdaAndBen();
        const QStringList requests = h->userRequests();
        const QStringList slotsBefore = h->remoteSlots();
        h->server.setAcceptingConnections(false);
        h->server.closeConnections();
        h->server.settle();
        QCOMPARE(h->remote->status(), CP::STATUS_RECONNECTING);
        FakeNetConnection* control = h->server.connections().value(0);
        const int before = control->connectCount();
        // Every failed attempt schedules the next, 10 s later, without a limit.
        for (int attempt = 1; attempt <= 5; ++attempt) {
            h->clock.advance(RemoteConnection::RECONNECT_DELAY_MS - 1);
            QCOMPARE(control->connectCount(), before + attempt - 1);
            h->clock.advance(1);
            h->server.settle();
            QCOMPARE(control->connectCount(), before + attempt);
            QCOMPARE(h->remote->status(), CP::STATUS_RECONNECTING);
        }

        // Back, with a list that changed meanwhile: users and slots stay, nobody is asked for.
        h->server.setProperty(CP::channelControlName(h->CLIENT), CP::PROPERTY_CONNECTED_USERS,
                              u"58,59"_qs);
        h->server.setAcceptingConnections(true);
        h->clock.advance(RemoteConnection::RECONNECT_DELAY_MS);
        h->server.settle();
        QCOMPARE(h->remote->status(), CP::STATUS_WAITING);
        QCOMPARE(h->server.joinedCount(CP::channelControlName(h->CLIENT)), 1);
        QCOMPARE(h->remoteSlots(), slotsBefore);
        // The user on air is played again on the new link.
        QVERIFY(h->player(h->live(h->ADA)));
        // A later user as the marker: what a reload would ask for was asked before it.
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"ALLOWED 59"_qs);
        QVERIFY(h->waitForRemote(ConnectionEvent::NEW_CONNECTION + u' ' + h->DAN));
        QCOMPARE(h->userRequests(), requests + QStringList{h->DAN});
    }

    void logoutShutDownAndDispose()
    {
        remoteWithAdaAndBen();
        h->remote->logout();
        QCOMPARE(h->remoteEvents, QStringList{ConnectionEvent::LOGGED_OUT});
        QVERIFY(!h->player(h->live(h->ADA)));
        h->remoteEvents.clear();
        h->remote->shutDown();
        QCOMPARE(h->remoteEvents,
                 (QStringList{ConnectionEvent::LOGGED_OUT, ConnectionEvent::SHUT_DOWN}));
        QVERIFY(h->remoteWrites().isEmpty());

        // Disposed: it leaves the server, and nothing reaches it any more.
        h->remoteEvents.clear();
        h->remote->dispose();
        h->server.settle();
        QCOMPARE(h->server.joinedCount(CP::channelControlName(h->CLIENT)), 0);
        QVERIFY(!h->server.connections().value(0)->isConnected());
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u""_qs);
        h->clock.advance(60000);
        QVERIFY(h->remoteEvents.isEmpty());
        QCOMPARE(h->server.connections().value(0)->connectCount(), 1);
    }

    void disposeDropsAnswersOnTheirWay()
    {
        h->connectRemote();
        h->holdAnswers();
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"ALLOWED 57"_qs);
        QVERIFY(h->waitFor([this] { return h->web.heldAnswerCount() == 1; }));
        h->remote->dispose();
        auto done = h->lookupsDone(1);
        h->releaseAnswers();
        QVERIFY(h->waitFor(done));
        QVERIFY(h->remote->vConnectedUsers().isEmpty());
        QVERIFY(h->remoteEvents.isEmpty());
    }

    // A real receiver connection beside the remote on the same server.
    void steersARunningReceiver()
    {
        h->create();
        h->connectReceiver();
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        h->connectRemote();
        QVERIFY(h->waitFor([this] { return h->remote->vConnectedUsers().size() == 2; }));
        QVERIFY(h->waitFor([this] { return h->player(h->live(h->ADA)) != nullptr; }));
        QCOMPARE(h->playersOf(h->live(h->ADA)).size(), 2); // the receiver and the remote

        // On air: the receiver plays Ben.
        h->remote->activateIncomingStream(remoteUser(h->BEN));
        QVERIFY(h->waitFor([this] {
            return h->connection->activeChannelSlot() &&
                   h->connection->activeChannelSlot()->usrUser()->Id() == h->BEN;
        }));
        QCOMPARE(h->playersOf(h->live(h->BEN)).size(), 2);
        QVERIFY(h->remoteSlot(h->BEN)->blnActive());

        // Cue off and on: the primary receiver closes and publishes Ben's cue stream again.
        QVERIFY(h->server.isPublished(h->cue(h->BEN)));
        h->remote->deactivateOutgoingStream(remoteUser(h->BEN));
        QVERIFY(h->waitFor([this] { return !h->server.isPublished(h->cue(h->BEN)); }));
        QVERIFY(!h->remoteSlot(h->BEN)->blnTxActive());
        QVERIFY(h->server.isPublished(h->cue(h->ADA)));
        h->remote->activateOutgoingStream(remoteUser(h->BEN));
        QVERIFY(h->waitFor([this] { return h->server.isPublished(h->cue(h->BEN)); }));
        QVERIFY(h->remoteSlot(h->BEN)->blnTxActive());

        // Disconnect: both remove Ben; the remote stops playing him.
        h->remote->disconnectUser(remoteUser(h->BEN));
        QVERIFY(h->waitFor([this] {
            return h->events.contains(ConnectionEvent::DISCONNECTED + u' ' + h->BEN) &&
                   h->remoteEvents.contains(ConnectionEvent::DISCONNECTED + u' ' + h->BEN);
        }));
        QCOMPARE(h->remoteSlots(), QStringList{u"57:1"_qs});
        QCOMPARE(h->playersOf(h->live(h->BEN)).size(), 0);
        // A third user admitted by the receiver shows on the remote.
        QVERIFY(h->admit(h->CLEO));
        QVERIFY(h->waitForRemote(ConnectionEvent::NEW_CONNECTION + u' ' + h->CLEO));
        QVERIFY(h->remoteSlot(h->CLEO)->blnTxActive());
    }
};

QTEST_GUILESS_MAIN(TestRemoteConnectionSteering)
#include "tst_remoteconnection_steering.moc"
