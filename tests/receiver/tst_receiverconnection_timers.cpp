// Keep-alive and time-outs, reconnection with the probe, idle and daily resets.
#include "ReceiverConnectionHarness.h"

class TestReceiverConnectionTimers : public QObject
{
    Q_OBJECT

private:
    using Harness = ReceiverConnectionHarness;
    std::unique_ptr<ReceiverConnectionHarness> h;

    // The preferences callback runs between starting the services and creating the connection, so
    // that the timers are set up with the wanted values. The time given becomes the clock's
    // starting point, which the daily reset depends on.
    void start(bool primary = true, const QDateTime& at = ReceiverConnectionHarness::defaultStart(),
               const std::function<void()>& preferences = {})
    {
        h = std::make_unique<ReceiverConnectionHarness>(at);
        QVERIFY(h->startServices());
        // A default-constructed std::function tests as false, and calling it would throw.
        if (preferences)
            preferences();
        h->create(primary);
        h->connectReceiver();
    }

    // A keep-alive is an absolute time in milliseconds written as text. It is taken from the fake
    // clock, so ages stay exact however long the test really runs.
    QString keepAliveAgo(qint64 ms) const
    {
        return QString::number(h->clock.currentMSecsSinceEpoch() - ms);
    }

    // The primary receiver with time-outs on or off and these users admitted in order, each
    // with its last keep-alive written that long ago (NEVER: it writes none).
    static constexpr qint64 NEVER = -1;
    bool startWithLines(bool timeouts, const QList<std::pair<QString, qint64>>& keepAliveAges)
    {
        start(true, ReceiverConnectionHarness::defaultStart(),
              [timeouts] { Preferences::setTimeoutEnabled(timeouts); });
        if (QTest::currentTestFailed())
            return false;
        for (const auto& line : keepAliveAges) {
            if (!h->admit(line.first))
                return false;
        }
        for (const auto& [user, ageMs] : keepAliveAges) {
            if (ageMs != NEVER)
                h->field(CP::keepAlivePropertyName(user), keepAliveAgo(ageMs));
        }
        return true;
    }

private slots:
    void cleanup() { h.reset(); }

    void staleKeepAlives_data()
    {
        QTest::addColumn<bool>("timeouts");
        QTest::newRow("time-outs on") << true;
        QTest::newRow("time-outs off") << false;
    }

    void staleKeepAlives()
    {
        QFETCH(bool, timeouts);
        QVERIFY(startWithLines(timeouts,
                               {{Harness::ADA, 0}, {Harness::BEN, 31000}, {Harness::CLEO, NEVER}}));
        h->events.clear();
        h->server.clearWrites();

        h->clock.advance(15000);
        QCOMPARE(h->controlWrites(CP::PROPERTY_KEEP_ALIVE_RECEIVER),
                 QStringList{u"%1 15 45"_qs.arg(h->clock.currentMSecsSinceEpoch())});
        if (!timeouts) {
            QVERIFY(h->alerts.alerts().isEmpty());
            QCOMPARE(h->connection->vConnectedUsers().size(), 3);
            return;
        }
        // 46 s old: over the 45 s time-out.
        QCOMPARE(h->alerts.alerts().size(), 1);
        const AlertRequest alert = h->alerts.alerts().first().request;
        QCOMPARE(alert.title, u"Connection failure"_qs);
        QCOMPARE(alert.text, u"Lost connection to Ben Field"_qs);
        QCOMPARE(alert.buttons, QStringList{u"Ok"_qs});
        QCOMPARE(h->events, QStringList{u"disconnected 58"_qs});
        QCOMPARE(h->connection->vConnectedUsers().size(), 2);
        // The alert closes by itself.
        QCOMPARE(h->alerts.openCount(), 1);
        h->clock.advance(15000);
        QCOMPARE(h->alerts.openCount(), 0);
    }

    // A line whose field client has gone quiet shows it from the time-out on, whether or not
    // time-outs remove it; it can still go on air.
    void aStaleLineIsMarkedUntilItSpeaksOrGoes_data() { staleKeepAlives_data(); }
    void aStaleLineIsMarkedUntilItSpeaksOrGoes()
    {
        QFETCH(bool, timeouts);
        QVERIFY(startWithLines(timeouts,
                               {{Harness::ADA, 0}, {Harness::BEN, 40000}, {Harness::CLEO, NEVER}}));
        const auto slotList = h->connection->vChannelSlots();
        h->clock.advance(1000);
        QCOMPARE(slotList[1]->numNoContact(), -1);
        h->clock.advance(5000); // 46 s since Ben's last keep-alive
        QCOMPARE(slotList[0]->numNoContact(), -1);
        QCOMPARE(slotList[1]->numNoContact(), 46);
        QCOMPARE(slotList[2]->numNoContact(), -1);
        h->clock.advance(2000);
        QCOMPARE(slotList[1]->numNoContact(), 48);
        if (timeouts) {
            // Until the keep-alive's tick removes it.
            h->clock.advance(7000);
            QCOMPARE(h->events.filter(u"disconnected"_qs), QStringList{u"disconnected 58"_qs});
            return;
        }
        h->connection->activateIncomingStream(h->connection->vConnectedUsers().at(1));
        h->server.settle();
        QVERIFY(h->player(h->live(h->BEN)));
        QVERIFY(slotList[1]->blnActive());
        h->field(CP::keepAlivePropertyName(h->BEN), keepAliveAgo(0));
        h->clock.advance(1000);
        QCOMPARE(slotList[1]->numNoContact(), -1);
        h->clock.advance(60000);
        QCOMPARE(h->connection->vConnectedUsers().size(), 3);
    }

    void severalTimeOutsInOneTick()
    {
        QVERIFY(startWithLines(true, {{Harness::ADA, 60000}, {Harness::BEN, 60000}}));
        h->events.clear();
        h->server.clearWrites();
        h->clock.advance(15000);
        // Both REMOVEs go out; the property holds the last, so only that one is acted on.
        QCOMPARE(h->alerts.alerts().size(), 2);
        QCOMPARE(h->controlWrites().filter(CP::COMMAND_REMOVE),
                 (QStringList{u"REMOVE 57"_qs, u"REMOVE 58"_qs}));
        QCOMPARE(h->events, QStringList{u"disconnected 58"_qs});
        h->clock.advance(15000);
        QCOMPARE(h->alerts.alerts().size(), 3);
        QCOMPARE(h->events, (QStringList{u"disconnected 58"_qs, u"disconnected 57"_qs}));
        // The keep-alive goes on with nobody connected.
        h->server.clearWrites();
        h->clock.advance(15000);
        QCOMPARE(h->controlWrites(CP::PROPERTY_KEEP_ALIVE_RECEIVER).size(), 1);
    }

    // Time without the server is nobody's silence: a reporter who keeps its keep-alive fresh
    // stays, whether the receiver's own link was down or the server stalled.
    void noTimeOutsWhileTheServerDoesNotAnswer_data()
    {
        QTest::addColumn<bool>("linkLost");
        QTest::newRow("link lost") << true;
        QTest::newRow("server stalls") << false;
    }

    void noTimeOutsWhileTheServerDoesNotAnswer()
    {
        QFETCH(bool, linkLost);
        QVERIFY(startWithLines(true, {{Harness::ADA, 0}}));
        if (linkLost) {
            h->server.setAcceptingConnections(false);
            h->server.closeConnections();
        } else {
            h->server.setLatencyMs(60000);
        }
        h->server.settle();
        // The reporter goes on writing its keep-alive every 10 s.
        for (int i = 0; i < 12; ++i) {
            if (i == 6) {
                h->server.setAcceptingConnections(true);
                h->server.setLatencyMs(0);
            }
            h->clock.advance(10000);
            h->server.setProperty(CP::channelControlName(h->CLIENT),
                                  CP::keepAlivePropertyName(h->ADA), keepAliveAgo(0));
            h->server.settle();
        }
        QVERIFY(h->alerts.alerts().isEmpty());
        QCOMPARE(h->connection->vConnectedUsers().size(), 1);
        QVERIFY(h->controlWrites().filter(CP::COMMAND_REMOVE).isEmpty());
        QCOMPARE(h->connection->status(), CP::STATUS_STREAMING);

        // Once the server answers, a reporter that falls silent is timed out as before.
        h->clock.advance(60000);
        QCOMPARE(h->alerts.alerts().size(), 1);
        QCOMPARE(h->connection->vConnectedUsers().size(), 0);
    }

    // A media server that stops answering is logged once, and once when it answers again.
    void aStalledServerIsLoggedOnceEachWay()
    {
        start();
        QVERIFY(h->admit(h->ADA));
        // Longer than the 15 s between keep-alives, so the answer to one cannot be back when the
        // next is due.
        h->server.setLatencyMs(20000);
        // The expected message has to be announced before the ticks that cause it; the test fails
        // if it does not come.
        QTest::ignoreMessage(QtDebugMsg, "The media server does not answer; keep-alive time-outs "
                                         "wait until it does");
        for (int i = 0; i < 4; ++i)
            h->clock.advance(15000);
        h->server.setLatencyMs(0);
        QTest::ignoreMessage(QtDebugMsg, "The media server answers again");
        for (int i = 0; i < 4; ++i)
            h->clock.advance(15000);
    }

    // Each shared object asks to join once per session, also after a reconnection.
    void oneUsePerObjectAndSession()
    {
        start();
        QVERIFY(h->admit(h->ADA));
        h->server.closeConnections();
        h->server.settle();
        h->clock.advance(10000);
        QVERIFY(h->server.connections().first()->isConnected());
        for (const QString& name :
             {CP::activeChannelName(h->CLIENT), CP::channelControlName(h->CLIENT),
              CP::remoteControlName(h->CLIENT)}) {
            // Two sessions make two requests in total, one before and one after the reconnection.
            // A third would mean that an object asked twice in one session.
            QCOMPARE(h->server.useCount(name), 2);
            QCOMPARE(h->server.joinedCount(name), 1);
        }
        // Still heard: a reporter who asks is admitted.
        QVERIFY(h->admit(h->BEN));
        QCOMPARE(h->connection->vConnectedUsers().size(), 2);
    }

    void reconnectsEveryTenSeconds()
    {
        start();
        QVERIFY(h->admit(h->ADA));
        // The first session's log is waited for here, so that the count of 2 further down can come
        // only from the reconnection.
        QVERIFY(h->waitFor([this] { return h->receiverSessionLogs() == 1; }));
        FakeNetConnection* control = h->server.connections().first();
        h->server.setAcceptingConnections(false);
        h->server.closeConnections();
        h->server.settle();
        QCOMPARE(h->connection->status(), CP::STATUS_RECONNECTING);
        QVERIFY(!h->player(h->live(h->ADA)));

        // The first retry is due 10000 ms after the loss; one millisecond earlier the original
        // attempt is still the only one.
        h->clock.advance(9999);
        QCOMPARE(control->connectCount(), 1);
        h->clock.advance(1);
        QCOMPARE(control->connectCount(), 2);
        h->clock.advance(10000); // failed again: the timer goes on
        // A failed attempt does not end the retries: the next follows after another 10 s.
        QCOMPARE(control->connectCount(), 3);
        QCOMPARE(control->uri(), u"rtmp://media.test/Pendrake"_qs);

        h->server.setAcceptingConnections(true);
        h->clock.advance(10000);
        QCOMPARE(control->connectCount(), 4);
        QVERIFY(control->isConnected());
        // Joined again in full; users stay, the user on air is heard again.
        QCOMPARE(h->connection->status(), CP::STATUS_STREAMING);
        // One joined client, not two: the join of the lost session must not linger beside the new
        // one.
        QCOMPARE(h->server.joinedCount(CP::channelControlName(h->CLIENT)), 1);
        QCOMPARE(h->connection->vConnectedUsers().size(), 1);
        QVERIFY(h->player(h->live(h->ADA)));
        // The probe starts once per successful connection. The two failed attempts in between do
        // not count.
        QCOMPARE(h->probe->starts(), 2);
        QVERIFY(h->waitFor([this] { return h->receiverSessionLogs() == 2; }));
        h->clock.advance(60000);
        // A minute would hold six more retries if the timer were still running.
        QCOMPARE(control->connectCount(), 4);
    }

    void cueStreamsArePublishedAnewAfterAReconnection()
    {
        start();
        QVERIFY(h->admit(h->ADA));
        QCOMPARE(h->server.publishedByClients(), QStringList{h->cue(h->ADA)});
        h->server.closeConnections();
        h->server.settle();
        // The streams end with the link, so what is found after the reconnection has been
        // published again.
        QVERIFY(h->server.publishedByClients().isEmpty());
        h->clock.advance(10000);
        h->server.settle();
        QCOMPARE(h->server.publishedByClients(), QStringList{h->cue(h->ADA)});
    }

    void aRestartedServerGetsTheChannelsBack()
    {
        start();
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        const int played = h->server.playsOf(h->live(h->ADA));
        h->server.restart();
        h->clock.advance(10000);
        h->server.settle();
        // The stream on air is played once again, not played, closed and played.
        QCOMPARE(h->server.playsOf(h->live(h->ADA)) - played, 1);
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_INCOMING).toString(), h->ADA);
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_OUTGOING).toString(),
                 h->cue(h->ADA) + u',' + h->cue(h->BEN));
        QCOMPARE(h->control(CP::PROPERTY_CONNECTED_USERS).toString(), u"57,58"_qs);
        QCOMPARE(h->connection->status(), CP::STATUS_STREAMING);
        QVERIFY(h->player(h->live(h->ADA)));
        QCOMPARE(h->server.publishedByClients().size(), 2);
        const auto slotList = h->connection->vChannelSlots();
        QVERIFY(slotList[0]->blnActive() && slotList[0]->blnTxActive() &&
                slotList[1]->blnTxActive());
    }

    void probeFailureReconnectsAConnectionThatIsStillUp()
    {
        start();
        QVERIFY(h->waitFor([this] { return h->receiverSessionLogs() == 1; }));
        FakeNetConnection* control = h->server.connections().first();
        // A good report changes nothing; the bad one alone sets off the reconnection, although the
        // link itself never closed.
        h->probe->report(true);
        QCOMPARE(h->connection->status(), CP::STATUS_WAITING);
        h->probe->report(false);
        QCOMPARE(h->connection->status(), CP::STATUS_RECONNECTING);
        // The usual 10 s wait applies here too, and one attempt is enough because the server has
        // been accepting all along.
        h->clock.advance(10000);
        QCOMPARE(control->connectCount(), 2);
        QCOMPARE(h->connection->status(), CP::STATUS_WAITING);
        QVERIFY(h->waitFor([this] { return h->receiverSessionLogs() == 2; }));
    }

    void idleReset()
    {
        start(true, ReceiverConnectionHarness::defaultStart(), [] {
            Preferences::setIdleResetEnabled(true);
            Preferences::setIdleResetHours(2);
        });
        const qint64 hour = 3600000;
        // Runs up to the last millisecond before the two hours are over, so that a reset that
        // comes early is caught.
        h->clock.advance(2 * hour - 1);
        QVERIFY(!h->events.contains(ConnectionEvent::RESET_NOW));
        h->clock.advance(1);
        QCOMPARE(h->events.count(ConnectionEvent::RESET_NOW), 1);

        // Never while a user is connected; a full period again after the last one left.
        h->events.clear();
        QVERIFY(h->admit(h->ADA));
        // More than two full periods go by with Ada connected, so the count must be stopped and
        // not merely started late.
        h->clock.advance(5 * hour);
        QVERIFY(!h->events.contains(ConnectionEvent::RESET_NOW));
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"REMOVE 57"_qs);
        h->clock.advance(2 * hour - 1);
        QVERIFY(!h->events.contains(ConnectionEvent::RESET_NOW));
        h->clock.advance(1);
        QVERIFY(h->events.contains(ConnectionEvent::RESET_NOW));

        // A new period restarts the count; the same period leaves it alone.
        h->events.clear();
        h->clock.advance(hour);
        // One hour of two has passed. If the unchanged setting restarted the count, the reset
        // would come an hour later than checked below.
        Preferences::setIdleResetHours(2);
        h->connection->updateSettings();
        h->clock.advance(hour);
        QCOMPARE(h->events.count(ConnectionEvent::RESET_NOW), 1);
        Preferences::setIdleResetHours(3);
        h->connection->updateSettings();
        // The three hours count from the change of the setting, so the second reset comes exactly
        // 3 h after it.
        h->clock.advance(3 * hour - 1);
        QCOMPARE(h->events.count(ConnectionEvent::RESET_NOW), 1);
        h->clock.advance(1);
        QCOMPARE(h->events.count(ConnectionEvent::RESET_NOW), 2);
    }

    // A period of 0 never resets, whether idle reset is on or off; the last removal leaves
    // it so.
    void idlePeriodOfNothingNeverResets_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("idle reset on") << true;
        QTest::newRow("idle reset off") << false;
    }

    void idlePeriodOfNothingNeverResets()
    {
        QFETCH(bool, enabled);
        start(true, ReceiverConnectionHarness::defaultStart(), [enabled] {
            Preferences::setIdleResetEnabled(enabled);
            Preferences::setIdleResetHours(0);
        });
        QVERIFY(h->admit(h->ADA));
        // Counted while Ada is connected, when no idle count is running; the same number after her
        // removal shows that none was started.
        const int timers = h->clock.activeTimerCount();
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"REMOVE 57"_qs);
        QVERIFY(h->events.contains(u"disconnected 57"_qs));
        // A timer of length 0 would already have fired within these few milliseconds.
        h->clock.advance(5);
        QVERIFY(!h->events.contains(ConnectionEvent::RESET_NOW));
        // No timer of nothing runs.
        QCOMPARE(h->clock.activeTimerCount(), timers);
    }

    void dailyReset_data()
    {
        QTest::addColumn<QTime>("setAt");
        QTest::addColumn<qint64>("firstTickAfterMs");
        // The reset is at 03:00. From 10:00 that is 17 h ahead, on the next day; from 02:00 it is
        // 1 h ahead, on the same day.
        QTest::newRow("set at 10:00") << QTime(10, 0) << qint64(17) * 3600000;
        QTest::newRow("set at 02:00") << QTime(2, 0) << qint64(1) * 3600000;
    }

    void dailyReset()
    {
        QFETCH(QTime, setAt);
        QFETCH(qint64, firstTickAfterMs);
        start(true, QDateTime(QDate(2024, 3, 4), setAt), [] {
            Preferences::setDailyResetEnabled(true);
            // Only the time of day counts: the date stored with it lies long before the start of
            // the clock and must not make the reset overdue.
            Preferences::setDailyResetTime(QDateTime(QDate(2000, 2, 1), QTime(3, 0)));
        });
        h->clock.advance(firstTickAfterMs - 1);
        QVERIFY(!h->events.contains(ConnectionEvent::RESET_NOW));
        h->clock.advance(1);
        QCOMPARE(h->clock.currentDateTime().time(), QTime(3, 0));
        QCOMPARE(h->events.count(ConnectionEvent::RESET_NOW), 1);
    }

    void dailyResetWaitsForTheNextDayWhileUsersAreOn()
    {
        start(true, QDateTime(QDate(2024, 3, 4), QTime(10, 0)), [] {
            Preferences::setDailyResetEnabled(true);
            Preferences::setDailyResetTime(QDateTime(QDate(2000, 2, 1), QTime(3, 0)));
        });
        QVERIFY(h->admit(h->ADA));
        // 17 h after 10:00 is 03:00, the time of the reset, and it is passed over because Ada is
        // connected.
        h->clock.advance(17 * qint64(3600000));
        QVERIFY(!h->events.contains(ConnectionEvent::RESET_NOW));
        h->field(CP::PROPERTY_CHANNEL_CONTROL, u"REMOVE 57"_qs);
        // The missed reset is not made up for when the last user leaves; it waits for 03:00 on the
        // following day, a full 24 h on.
        h->clock.advance(24 * qint64(3600000) - 1);
        QVERIFY(!h->events.contains(ConnectionEvent::RESET_NOW));
        h->clock.advance(1);
        QCOMPARE(h->clock.currentDateTime(), QDateTime(QDate(2024, 3, 6), QTime(3, 0)));
        QVERIFY(h->events.contains(ConnectionEvent::RESET_NOW));
    }
};

QTEST_GUILESS_MAIN(TestReceiverConnectionTimers)
#include "tst_receiverconnection_timers.moc"
