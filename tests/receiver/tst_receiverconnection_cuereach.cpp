// Cue streams beyond what one connection to the media server carries: other connections carry
// them, and what no connection carries is reported, shown in its row and tried again.
#include "ReceiverConnectionHarness.h"

#include <QSet>

class TestReceiverConnectionCueReach : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReceiverConnectionHarness> h;
    FakeMicrophone mic;
    QStringList ids;

    // A primary receiver with `count` more field users in the web API than the harness has.
    void start(int count)
    {
        h = std::make_unique<ReceiverConnectionHarness>();
        QVERIFY(h->startServices());
        ids.clear();
        for (int i = 0; i < count; ++i) {
            const QString id = QString::number(70 + i);
            ids << id;
            h->web.addRecord(u"user"_qs, {{u"Id"_qs, u"6a1f0000000000000000050%1"_qs.arg(i)},
                                          {u"LegacyId"_qs, 70 + i},
                                          {u"Role"_qs, u"User"_qs},
                                          {u"Name"_qs, u"Reporter %1"_qs.arg(i)},
                                          {u"OwnedBy"_qs, h->CLIENT_ID},
                                          {u"Permissions"_qs, QJsonArray{u"stream"_qs}}});
        }
        h->create(true);
        h->connection->setMicMicrophone(&mic);
        h->connectReceiver();
    }

    QSet<QString> cuesOf(const QStringList& users) const
    {
        QSet<QString> names;
        for (const QString& id : users)
            names.insert(h->cue(id));
        return names;
    }
    QSet<QString> published() const
    {
        const QStringList names = h->server.publishedByClients();
        return {names.begin(), names.end()};
    }
    // Connected connections to the media server's "Pendrake", the control connection first.
    QList<FakeNetConnection*> mediaConnections() const
    {
        QList<FakeNetConnection*> found;
        for (FakeNetConnection* c : h->server.connections()) {
            if (c->isConnected() && !c->uri().endsWith(QLatin1String("/cfx/st")))
                found.append(c);
        }
        return found;
    }
    QStringList unheardSlots() const
    {
        QStringList found;
        for (const auto& slot : h->connection->vChannelSlots()) {
            if (slot->blnCueUnheard())
                found << slot->usrUser()->Id();
        }
        return found;
    }

private slots:
    void cleanup() { h.reset(); }

    void cueStreamsOneConnectionCannotCarryGoOnOthers_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("reporters");
        QTest::addColumn<int>("connections");
        // The control connection also plays the user on air.
        QTest::newRow("two streams a connection") << 2 << 6 << 4;
        QTest::newRow("four streams a connection") << 4 << 6 << 2;
    }

    void cueStreamsOneConnectionCannotCarryGoOnOthers()
    {
        QFETCH(int, limit);
        QFETCH(int, reporters);
        QFETCH(int, connections);
        start(reporters);
        h->server.setMaxStreamsPerConnection(limit);
        for (const QString& id : std::as_const(ids))
            QVERIFY(h->admit(id));
        QVERIFY(h->waitFor([&] { return published() == cuesOf(ids); }));
        const auto carriers = mediaConnections();
        QCOMPARE(carriers.size(), connections);
        for (FakeNetConnection* c : carriers)
            QVERIFY(h->server.streamsOn(c) <= limit);
        h->clock.advance(ReceiverConnection::CUE_REPORT_DELAY_MS);
        QVERIFY(h->alerts.alerts().isEmpty());
        QVERIFY(unheardSlots().isEmpty());
        QCOMPARE(h->connection->cueUnheardCount(), 0);

        // Cues switched off free their connections; the control connection stays.
        h->fieldActive(CP::PROPERTY_ACTIVE_OUTGOING, h->cue(ids.first()));
        QVERIFY(h->waitFor([&] { return published() == cuesOf({ids.first()}); }));
        QCOMPARE(mediaConnections(), QList<FakeNetConnection*>{carriers.first()});
    }

    void aCueStreamNoConnectionCarriesIsReportedShownAndRetried()
    {
        start(3);
        const QString onAir = ids.at(0);
        const QString second = ids.at(1);
        const QString third = ids.at(2);
        // The control connection carries the user on air and one cue; no second connection
        // gets in.
        h->server.setMaxStreamsPerConnection(2);
        h->server.setAcceptingConnections(false);
        for (const QString& id : std::as_const(ids))
            QVERIFY(h->admit(id));
        h->server.settle();
        QCOMPARE(published(), cuesOf({onAir}));
        h->clock.advance(ReceiverConnection::CUE_REPORT_DELAY_MS);
        QCOMPARE(h->alerts.alerts().size(), 1);
        QCOMPARE(h->alerts.alerts().first().request.title, ReceiverConnection::CUE_NOT_HEARD_TITLE);
        QVERIFY2(h->alerts.alerts().first().request.text.startsWith(
                     u"2 reporters do not hear the cue"_qs),
                 qPrintable(h->alerts.alerts().first().request.text));
        QCOMPARE(unheardSlots(), (QStringList{second, third}));

        // Still refused at the retry: not told again.
        h->clock.advance(ReceiverConnection::CUE_RETRY_INTERVAL_MS);
        h->server.settle();
        QCOMPARE(published(), cuesOf({onAir}));
        QCOMPARE(h->alerts.alerts().size(), 1);

        // A cue switched off is no longer missed.
        h->fieldActive(CP::PROPERTY_ACTIVE_OUTGOING, h->cue(onAir) + u',' + h->cue(second));
        QCOMPARE(unheardSlots(), QStringList{second});
        QCOMPARE(h->connection->cueUnheardCount(), 1);

        // The server lets a second connection in: the next retry is heard.
        h->server.setAcceptingConnections(true);
        h->clock.advance(ReceiverConnection::CUE_RETRY_INTERVAL_MS);
        QVERIFY(h->waitFor([&] { return published() == cuesOf({onAir, second}); }));
        QVERIFY(unheardSlots().isEmpty());
        QCOMPARE(h->connection->cueUnheardCount(), 0);
        QCOMPARE(mediaConnections().size(), 2);
        h->clock.advance(ReceiverConnection::CUE_RETRY_INTERVAL_MS);
        QCOMPARE(h->alerts.alerts().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestReceiverConnectionCueReach)
#include "tst_receiverconnection_cuereach.moc"
