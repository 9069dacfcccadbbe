// Ends that meet something else on the way: a second logout, an exit during a logout, a reset
// or the cue list while the end waits.
#include "ReceiverConnectionHarness.h"

#include <QCoreApplication>

class TestReceiverConnectionEnd : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReceiverConnectionHarness> h;

    void start(bool primary)
    {
        h = std::make_unique<ReceiverConnectionHarness>();
        QVERIFY(h->startServices());
        h->create(primary);
        h->connectReceiver();
    }

    void end(bool shutDown)
    {
        if (shutDown)
            h->connection->shutDown();
        else
            h->connection->logout();
    }

private slots:
    void cleanup()
    {
        QCoreApplication::sendPostedEvents();
        h.reset();
    }

    // The second request comes after the first removal, while the server has not yet taken
    // the OPEN that followed it: the removals stay one exchange at a time, each user once.
    void aSecondEndDuringTheRemovalsRemovesEachUserOnce_data()
    {
        QTest::addColumn<bool>("firstShutDown");
        QTest::addColumn<bool>("secondShutDown");
        QTest::addColumn<QStringList>("ending");
        QTest::addColumn<QString>("laterCause");
        const QStringList loggedOut{u"loggedOut"_qs};
        const QStringList shutDown{u"shutDown"_qs, u"loggedOut"_qs};
        QTest::newRow("logout twice")
            << false << false << loggedOut << ReceiverConnection::REMOVAL_LOGOUT;
        QTest::newRow("exit during a logout")
            << false << true << shutDown << ReceiverConnection::REMOVAL_EXIT;
        QTest::newRow("shutdown twice")
            << true << true << shutDown << ReceiverConnection::REMOVAL_EXIT;
        QTest::newRow("logout during a shutdown")
            << true << false << shutDown << ReceiverConnection::REMOVAL_EXIT;
    }

    void aSecondEndDuringTheRemovalsRemovesEachUserOnce()
    {
        QFETCH(bool, firstShutDown);
        QFETCH(bool, secondShutDown);
        QFETCH(QStringList, ending);
        QFETCH(QString, laterCause);
        start(true);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        QVERIFY(h->admit(h->CLEO));
        h->events.clear();
        h->server.clearWrites();
        h->server.setLatencyMs(5);

        end(firstShutDown);
        const QString first = u"disconnected "_qs + h->ADA;
        for (int ms = 0; ms < 1000 && !h->events.contains(first); ++ms)
            h->advance(1, 1);
        QVERIFY(h->events.contains(first));
        end(secondShutDown);
        h->advance(1000);

        QStringList removals;
        for (const FakeMediaServer::Write& w : h->server.writes()) {
            if (w.byField || w.key != CP::PROPERTY_CHANNEL_CONTROL ||
                !w.value.toString().startsWith(CP::COMMAND_REMOVE))
                continue;
            removals.append(w.value.toString());
            QVERIFY2(!w.beforeLastAnswer, qPrintable(w.value.toString()));
        }
        QCOMPARE(removals,
                 (QStringList{u"REMOVE 57"_qs, u"REMOVE 58"_qs, u"REMOVE "_qs + h->CLEO}));
        QCOMPARE(
            h->events,
            (QStringList{first, u"disconnected 58"_qs, u"disconnected "_qs + h->CLEO} + ending));
        QCOMPARE(h->connection->removalCause(h->CLEO), laterCause);
    }

    // Whatever comes after it, an end is told once, and an exit after a logout still ends.
    void anEndIsToldOnce_data()
    {
        QTest::addColumn<bool>("primary");
        QTest::addColumn<bool>("secondShutDown");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("another receiver, logout twice")
            << false << false << QStringList{u"loggedOut"_qs};
        QTest::newRow("another receiver, exit after the logout")
            << false << true << QStringList{u"loggedOut"_qs, u"shutDown"_qs};
        QTest::newRow("primary, logout twice") << true << false << QStringList{u"loggedOut"_qs};
        QTest::newRow("primary, exit after the logout")
            << true << true << QStringList{u"loggedOut"_qs, u"shutDown"_qs};
    }

    void anEndIsToldOnce()
    {
        QFETCH(bool, primary);
        QFETCH(bool, secondShutDown);
        QFETCH(QStringList, expected);
        start(primary);
        QVERIFY(h->waitFor([this] { return h->connection->session() != nullptr; }));
        h->events.clear();
        h->connection->logout();
        h->advance(100);
        QCOMPARE(h->events, QStringList{u"loggedOut"_qs});
        end(secondShutDown);
        h->advance(ReceiverConnection::SHUT_DOWN_BOUND_MS + 100);
        QCOMPARE(h->events, expected);
    }

    // The daily moment comes while the logout waits for the web API: the connection that is
    // ending asks for no reset, which would end it a second time.
    void noResetOnceTheEndHasBegun()
    {
        start(true);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->waitFor([this] { return h->web.sessionLogs().size() == 2; }));
        Preferences::setDailyResetEnabled(true);
        Preferences::setDailyResetTime(h->clock.currentDateTime().addSecs(3));
        h->connection->updateSettings();
        h->web.holdAnswers(true);
        h->events.clear();
        h->connection->logout();
        h->advance(5000);
        QCOMPARE(h->events, QStringList{u"disconnected 57"_qs});
        h->web.holdAnswers(false);
        h->web.releaseHeldAnswers();
        h->advance(100);
        QCOMPARE(h->events, (QStringList{u"disconnected 57"_qs, u"loggedOut"_qs}));
    }

    // A cue list written while the end waits for the web API (a remote that has not seen the
    // logout yet) publishes nothing: nobody hears the cue on the way out.
    void nothingIsPublishedOnTheWayOut()
    {
        start(true);
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->waitFor([this] { return h->web.sessionLogs().size() == 2; }));
        const int published = h->server.publishesOf(h->cue(h->ADA));
        h->web.holdAnswers(true);
        h->connection->logout();
        h->advance(200);
        QVERIFY(h->connection->vConnectedUsers().isEmpty());
        h->fieldActive(CP::PROPERTY_ACTIVE_OUTGOING, h->cue(h->ADA));
        h->advance(200);
        QCOMPARE(h->server.publishesOf(h->cue(h->ADA)), published);
        QVERIFY(h->server.publishedByClients().isEmpty());
        h->web.holdAnswers(false);
        h->web.releaseHeldAnswers();
        h->advance(100);
        QVERIFY(h->events.contains(ConnectionEvent::LOGGED_OUT));
    }
};

QTEST_GUILESS_MAIN(TestReceiverConnectionEnd)
#include "tst_receiverconnection_end.moc"
