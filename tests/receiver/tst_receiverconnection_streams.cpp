// The incoming stream, the cue streams, recorded files, live delay and levels.
#include "ReceiverConnectionHarness.h"

#include <QPointer>

// Checks which media streams a connected receiver plays and publishes, and what it reports about
// them. The tests act as the other side: they change shared object properties through h->field(),
// fieldActive() and fieldRemote(), alter the state of fake streams, and then look at the streams,
// slots and properties that result. Where the outcome needs deliveries or timers,
// h->server.settle() or h->clock.advance() comes in between. All tests share one fake microphone,
// while the harness is new for each of them.
class TestReceiverConnectionStreams : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReceiverConnectionHarness> h;
    // A member of the test object and not of the harness: the connection is given its address, and
    // cleanup() drops the harness after each test, so the microphone outlives every connection
    // that uses it.
    FakeMicrophone mic;

    // The microphone is handed over before connecting, so that it is in place when the first cue
    // stream is published on an admission.
    void start(bool primary = true)
    {
        h = std::make_unique<ReceiverConnectionHarness>();
        QVERIFY(h->startServices());
        h->create(primary);
        h->connection->setMicMicrophone(&mic);
        h->connectReceiver();
    }

    // Finds the stream on which the cue for this user is being published. Streams that have
    // stopped publishing are passed over, and the result is null if none is left.
    FakeNetStream* cueStream(const QString& id) const
    {
        for (FakeNetStream* stream : h->server.streams()) {
            if (stream->isPublishing() && stream->publishName() == h->cue(id))
                return stream;
        }
        return nullptr;
    }

private slots:
    void cleanup() { h.reset(); }

    void switchingTheUserOnAirClosesThePreviousStreamFirst()
    {
        start();
        // Set while nobody is on air, so the value has to be kept and applied to the player that
        // is made on the first admission.
        h->connection->setIncomingStreamBufferTime(2.5);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        // Ada is played without being activated: the first user admitted goes on air by herself.
        FakeNetStream* ada = h->player(h->live(h->ADA));
        QVERIFY(ada);
        QCOMPARE(ada->bufferTime(), 2.5);
        QVERIFY(!ada->reliableAudio());
        QVERIFY(ada->hardwareDecoder());
        QVERIFY(ada->jitterBuffer());

        h->connection->activateIncomingStream(h->connection->vConnectedUsers().at(1));
        h->server.settle();
        // After the switch Ada's stream has no player and Ben's has exactly one, so the two are
        // not heard together.
        QVERIFY(!h->player(h->live(h->ADA)));
        QCOMPARE(h->playersOf(h->live(h->BEN)).size(), 1);
        const auto slotList = h->connection->vChannelSlots();
        QVERIFY(!slotList[0]->blnActive());
        QVERIFY(slotList[1]->blnActive());
        QCOMPARE(h->connection->activeChannelSlot(), slotList[1]);

        // Nobody on air leaves the stream alone; the receiver closes it on a removal.
        h->fieldActive(CP::PROPERTY_ACTIVE_INCOMING, QVariant());
        // Clearing the property takes the mark off the slot but does not stop the player, so a
        // stream that plays does not prove that somebody is on air.
        QVERIFY(h->player(h->live(h->BEN)));
        QVERIFY(!h->connection->activeChannelSlot());
    }

    // The user on air is played once on a session, however often notifications name them.
    void theUserOnAirIsPlayedOnce()
    {
        start();
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        // The tests below compare with this count, not with a fixed number, so plays from the
        // admissions do not matter.
        const int played = h->server.playsOf(h->live(h->BEN));
        h->fieldActive(CP::PROPERTY_ACTIVE_INCOMING, h->BEN);
        QCOMPARE(h->server.playsOf(h->live(h->BEN)), played + 1);
        // Picks the active channel's object as joined by a client, since the notifications below
        // are raised directly on it.
        FakeSharedObject* active = nullptr;
        for (FakeSharedObject* object : h->server.sharedObjects()) {
            if (object->isParty() && object->name() == CP::activeChannelName(h->CLIENT))
                active = object;
        }
        QVERIFY(active);
        // Notifications that report the property as changed although its value is still Ben. It is
        // named twice in one notification and once more in a second, and none of the three may
        // start another play.
        const SharedObjectChange named{CP::PROPERTY_ACTIVE_INCOMING, u"change"_qs, h->ADA};
        emit active->sync({named, named});
        emit active->sync({named});
        h->server.settle();
        QCOMPARE(h->server.playsOf(h->live(h->BEN)), played + 1);
        QCOMPARE(h->playersOf(h->live(h->BEN)).size(), 1);
        QVERIFY(h->connection->vChannelSlots().at(1)->blnActive());
    }

    void onlyThePrimaryReceiverPublishesCueStreams_data()
    {
        QTest::addColumn<bool>("primary");
        QTest::newRow("primary") << true;
        QTest::newRow("another receiver") << false;
    }

    void onlyThePrimaryReceiverPublishesCueStreams()
    {
        QFETCH(bool, primary);
        start(primary);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        QVERIFY(h->admit(h->CLEO));
        if (!primary) {
            QVERIFY(h->server.publishedByClients().isEmpty());
        } else {
            // One cue for each user, in the order of admission. All of them start without anyone
            // selecting them.
            QCOMPARE(h->server.publishedByClients(),
                     (QStringList{h->cue(h->ADA), h->cue(h->BEN), h->cue(h->CLEO)}));
            FakeNetStream* stream = cueStream(h->BEN);
            // The stream carries the very microphone given in start(); the comparison is of
            // addresses.
            QCOMPARE(stream->audio(), &mic);
            // The cue goes out without buffering, unlike the recorded files, which the test
            // further down expects with a buffer of one second.
            QCOMPARE(stream->bufferTime(), 0.0);
            QVERIFY(!stream->reliableAudio());
            QVERIFY(stream->jitterBuffer());
            QCOMPARE(stream->publishType(), u"live"_qs);
        }
        // Cue flags follow the list on every receiver.
        h->fieldActive(CP::PROPERTY_ACTIVE_OUTGOING, h->cue(h->BEN));
        const auto slotList = h->connection->vChannelSlots();
        // The flags follow from the names in the list: with Ben's cue as the only entry, slot 1 is
        // marked and slot 0 is not.
        QCOMPARE(slotList[0]->blnTxActive(), false);
        QCOMPARE(slotList[1]->blnTxActive(), true);
        // The primary receiver stops the cues that are no longer listed, Ada's and Cleo's. The
        // other one sets the same flags but still publishes nothing.
        QCOMPARE(h->server.publishedByClients(),
                 primary ? QStringList{h->cue(h->BEN)} : QStringList());

        // An emptied list closes every cue stream.
        h->fieldActive(CP::PROPERTY_ACTIVE_OUTGOING, u""_qs);
        QVERIFY(h->server.publishedByClients().isEmpty());
        for (const auto& slot : h->connection->vChannelSlots())
            QVERIFY(!slot->blnTxActive());
    }

    void refusedAndInvalidCueNames()
    {
        start();
        ORVUserPtr deactivated;
        // The user in the event is kept beyond the callback, because the checks on it come after
        // both admissions.
        h->connection->addEventListener(ConnectionEvent::DEACTIVATED_OUTGOING_STREAM,
                                        [&deactivated](const Event& event) {
                                            deactivated = event.as<ConnectionEvent>()->user();
                                        });
        // Must come before the admission, since that is when the receiver tries to publish the
        // cue.
        h->server.refusePublishName(h->cue(h->BEN));
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        // The refused name leaves the list through its "Bad User" record.
        QVERIFY(deactivated);
        QCOMPARE(deactivated->Name(), u"Bad User"_qs);
        // The record has a substitute name but the real id of the user whose cue was refused, and
        // the receiver's own client as owner.
        QCOMPARE(deactivated->Id(), h->BEN);
        QCOMPARE(deactivated->OwnedBy(), h->CLIENT);
        // Just the refused name is gone. Ada's cue stays in the list and goes on being published.
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_OUTGOING).toString(), h->cue(h->ADA));
        QCOMPARE(h->server.publishedByClients(), QStringList{h->cue(h->ADA)});

        // An invalid name with nothing published under it is written back unchanged.
        h->events.clear();
        // One name that is being published next to one that is invalid. As Ada's cue is live, the
        // list is not stale and must stay as it is.
        const QString withInvalid = h->cue(h->ADA) + u",Tessavo-NewsroomCue-null-77"_qs;
        h->fieldActive(CP::PROPERTY_ACTIVE_OUTGOING, withInvalid);
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_OUTGOING).toString(), withInvalid);
        QVERIFY(h->events.isEmpty());
        QCOMPARE(h->server.publishedByClients(), QStringList{h->cue(h->ADA)});

        // A primary receiver that publishes nothing empties a stale list.
        h->fieldActive(CP::PROPERTY_ACTIVE_OUTGOING, u"Tessavo-NewsroomCue-null-77"_qs);
        // Here no entry is left that the receiver publishes, and the list is emptied. toString()
        // makes a cleared property and an empty text compare alike.
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_OUTGOING).toString(), QString());
    }

    void aUserWhoStopsPublishingIsRemoved()
    {
        start();
        // The live stream is started first, so that the user has something to stop. Stopping it is
        // what leads to the removal.
        h->server.publishLive(h->live(h->ADA));
        QVERIFY(h->admit(h->ADA));
        h->server.unpublishLive(h->live(h->ADA));
        QVERIFY(h->waitFor([this] { return h->events.contains(u"disconnected 57"_qs); }));
        QVERIFY(h->controlWrites().contains(u"REMOVE 57"_qs));
        const QVariantList playback =
            h->server.writesTo(CP::remoteControlName(h->CLIENT), CP::PROPERTY_PLAYBACK_CONTROL);
        // The first write to the playback property must be COMPLETE, so a recorded file ends along
        // with the user. value(0) gives an invalid QVariant when there was no write, and the
        // comparison then fails cleanly.
        QCOMPARE(playback.value(0).toString(), CP::PLAYBACK_COMPLETE);
    }

    void recordedFileCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("played"); // stream name; empty: nothing plays
        QTest::addColumn<bool>("completed"); // "COMPLETE" written back
        // The extension becomes the prefix and the rest of the name follows the folder:
        // interview.mp4 is played as mp4:31/interview.
        QTest::newRow("play") << u"PLAY: interview.mp4"_qs << u"mp4:31/interview"_qs << false;
        // The name is split at the dots and the first two parts count: a.b.mp4 gives a as the file
        // and b as the prefix, and the mp4 is dropped.
        QTest::newRow("two dots") << u"PLAY: a.b.mp4"_qs << u"b:31/a"_qs << false;
        QTest::newRow("stop") << u"STOP: interview.mp4"_qs << QString() << true;
        // Without the colon the text is no command: nothing new plays and nothing is written back.
        QTest::newRow("no separator") << u"PLAY interview.mp4"_qs << QString() << false;
        QTest::newRow("complete") << u"COMPLETE"_qs << QString() << false;
        QTest::newRow("empty") << u""_qs << QString() << false;
    }

    void recordedFileCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, played);
        QFETCH(bool, completed);
        start();
        QVERIFY(h->admit(h->ADA));
        FakeNetConnection* recordings = h->recordingsConnection();
        QVERIFY(recordings);
        QCOMPARE(recordings->uri(), u"rtmp://recordings.test/cfx/st"_qs);
        FakeNetStream* file = h->recordedFileStream();
        QVERIFY(file);
        QCOMPARE(file->bufferTime(), 1.0);
        QVERIFY(!file->jitterBuffer());
        QVERIFY(!file->reliableAudio());

        // A file is already playing when the command under test arrives. A command that has no
        // effect can then be told from one that plays something, as playName() stays at this file.
        h->fieldRemote(CP::PROPERTY_PLAYBACK_CONTROL, u"PLAY: earlier.mp4"_qs);
        QVERIFY(file->isPlaying());
        h->server.clearWrites();
        h->fieldRemote(CP::PROPERTY_PLAYBACK_CONTROL, command);
        // An empty expectation means that the name is still that of the earlier file, also after
        // STOP, which closes the stream but starts no other.
        if (!played.isEmpty())
            QCOMPARE(file->playName(), played);
        else
            QCOMPARE(file->playName(), u"mp4:31/earlier"_qs);
        // Includes the command that the test itself has just written as the controller. In the
        // "complete" row that write is a COMPLETE too, which is why the check skips the first
        // entry.
        const QVariantList written =
            h->server.writesTo(CP::remoteControlName(h->CLIENT), CP::PROPERTY_PLAYBACK_CONTROL);
        // The first write is the controller's own.
        QCOMPARE(written.mid(1).contains(QVariant(CP::PLAYBACK_COMPLETE)), completed);
        if (completed)
            QVERIFY(file->isClosed());
    }

    // The controller's command stands while other properties of its object change, our own
    // status among them: only a new command plays the file again.
    void recordedFilePlaysOnlyOnItsCommand()
    {
        start();
        QVERIFY(h->admit(h->ADA));
        h->fieldRemote(CP::PROPERTY_PLAYBACK_CONTROL, u"PLAY: interview.mp4"_qs);
        // A QPointer, as the stream may be deleted during the log-out further down and would
        // otherwise leave a dangling pointer.
        const QPointer<FakeNetStream> file = h->recordedFileStream();
        QVERIFY(file);
        QCOMPARE(file->playCount(), 1);
        // Another property of the same object changes while the PLAY command still stands in it.
        // The play count must not move.
        h->fieldRemote(CP::PROPERTY_STATUS, u"Somebody else"_qs);
        h->server.settle();
        QCOMPARE(file->playCount(), 1);
        // The log-out writes our own status; the stream may go with it, but never plays again.
        h->connection->logout();
        h->server.settle();
        if (file)
            QCOMPARE(file->playCount(), 1);
    }

    void recordedFilePlaybackEndsWithComplete_data()
    {
        // Either status of the stream counts as the end of the file, and each must suffice without
        // the other.
        QTest::addColumn<QString>("code");
        QTest::newRow("stop") << u"NetStream.Play.Stop"_qs;
        QTest::newRow("buffer empty") << u"NetStream.Buffer.Empty"_qs;
    }

    void recordedFilePlaybackEndsWithComplete()
    {
        QFETCH(QString, code);
        start();
        QVERIFY(h->admit(h->ADA));
        h->fieldRemote(CP::PROPERTY_PLAYBACK_CONTROL, u"PLAY: interview.mp4"_qs);
        // Raises the status as the recordings server would when the file has run out; the answer
        // is COMPLETE written to the playback property.
        h->recordedFileStream()->emitStatus(code);
        h->server.settle();
        QCOMPARE(h->remote(CP::PROPERTY_PLAYBACK_CONTROL).toString(), CP::PLAYBACK_COMPLETE);
    }

    void playWithNobodyOnAirCompletesAtOnce()
    {
        start();
        h->fieldRemote(CP::PROPERTY_PLAYBACK_CONTROL, u"PLAY: interview.mp4"_qs);
        // The command is answered with COMPLETE although nothing was played, so the controller is
        // not left waiting. With no user admitted there is not even a recordings connection, as
        // the next check shows.
        QCOMPARE(h->remote(CP::PROPERTY_PLAYBACK_CONTROL).toString(), CP::PLAYBACK_COMPLETE);
        QVERIFY(!h->recordingsConnection());
    }

    // A command that comes while the recordings connection is down plays once it is back.
    void aFileAskedForWhileTheRecordingsConnectionIsDownPlaysWhenItIsBack()
    {
        start();
        QVERIFY(h->admit(h->ADA));
        FakeNetConnection* recordings = h->recordingsConnection();
        QVERIFY(recordings);
        recordings->drop(u"NetConnection.Connect.Closed"_qs);
        h->server.settle();
        h->fieldRemote(CP::PROPERTY_PLAYBACK_CONTROL, u"PLAY: interview.mp4"_qs);
        // The stream may be gone or merely idle while the connection is down. The test accepts
        // both.
        QVERIFY(!h->recordedFileStream() || !h->recordedFileStream()->isPlaying());
        // Exactly one retry interval. The command is not sent again by the test, so the file that
        // plays afterwards comes from the command kept in the property.
        h->clock.advance(ReceiverConnection::REMOTE_FILE_RECONNECT_INTERVAL_MS);
        h->server.settle();
        QVERIFY(recordings->isConnected());
        FakeNetStream* file = h->recordedFileStream();
        QVERIFY(file);
        QVERIFY(file->isPlaying());
        QCOMPARE(file->playName(), u"mp4:31/interview"_qs);
        // Once, although the command was both received while the connection was down and looked at
        // again after the reconnection.
        QCOMPARE(file->playCount(), 1);
    }

    void recordingsConnectionIsRetried()
    {
        start();
        QVERIFY(h->admit(h->ADA));
        FakeNetConnection* recordings = h->recordingsConnection();
        // Attempts are counted from here, and the checks below name the difference.
        const int before = recordings->connectCount();
        recordings->drop(u"NetConnection.Connect.Closed"_qs);
        h->server.settle();
        QVERIFY(!h->recordedFileStream() || !h->recordedFileStream()->isPlaying());
        // One millisecond short of the retry interval there is no new attempt; the next
        // millisecond makes it 10000 and brings exactly one.
        h->clock.advance(9999);
        QCOMPARE(recordings->connectCount(), before);
        h->clock.advance(1);
        QCOMPARE(recordings->connectCount(), before + 1);
        h->server.settle();
        QVERIFY(recordings->isConnected());
        QVERIFY(h->recordedFileStream());
        // Connected again: the timer has stopped.
        h->clock.advance(30000);
        // Three more intervals would fit into these 30 seconds, so a timer still running would
        // show in the count.
        QCOMPARE(recordings->connectCount(), before + 1);

        // An idle time-out reconnects at once; a network change does nothing.
        recordings->emitStatus(u"NetConnection.Connect.NetworkChange"_qs);
        QCOMPARE(recordings->connectCount(), before + 1);
        recordings->emitStatus(u"NetConnection.Connect.IdleTimeOut"_qs);
        // Follows with no time passed: the idle time-out does not wait for the retry timer.
        QCOMPARE(recordings->connectCount(), before + 2);
    }

    void liveDelayAndMicrophoneLevel()
    {
        start();
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        int delayEvents = 0;
        h->connection->addEventListener(ConnectionEvent::LIVE_DELAY_UPDATED,
                                        [&delayEvents](const Event&) { ++delayEvents; });
        FakeNetStream* incoming = h->player(h->live(h->ADA));
        // Set on the player of the user on air, from which the slot's delay is read at the next
        // tick.
        incoming->setLiveDelay(0.7);
        h->server.clearWrites();
        mic.setActivityLevel(42);
        // Four ticks of 50 ms. Each raises one delay event, which makes four, and every second one
        // writes the microphone level, which makes two writes of 42.
        h->clock.advance(200);
        const auto slotList = h->connection->vChannelSlots();
        QCOMPARE(slotList[0]->numDelay(), 0.7);
        // Ben is not on air, so there is no stream to measure, and -1 marks the delay as unknown.
        QCOMPARE(slotList[1]->numDelay(), -1.0);
        QCOMPARE(delayEvents, 4);
        // Every other tick: 100 ms apart.
        QCOMPARE(h->controlWrites(CP::PROPERTY_RECEIVER_ACTIVITY_LEVEL),
                 (QStringList{u"42"_qs, u"42"_qs}));
        // The level is the cue's: once no cue stream goes out it drops to 0, and no more is
        // written, so a receiver that sends no cue leaves the level to the one that does.
        QCOMPARE(h->connection->outgoingStreamCount(), 2);
        h->fieldActive(CP::PROPERTY_ACTIVE_OUTGOING, u""_qs);
        QCOMPARE(h->connection->outgoingStreamCount(), 0);
        h->server.clearWrites();
        // Eight ticks, with room for four writes of the level. A single 0 is written and then
        // none, although the microphone still reports 42.
        h->clock.advance(400);
        QCOMPARE(h->controlWrites(CP::PROPERTY_RECEIVER_ACTIVITY_LEVEL), QStringList{u"0"_qs});

        // No delay known: the buffer's length stands in.
        incoming->setLiveDelay(0);
        incoming->setBufferLength(0.3);
        // One tick is enough for the new value. The slots fetched earlier show it, as the list
        // holds pointers to the same objects.
        h->clock.advance(50);
        QCOMPARE(slotList[0]->numDelay(), 0.3);
    }

    void muteLatencyAndBufferTime()
    {
        start();
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        const auto users = h->connection->vConnectedUsers();
        FakeNetStream* ada = h->player(h->live(h->ADA));
        // Ada is on air, so muting her acts on the player at once as well as on her slot.
        h->connection->muteUser(users[0]);
        QVERIFY(!ada->receivesAudio());
        QVERIFY(h->connection->vChannelSlots()[0]->blnMute());
        h->connection->unmuteUser(users[0]);
        QVERIFY(ada->receivesAudio());

        // Muted off air: only the slot is marked, and it goes on air silent.
        h->connection->muteUser(users[1]);
        // Ada's player, the only one at this time, must not be affected by muting somebody else.
        QVERIFY(ada->receivesAudio());
        QVERIFY(h->connection->vChannelSlots()[1]->blnMute());
        // Changes the player that is running and is also kept for the next one, as Ben's player
        // shows after the switch.
        h->connection->setIncomingStreamBufferTime(3);
        QCOMPARE(ada->bufferTime(), 3.0);
        h->connection->activateIncomingStream(users[1]);
        h->server.settle();
        FakeNetStream* ben = h->player(h->live(h->BEN));
        QVERIFY(!ben->receivesAudio());
        QCOMPARE(ben->bufferTime(), 3.0);

        // Ada went off air with the switch, so her latency is not written. The same call for Ben,
        // who is on air, sets the property.
        h->connection->sendLatencyToUser(users[0], 0.4);
        QVERIFY(!h->active(CP::PROPERTY_LATENCY).isValid());
        h->connection->sendLatencyToUser(users[1], 0.4);
        QCOMPARE(h->active(CP::PROPERTY_LATENCY).toDouble(), 0.4);
    }

    // Built without start(), because the level is also asked for before the receiver connects. The
    // level needs somebody on air, audio arriving and the value from the field client; the steps
    // below take these away one at a time.
    void activityLevelOfTheUserOnAir()
    {
        h = std::make_unique<ReceiverConnectionHarness>();
        QVERIFY(h->startServices());
        h->create();
        QCOMPARE(h->connection->incomingStreamActivityLevel(), 0.0);
        QVERIFY(!h->connection->activeChannelSlot());
        // Connected, the active channel not yet joined: still no level.
        h->server.setLatencyMs(100);
        h->connectReceiver();
        // One latency period: long enough for shared objects to exist, as the next check confirms,
        // but not for the active channel to have been joined.
        h->clock.advance(100);
        QVERIFY(!h->server.sharedObjects().isEmpty());
        QCOMPARE(h->connection->incomingStreamActivityLevel(), 0.0);
        h->clock.advance(1000);
        h->server.settle();
        h->server.setLatencyMs(0);
        // Nobody on air: a level left behind is no level.
        h->fieldActive(CP::PROPERTY_ACTIVITY_LEVEL, 64);
        QCOMPARE(h->connection->incomingStreamActivityLevel(), 0.0);
        QVERIFY(h->admit(h->ADA));
        FakeNetStream* ada = h->player(h->live(h->ADA));
        QVERIFY(ada);
        // On air, but no audio arrives yet; then it does, and the field client's level shows.
        QCOMPARE(h->connection->incomingStreamActivityLevel(), 0.0);
        // A live delay above zero is the sign that audio is arriving. From then on the 64 written
        // earlier is reported.
        ada->setLiveDelay(0.08);
        QCOMPARE(h->connection->incomingStreamActivityLevel(), 64.0);
        h->fieldActive(CP::PROPERTY_ACTIVITY_LEVEL, QVariant());
        // With audio arriving but no value in the property the level is NaN, not 0. A caller has
        // to test for it with isnan(), as NaN compares unequal to everything.
        QVERIFY(std::isnan(h->connection->incomingStreamActivityLevel()));
        h->fieldActive(CP::PROPERTY_ACTIVITY_LEVEL, 37);
        // The stream stops delivering: the level drops although the client's value stays.
        ada->setLiveDelay(0);
        QCOMPARE(h->connection->incomingStreamActivityLevel(), 0.0);
        // A filled buffer counts as arriving audio too, even with a live delay of 0, and the level
        // returns to the property's 37.
        ada->setBufferLength(0.02);
        QCOMPARE(h->connection->incomingStreamActivityLevel(), 37.0);
        // The user leaves: nothing shows, whatever stays in the property.
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"REMOVE "_qs + h->ADA);
        QVERIFY(h->waitFor([&] { return h->connection->vConnectedUsers().isEmpty(); }));
        // The property still holds 37 after the removal, which shows that the 0 comes from nobody
        // being on air and not from a cleared value.
        QCOMPARE(h->active(CP::PROPERTY_ACTIVITY_LEVEL).toDouble(), 37.0);
        QCOMPARE(h->connection->incomingStreamActivityLevel(), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestReceiverConnectionStreams)
#include "tst_receiverconnection_streams.moc"
