/*
 * Runs NetStream against a loopback RTMP server, so that each command and audio tag makes a real
 * round trip. A test source feeds tags into a publishing stream, the server relays them, and a
 * playing stream emits them as signals or pushes them into a recording playback. Network results
 * arrive only while the event loop runs, so they are awaited with the QTRY macros, while effects
 * that must be immediate are checked with QCOMPARE or QVERIFY. The order of connecting matters,
 * because tests find the server's side of a connection by its index.
 */
#include "LoopbackRtmpServer.h"

#include "platform/rtmp/IAudioPlayback.h"
#include "platform/rtmp/IAudioTagSource.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"
#include "platform/rtmp/RtmpFactory.h"
#include "platform/rtmp/SharedObject.h"
#include "platform/time/SystemClock.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Stands in for an encoder. The count goes up and down with the stream's requests, so 1 means a
// stream is drawing tags and 0 means it has let go.
class TagSource final : public IAudioTagSource
{
public:
    int consumers = 0;
    void addTagConsumer() override { ++consumers; }
    void removeTagConsumer() override { --consumers; }
    void emitTag(quint32 timestamp, const QByteArray& body) { emit audioTag(timestamp, body); }
};

// Kept apart from Playback because the stream takes ownership of the playback, while the test
// still has to read what was recorded. The -1 defaults differ from the values the tests set, so a
// setting that never arrived shows up.
struct PlaybackLog
{
    QList<std::pair<quint32, QByteArray>> pushed;
    double bufferTime = -1;
    bool receiveAudio = false;
    double volume = -1;
    bool stopped = false;
    IAudioPlayback::StatusHandler status;
};

class Playback final : public IAudioPlayback
{
public:
    explicit Playback(PlaybackLog& log) : _log(log) {}
    void pushAudio(quint32 timestampMs, const QByteArray& body) override
    {
        _log.pushed.append({timestampMs, body});
    }
    void setBufferTime(double seconds) override { _log.bufferTime = seconds; }
    void setReceiveAudio(bool on) override { _log.receiveAudio = on; }
    void setVolume(double volume) override { _log.volume = volume; }
    void setJitterBuffer(bool) override {}
    void setReliable(bool) override {}
    // This and bufferLength() return fixed, different, non-zero values, so a test can tell that
    // the stream passes on the playback's figure and not its own 0.0.
    double liveDelay() const override { return 0.25; }
    double bufferLength() const override { return 0.5; }
    void stop() override { _log.stopped = true; }
    // Keeping the handler lets a test act as the playback and raise a buffer status itself.
    void setStatusHandler(StatusHandler handler) override { _log.status = std::move(handler); }

private:
    PlaybackLog& _log;
};

// Takes the first argument of each recorded netStatus, in order of arrival. The second argument is
// a map with details such as the level.
QStringList codes(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << args.at(0).toString();
    return out;
}

// The list covers the whole connection, so it begins with "connect" and "createStream" before
// anything a test asks for.
QStringList commandNames(const LoopbackRtmpServer::Client* client)
{
    QStringList out;
    for (const RtmpCommand& c : client->commands)
        out << c.name;
    return out;
}

// Two connections to one server: one publishes, one plays.
struct Fixture
{
    LoopbackRtmpServer server;
    // Declared ahead of the connections, which are initialised with it; members are built in this
    // order and destroyed in reverse.
    SystemClock clock;
    NetConnection publisher{clock};
    NetConnection player{clock};

    bool start()
    {
        if (!server.listen())
            return false;
        // The publisher connects first, and the tests count on that: index 0 is its side on the
        // server and index 1 is the player's.
        publisher.connect(server.url());
        player.connect(server.url());
        // connect() only begins the handshake; this wait runs the event loop until both are up,
        // and gives false on timeout.
        return QTest::qWaitFor([&] { return publisher.isConnected() && player.isConnected(); });
    }
    LoopbackRtmpServer::Client* serverSideOf(int index) { return server.clients().value(index); }
};

} // namespace

// Qt Test runs each private slot as a test of its own. A failed check returns from the slot at
// once, so the objects are locals that clean up after themselves.
class TestNetStream : public QObject
{
    Q_OBJECT
private slots:
    void publishedTagsReachThePlayer()
    {
        Fixture f;
        QVERIFY(f.start());
        TagSource source;
        NetStream out(&f.publisher);
        QSignalSpy outStatus(&out, &INetStream::netStatus);
        out.attachAudio(&source);
        QCOMPARE(source.consumers, 0); // nothing asked before publishing
        out.publish(QStringLiteral("Tessavo-Live-1-2"));
        QTRY_COMPARE(codes(outStatus), QStringList{"NetStream.Publish.Start"});
        // The source is asked for tags once publishing has been accepted; attaching it was not
        // enough.
        QCOMPARE(source.consumers, 1);

        NetStream in(&f.player);
        QSignalSpy inStatus(&in, &INetStream::netStatus);
        QSignalSpy audio(&in, &NetStream::audioMessage);
        in.play(QStringLiteral("Tessavo-Live-1-2"));
        QTRY_COMPARE(codes(inStatus), QStringList{"NetStream.Play.Start"});

        // The source's own clock: the stream starts at 0 and never goes back.
        source.emitTag(5000, QByteArray::fromHex("b2aa"));
        source.emitTag(5020, QByteArray::fromHex("b2bb"));
        // Counted from the first tag this would be 5010 - 5000 = 10, behind the 20 already sent,
        // so it is expected at 20.
        source.emitTag(5010, QByteArray::fromHex("b2cc"));
        // An empty body is not among the three messages expected next.
        source.emitTag(5040, QByteArray());

        QTRY_COMPARE(audio.size(), 3);
        QCOMPARE(audio[0], (QVariantList{0u, QByteArray::fromHex("b2aa")}));
        QCOMPARE(audio[1], (QVariantList{20u, QByteArray::fromHex("b2bb")}));
        QCOMPARE(audio[2], (QVariantList{20u, QByteArray::fromHex("b2cc")}));

        out.close();
        // Checked without waiting: close() releases the source itself, while the notice to the
        // player has to travel through the server.
        QCOMPARE(source.consumers, 0);
        QTRY_COMPARE(codes(inStatus).last(), QString("NetStream.Play.UnpublishNotify"));
        QTRY_VERIFY(commandNames(f.serverSideOf(0)).contains("deleteStream"));
        // mid(2) skips "connect" and "createStream"; the rest must be in exactly this order.
        QCOMPARE(commandNames(f.serverSideOf(0)).mid(2),
                 (QStringList{"publish", "closeStream", "deleteStream"}));
    }

    // An AAC source sets itself up once, maybe before the server accepted the publish (a
    // reporter's encoder runs from its start); each publish still begins with the set-up.
    void eachPublishBeginsWithTheAacSequenceHeader()
    {
        Fixture f;
        QVERIFY(f.start());
        TagSource source;
        NetStream out(&f.publisher);
        QSignalSpy outStatus(&out, &INetStream::netStatus);
        out.attachAudio(&source);
        out.publish(QStringLiteral("Tessavo-Live-1-2"));
        const QByteArray sequenceHeader = QByteArray::fromHex("af001210");
        // No event loop has run since publish(), so the server's answer cannot have arrived yet.
        // The stream has to hold on to this header until it has.
        source.emitTag(0, sequenceHeader);
        QTRY_COMPARE(codes(outStatus), QStringList{"NetStream.Publish.Start"});

        NetStream in(&f.player);
        QSignalSpy inStatus(&in, &INetStream::netStatus);
        QSignalSpy audio(&in, &NetStream::audioMessage);
        in.play(QStringLiteral("Tessavo-Live-1-2"));
        QTRY_COMPARE(codes(inStatus), QStringList{"NetStream.Play.Start"});
        source.emitTag(46, QByteArray::fromHex("af01aa"));
        QTRY_COMPARE(audio.size(), 2);
        QCOMPARE(audio[0], (QVariantList{0u, sequenceHeader}));
        // The header does not start the clock. The first audio tag does, so 46 becomes 0 and not
        // 46.
        QCOMPARE(audio[1], (QVariantList{0u, QByteArray::fromHex("af01aa")}));

        // Published again: set up again, once.
        out.close();
        QTRY_COMPARE(codes(inStatus).last(), QString("NetStream.Play.UnpublishNotify"));
        out.publish(QStringLiteral("Tessavo-Live-1-2"));
        QTRY_COMPARE(codes(outStatus).size(), 2);
        source.emitTag(92, QByteArray::fromHex("af01bb"));
        source.emitTag(115, QByteArray::fromHex("af01cc"));
        // Two messages from the first publish plus three now: the repeated header, which the
        // source did not emit again, then 92 as 0 and 115 as 115 - 92 = 23.
        QTRY_COMPARE(audio.size(), 5);
        QCOMPARE(audio[2], (QVariantList{0u, sequenceHeader}));
        QCOMPARE(audio[3], (QVariantList{0u, QByteArray::fromHex("af01bb")}));
        QCOMPARE(audio[4], (QVariantList{23u, QByteArray::fromHex("af01cc")}));
    }

    void secondPublisherOfANameIsRefused()
    {
        Fixture f;
        QVERIFY(f.start());
        NetStream first(&f.publisher);
        NetStream second(&f.player);
        QSignalSpy firstStatus(&first, &INetStream::netStatus);
        QSignalSpy secondStatus(&second, &INetStream::netStatus);
        first.publish(QStringLiteral("cue"));
        QTRY_COMPARE(codes(firstStatus), QStringList{"NetStream.Publish.Start"});
        // The name is still held by the first stream, on the other connection.
        second.publish(QStringLiteral("cue"));
        QTRY_COMPARE(codes(secondStatus), QStringList{"NetStream.Publish.BadName"});
        QCOMPARE(secondStatus[0].at(1).toMap().value("level").toString(), QString("error"));
    }

    // The playback gets the stream's settings, the audio, and lends the stream its delays
    // and buffer codes.
    void playbackGetsAudioAndSettings()
    {
        Fixture f;
        QVERIFY(f.start());
        PlaybackLog log; // outlives the stream, whose end stops the playback
        NetStream in(&f.player);
        QCOMPARE(in.liveDelay(), 0.0);
        // Set before there is a playback, so the stream must remember both values and hand them
        // over when one is attached.
        in.setBufferTime(1.5);
        in.setVolume(0.5);
        in.setAudioPlayback(std::make_unique<Playback>(log));
        QCOMPARE(log.bufferTime, 1.5);
        QCOMPARE(log.volume, 0.5);
        QVERIFY(log.receiveAudio);
        QCOMPARE(in.liveDelay(), 0.25);
        QCOMPARE(in.bufferLength(), 0.5);

        QSignalSpy status(&in, &INetStream::netStatus);
        in.play(QStringLiteral("live"));
        QTRY_COMPARE(codes(status), QStringList{"NetStream.Play.Start"});
        LoopbackRtmpServer::Client* side = f.serverSideOf(1);
        // SetBufferLength follows play, with the buffer time in milliseconds.
        QTRY_VERIFY(
            std::any_of(side->received.begin(), side->received.end(), [](const RtmpMessage& m) {
                // 1.5 seconds become 1500 milliseconds, sent for stream id 1.
                return UserControl::fromMessage(m) == UserControl::setBufferLength(1, 1500);
            }));

        NetStream out(&f.publisher);
        TagSource source;
        out.attachAudio(&source);
        out.publish(QStringLiteral("live"));
        QSignalSpy outStatus(&out, &INetStream::netStatus);
        QTRY_COMPARE(outStatus.size(), 1);
        source.emitTag(100, QByteArray::fromHex("af01aa"));
        QTRY_COMPARE(log.pushed.size(), 1);
        QCOMPARE(log.pushed[0], (std::pair<quint32, QByteArray>{0, QByteArray::fromHex("af01aa")}));

        // Called as the playback would call it; the stream emits the code straight away, with no
        // server involved.
        log.status(QStringLiteral("NetStream.Buffer.Empty"));
        QCOMPARE(codes(status).last(), QString("NetStream.Buffer.Empty"));

        in.receiveAudio(false);
        QVERIFY(!log.receiveAudio);
        // Turning audio off acts in two places: the local playback is told at once, and the server
        // gets a command.
        QTRY_COMPARE(side->commands.last().name, QString("receiveAudio"));
        QCOMPARE(side->commands.last().arguments, QList<AmfValue>{AmfValue::boolean(false)});
        source.emitTag(120, QByteArray::fromHex("af01bb"));
        // The server relays the tag as it takes it; a status sent after that comes behind it.
        const auto relayed = [&] {
            for (const LoopbackRtmpServer::Client* c : f.server.clients()) {
                for (const RtmpMessage& m : c->received) {
                    if (m.typeId == RtmpMessage::Audio && m.body == QByteArray::fromHex("af01bb"))
                        return true;
                }
            }
            return false;
        };
        QTRY_VERIFY(relayed());
        f.server.sendStatus(*side, in.streamId(), QStringLiteral("NetStream.Play.PublishNotify"));
        QTRY_COMPARE(codes(status).last(), QString("NetStream.Play.PublishNotify"));
        QCOMPARE(log.pushed.size(), 1); // dropped while audio is off

        in.close();
        QVERIFY(log.stopped);
    }

    // A stream that plays or publishes takes up again when its connection reconnects.
    void resumesAfterReconnect()
    {
        Fixture f;
        QVERIFY(f.start());
        TagSource source;
        NetStream out(&f.publisher);
        out.attachAudio(&source);
        QSignalSpy status(&out, &INetStream::netStatus);
        out.publish(QStringLiteral("cue"));
        QTRY_COMPARE(codes(status), QStringList{"NetStream.Publish.Start"});
        f.server.drop(*f.serverSideOf(0));
        QTRY_VERIFY(!f.publisher.isConnected());
        // Losing the connection releases the source and resets the stream id to 0, as the old id
        // belonged to the lost session.
        QCOMPARE(source.consumers, 0);
        QCOMPARE(out.streamId(), 0u);
        // Only the connection is opened again. The second Publish.Start must come from the stream
        // repeating its own publish.
        f.publisher.connect(f.server.url());
        QTRY_COMPARE(codes(status),
                     (QStringList{"NetStream.Publish.Start", "NetStream.Publish.Start"}));
        QCOMPARE(source.consumers, 1);
        // The reconnect is a new client to the server, so its command list starts afresh and shows
        // the full sequence once.
        QCOMPARE(commandNames(f.server.lastClient()),
                 (QStringList{"connect", "createStream", "publish"}));
    }

    // The audio engine's factory attaches its playback to every stream it hands out.
    void factoryLetsASubclassAttachPlayback()
    {
        struct EngineFactory final : RtmpFactory
        {
            using RtmpFactory::RtmpFactory;
            // The factory is declared before the stream in this test, so the log is destroyed
            // after the playback that refers to it.
            PlaybackLog log;
            void preparePlayback(NetStream& stream) override
            {
                stream.setAudioPlayback(std::make_unique<Playback>(log));
            }
        };
        SystemClock clock;
        EngineFactory factory(clock);
        const std::unique_ptr<INetConnection> connection = factory.createConnection();
        QVERIFY(qobject_cast<NetConnection*>(connection.get()));
        const std::unique_ptr<INetStream> stream = factory.createStream(connection.get());
        // 0.25 can only come from the playback, so createStream() must have called
        // preparePlayback().
        QCOMPARE(stream->liveDelay(), 0.25);
        const auto object = factory.getRemote("Tessavo-remoteControl-3", {}, false);
        QCOMPARE(object->name(), QString("Tessavo-remoteControl-3"));
        QVERIFY(qobject_cast<SharedObject*>(object.get()));
    }

    void streamOnAnotherConnectionTypeFails()
    {
        // With no usable connection, play() reports the failure as a status, the same way a
        // refusal by the server is reported.
        NetStream stream(nullptr);
        QSignalSpy status(&stream, &INetStream::netStatus);
        stream.play(QStringLiteral("x"));
        QTRY_COMPARE(codes(status), QStringList{"NetStream.Failed"});
    }
};

// Runs without a GUI but with a core application, whose event loop the sockets need. The moc
// include after it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestNetStream)
#include "tst_netstream.moc"
