// The preview: a user not on air played by a stream of the preview factory, beside the user on
// air, and closed when it ends, when its user goes on air or leaves, and with the connection.
#include "ReceiverConnectionHarness.h"

namespace {

// Makes the fakes of the server and keeps the streams it made, as the preview device's
// factory would.
class PreviewFactory final : public IRtmpFactory
{
public:
    explicit PreviewFactory(FakeMediaServer& server) : _fakes(server) {}

    std::unique_ptr<INetConnection> createConnection() override
    {
        return _fakes.createConnection();
    }
    std::unique_ptr<INetStream> createStream(INetConnection* connection) override
    {
        auto stream = _fakes.createStream(connection);
        // Ownership goes to the caller, so the stream is remembered through a QPointer that turns
        // null once the caller destroys it.
        made << qobject_cast<FakeNetStream*>(stream.get());
        return stream;
    }
    std::unique_ptr<IRemoteSharedObject> getRemote(const QString& name, const QString& uri,
                                                   bool persistent) override
    {
        return _fakes.getRemote(name, uri, persistent);
    }

    // The streams still there that play a name.
    QList<FakeNetStream*> playing(const QString& name) const
    {
        // Streams already destroyed are null in the list and are skipped, as are those that have
        // stopped playing.
        QList<FakeNetStream*> found;
        for (const auto& stream : made) {
            if (stream && stream->isPlaying() && stream->playName() == name)
                found << stream.data();
        }
        return found;
    }
    int open() const
    {
        int count = 0;
        for (const auto& stream : made)
            count += stream && stream->isPlaying() ? 1 : 0;
        return count;
    }

    // Entries are not taken out when a stream closes, so size() counts the streams made so far and
    // open() those playing now. An unchanged size proves that no new stream was asked for.
    QList<QPointer<FakeNetStream>> made;

private:
    // Works on the same fake server as the connection's own factory, so a preview can play the
    // names published there.
    FakeRtmpFactory _fakes;
};

} // namespace

// Gives the connection a second factory for previews, so a test can tell by its origin whether a
// stream is the preview or the one on air.
class TestReceiverConnectionPreview : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReceiverConnectionHarness> h;
    // The connection gets this as a raw pointer and does not own it, so it has to outlive the
    // connection.
    std::unique_ptr<PreviewFactory> preview;

    // Ada on air, Ben and Cleo waiting, the preview device there.
    void start()
    {
        h = std::make_unique<ReceiverConnectionHarness>();
        QVERIFY(h->startServices());
        h->create(true);
        // Needs the harness's server, so it comes after create(), and it is handed over before
        // connecting.
        preview = std::make_unique<PreviewFactory>(h->server);
        h->connection->setPreviewRtmp(preview.get());
        h->connectReceiver();
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        QVERIFY(h->admit(h->CLEO));
        QVERIFY(h->player(h->live(h->ADA)));
        h->events.clear();
    }
    // Users are listed in the order of admission: 0 is Ada, 1 is Ben, 2 is Cleo.
    ORVUserPtr user(int index) const { return h->connection->vConnectedUsers().at(index); }
    // The stream on air: the one of the connection's own factory.
    FakeNetStream* onAir(const QString& id) const
    {
        // A previewed user has a stream under the same live name, so the streams made by the
        // preview factory are left out; what remains comes from the connection's own factory.
        for (FakeNetStream* stream : h->playersOf(h->live(id))) {
            if (!preview->made.contains(stream))
                return stream;
        }
        return nullptr;
    }

private slots:
    void cleanup()
    {
        // The connection goes first, since it may still use the factory while it is being
        // destroyed.
        h.reset();
        preview.reset();
    }

    void playsAUserOffAirBesideTheUserOnAir()
    {
        start();
        // Set to a value other than 0 so that the two streams can be told apart: Ada's must take
        // the 2.5 seconds, the preview must stay at 0.
        h->connection->setIncomingStreamBufferTime(2.5);
        QVERIFY(h->connection->canPreview());
        h->connection->previewUser(user(1));
        h->server.settle();
        const QList<FakeNetStream*> ben = preview->playing(h->live(h->BEN));
        QCOMPARE(ben.size(), 1);
        // Played as the stream on air is, and never buffered.
        QCOMPARE(ben[0]->bufferTime(), 0.0);
        QVERIFY(!ben[0]->reliableAudio());
        QVERIFY(ben[0]->hardwareDecoder());
        QVERIFY(ben[0]->jitterBuffer());
        QVERIFY(ben[0]->hasCallHandler());
        QCOMPARE(h->connection->previewedUser(), user(1));
        QCOMPARE(h->events, QStringList{u"previewChanged 58"_qs});
        // The user on air is untouched and nobody else is put on air.
        FakeNetStream* ada = onAir(h->ADA);
        QVERIFY(ada);
        QCOMPARE(ada->bufferTime(), 2.5);
        QVERIFY(!onAir(h->BEN));
        QCOMPARE(h->active(CP::PROPERTY_ACTIVE_INCOMING).toString(), h->ADA);
        QVERIFY(h->connection->vChannelSlots().at(0)->blnActive());
        QVERIFY(!h->connection->vChannelSlots().at(1)->blnActive());

        // One preview at a time: Cleo's replaces Ben's.
        h->connection->previewUser(user(2));
        h->server.settle();
        QVERIFY(preview->playing(h->live(h->BEN)).isEmpty());
        QCOMPARE(preview->playing(h->live(h->CLEO)).size(), 1);
        // Counts open previews under whatever name, so a leftover stream would show here too.
        QCOMPARE(preview->open(), 1);
        QCOMPARE(h->connection->previewedUser(), user(2));

        // The user on air, the one previewed already and a stranger change nothing.
        const int made = int(preview->made.size());
        h->connection->previewUser(user(0));
        h->connection->previewUser(user(2));
        h->connection->previewUser(ReceiverConnectionHarness::makeUser(u"99"_qs, u"99"_qs));
        h->server.settle();
        // Three requests were made and no stream was created for them; the event list below
        // likewise holds just the two real changes.
        QCOMPARE(preview->made.size(), made);
        QCOMPARE(h->connection->previewedUser(), user(2));
        QCOMPARE(h->events,
                 (QStringList{u"previewChanged 58"_qs, u"previewChanged "_qs + h->CLEO}));
        QVERIFY(onAir(h->ADA));
    }

    // The second column says whether Ada must still be on air afterwards. It is false where Ben
    // takes her place and where the connection itself ends.
    void endsWithItsUserAndTheConnection_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("onAirStays");
        QTest::newRow("operator ends it") << u"end"_qs << true;
        QTest::newRow("user goes on air") << u"on air"_qs << false;
        QTest::newRow("on air by another party") << u"on air elsewhere"_qs << false;
        QTest::newRow("user is removed") << u"removed"_qs << true;
        QTest::newRow("user stops publishing") << u"unpublished"_qs << true;
        QTest::newRow("log out") << u"logout"_qs << false;
        QTest::newRow("connection lost") << u"lost"_qs << false;
        QTest::newRow("disposed") << u"dispose"_qs << false;
        QTest::newRow("preview device becomes the one on air") << u"same device"_qs << true;
    }

    void endsWithItsUserAndTheConnection()
    {
        QFETCH(QString, cause);
        QFETCH(bool, onAirStays);
        start();
        // Ben has to be publishing first, or the row in which he stops would have nothing to end.
        h->server.publishLive(h->live(h->BEN));
        h->connection->previewUser(user(1));
        h->server.settle();
        QCOMPARE(preview->open(), 1);
        // Drops the event raised when the preview began, so that the single one counted below is
        // that of its end.
        h->events.clear();

        if (cause == u"end"_qs)
            h->connection->previewUser(nullptr);
        else if (cause == u"on air"_qs)
            h->connection->activateIncomingStream(user(1));
        else if (cause == u"on air elsewhere"_qs)
            h->fieldActive(CP::PROPERTY_ACTIVE_INCOMING, h->BEN);
        else if (cause == u"removed"_qs)
            h->field(CP::PROPERTY_CHANNEL_CONTROL, u"REMOVE 58"_qs);
        else if (cause == u"unpublished"_qs)
            h->server.unpublishLive(h->live(h->BEN));
        else if (cause == u"logout"_qs)
            h->connection->logout();
        else if (cause == u"lost"_qs)
            h->server.closeConnections();
        else if (cause == u"dispose"_qs)
            h->connection->dispose();
        else if (cause == u"same device"_qs)
            h->connection->setPreviewDeviceApart(false);
        h->server.settle();

        QCOMPARE(preview->open(), 0);
        QVERIFY(!h->connection->previewedUser());
        QVERIFY(h->events.contains(ConnectionEvent::PREVIEW_CHANGED));
        // An entry equal to the bare event name carries no user id, unlike "previewChanged 58" at
        // the start: nobody is previewed any more.
        QCOMPARE(h->events.count(ConnectionEvent::PREVIEW_CHANGED), 1);
        if (onAirStays)
            QVERIFY(onAir(h->ADA));
        // The prefix covers both rows that put Ben on air, by the operator and by another party.
        if (cause.startsWith(u"on air"_qs))
            QVERIFY(onAir(h->BEN));
    }

    void noPreviewWhileItsDeviceIsTheOneOnAir()
    {
        start();
        h->connection->setPreviewDeviceApart(false);
        QVERIFY(!h->connection->canPreview());
        // The event comes although no preview was open, because what canPreview() answers has
        // changed.
        QCOMPARE(h->events, QStringList{ConnectionEvent::PREVIEW_CHANGED});
        h->connection->previewUser(user(1));
        h->server.settle();
        // The request is refused before a stream is made, not made and then closed.
        QVERIFY(preview->made.isEmpty());
        h->connection->setPreviewDeviceApart(true);
        h->connection->previewUser(user(1));
        h->server.settle();
        QCOMPARE(preview->open(), 1);
    }

    void nothingWithoutAPreviewDevice()
    {
        // Set up without start(), which would hand over a preview factory.
        h = std::make_unique<ReceiverConnectionHarness>();
        QVERIFY(h->startServices());
        h->create(true);
        h->connectReceiver();
        QVERIFY(h->admit(h->ADA));
        QVERIFY(h->admit(h->BEN));
        QVERIFY(!h->connection->canPreview());
        // Without a preview factory there is no list of made streams to look at, so the server's
        // own count is compared before and after the request.
        const qsizetype streams = h->server.streams().size();
        h->connection->previewUser(user(1));
        h->server.settle();
        QCOMPARE(h->server.streams().size(), streams);
        QVERIFY(!h->connection->previewedUser());
        QVERIFY(!h->events.contains(ConnectionEvent::PREVIEW_CHANGED));
    }
};

QTEST_GUILESS_MAIN(TestReceiverConnectionPreview)
#include "tst_receiverconnection_preview.moc"
