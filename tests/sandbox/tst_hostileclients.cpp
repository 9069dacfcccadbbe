/*
 * Runs a real RTMP server in the test's own thread and puts two kinds of client on it:
 * RtmpTestParty, which behaves, and RawClient, which can send anything. Both sides advance only
 * while the event loop turns, so each step is followed by a wait for its visible effect. The
 * server's time comes from a fake clock and the clients' from the system clock. Most tests let the
 * raw client do its worst and then check through the good one that shared objects or audio still
 * get across. The server and its application are built afresh for each test row.
 */
#include "RtmpTestParty.h"

#include "sandbox/server/PendrakeApplication.h"
#include "sandbox/server/RtmpServer.h"

#include "platform/rtmp/Amf0Writer.h"
#include "platform/rtmp/CommandCodec.h"
#include "platform/rtmp/RtmpSession.h"
#include "platform/rtmp/SharedObject.h"
#include "platform/rtmp/SharedObjectMessage.h"
#include "platform/rtmp/WireBytes.h"
#include "platform/time/SystemClock.h"
#include "tests/support/FakeClock.h"

#include <QObject>
#include <QTcpSocket>
#include <QTest>

namespace {

const QString SO = "Tessavo-channelControl-31";

// A client that speaks RTMP through the session core and can also write any bytes at all.
class RawClient
{
public:
    // Wires socket and session together before connecting: what the session produces goes to the
    // socket, and what arrives goes to the session, which hands back whole messages. The
    // connection itself is still pending when the constructor returns, so call handshake() or
    // opened() next.
    explicit RawClient(quint16 port) : _session(Handshake::Role::Client)
    {
        _session.setSender([this](const QByteArray& bytes) { _socket.write(bytes); });
        _session.setMessageHandler([this](const RtmpMessage& m) { received << m; });
        QObject::connect(&_socket, &QTcpSocket::readyRead, &_socket,
                         [this] { _session.receive(_socket.readAll()); });
        QObject::connect(&_socket, &QTcpSocket::disconnected, &_socket, [this] { closed = true; });
        _socket.connectToHost("127.0.0.1", port);
    }

    // Has to succeed before connectTo(), command() or send() is used, as those go through the
    // session. It waits for the TCP connection first, since start() makes the session write to the
    // socket.
    bool handshake()
    {
        if (!QTest::qWaitFor([&] { return _socket.state() == QAbstractSocket::ConnectedState; },
                             5000))
            return false;
        _session.start();
        return QTest::qWaitFor([&] { return _session.isReady(); }, 5000);
    }
    // For a client that wants the bare TCP connection: the session is not started, so the first
    // bytes the server sees are those given to sendRaw().
    bool opened()
    {
        return QTest::qWaitFor([&] { return _socket.state() == QAbstractSocket::ConnectedState; },
                               5000);
    }
    void connectTo(const QString& app, int objectEncoding = 0)
    {
        const AmfValue object =
            AmfValue::anonymousObject({{"app", AmfValue::string(app)},
                                       {"objectEncoding", AmfValue::integer(objectEncoding)}});
        send(CommandCodec::encodeCommand(RtmpCommand{"connect", 1, object, {}}, false));
    }
    bool connected()
    {
        return QTest::qWaitFor([&] { return hasCommand("_result"); }, 5000);
    }
    // Searches all that was received so far, not just the newest message. Once "connect" has been
    // answered, asking for "_result" stays true and cannot be used to wait for a later answer.
    bool hasCommand(const QString& name) const
    {
        for (const RtmpMessage& m : received)
            if (auto c = CommandCodec::decode(m); c && c->name == name)
                return true;
        return false;
    }
    void send(const RtmpMessage& message, quint32 csid = 3) { _session.send(message, csid); }
    void sendRaw(const QByteArray& bytes) { _socket.write(bytes); }
    // Waits until Qt's own write buffer is empty. The bytes are then with the system, which does
    // not mean that the server has read them.
    bool flushed()
    {
        return QTest::qWaitFor([&] { return _socket.bytesToWrite() == 0; }, 5000);
    }
    // Commands for the connection (stream 0) go out on chunk stream 3, those for a media stream on
    // chunk stream 8.
    void command(const QString& name, double txn, const QList<AmfValue>& args, quint32 stream = 0)
    {
        send(CommandCodec::encodeCommand(RtmpCommand{name, txn, AmfValue::null(), args}, false,
                                         stream),
             stream == 0 ? 3 : 8);
    }
    // What the server sends from now on stays unread in the system's buffers.
    void stopReading()
    {
        // Both steps are needed. Without the handler nobody calls readAll(), and with a read
        // buffer of one byte Qt stops taking data from the system. The system's buffers then fill
        // up and the server can no longer get its bytes out.
        QObject::disconnect(&_socket, &QTcpSocket::readyRead, nullptr, nullptr);
        _socket.setReadBufferSize(1);
    }

    QList<RtmpMessage> received;
    // Declared before _socket and so still there when the socket is destroyed, which can emit
    // disconnected() once more.
    bool closed = false;

private:
    QTcpSocket _socket;
    RtmpSession _session;
};

RtmpMessage message(quint8 type, const QByteArray& body, quint32 stream = 0)
{
    return RtmpMessage{type, stream, 0, body};
}

// Builds a "connect" command with transaction 5 whose argument is an array in an array, depth
// times over. Each level takes three bytes: 09 for an array, 03 for one dense element (1 shifted
// left, plus the low bit for an inline value) and 01 for the empty key that ends the associative
// part. With depth 5000 that is about 15 kB, far below the message size limit, so it is the
// nesting that has to be refused.
QByteArray deepAmf3Object(int depth)
{
    QByteArray body(1, '\0'); // AMF3 command: leading byte
    Amf0Writer writer(body);
    writer.write(AmfValue::string("connect"));
    writer.write(AmfValue::number(5));
    // The AMF0 marker that switches to AMF3 for the value that follows.
    body.append('\x11');
    for (int i = 0; i < depth; ++i)
        body.append("\x09\x03\x01", 3); // array of one dense value, no associative part
    // An AMF3 null as the innermost value, so the data is complete and not merely cut short.
    body.append('\x01');
    return body;
}

} // namespace

// Lets the test table carry the function in a column and QFETCH get it back. The macro specialises
// a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::function<void(RawClient&)>)

// A sweep of malformed and hostile input: the offending client goes (or its input is ignored),
// the server and a well-behaved client go on.
class TestHostileClients : public QObject
{
    Q_OBJECT
private:
    SystemClock _clientClock;
    FakeClock _serverClock;
    std::unique_ptr<PendrakeApplication> _app;
    std::unique_ptr<RtmpServer> _server;

    // The well-behaved party still gets its writes through.
    void verifyServerServes(RtmpTestParty& good, const QString& value)
    {
        // Drops the syncs noted so far, so that the comparison below sees just the answer to this
        // write. The party must have joined SO before.
        good.takeSyncs();
        good.object(SO)->setProperty("strChannelControl", value);
        QTRY_COMPARE(good.syncs, QStringList{SO + ":success strChannelControl"});
        QVERIFY(good.isConnected());
    }

private slots:
    void init()
    {
        _app = std::make_unique<PendrakeApplication>();
        _server = std::make_unique<RtmpServer>(_serverClock);
        ServerSession::Settings settings;
        // 262144 bytes. The oversized rows are measured against this: one announces 16777215
        // bytes, the other sends 307200.
        settings.chunkLimits.maxMessageSize = 256 * 1024;
        settings.connectTimeoutMs = 10000;
        _server->setSessionSettings(settings);
        _server->addApplication(_app.get());
        QVERIFY(_server->listen("127.0.0.1", 0));
    }

    void cleanup()
    {
        // The server holds a plain pointer to the application, so it goes first.
        _server.reset();
        _app.reset();
    }

    void offenderGoesOthersStay_data()
    {
        QTest::addColumn<bool>("handshake");
        QTest::addColumn<std::function<void(RawClient&)>>("attack");
        QTest::addColumn<bool>("dropped");

        using Attack = std::function<void(RawClient&)>;
        QTest::newRow("not RTMP at all")
            << false << Attack([](RawClient& c) { c.sendRaw("GET / HTTP/1.1\r\n\r\n"); }) << true;
        QTest::newRow("garbage after the handshake")
            << true << Attack([](RawClient& c) { c.sendRaw(QByteArray(4096, '\xff')); }) << true;
        QTest::newRow("message above the size limit") << true << Attack([](RawClient& c) {
            // A full chunk header written by hand: format 0 on chunk stream 3, timestamp 0, length
            // 0xFFFFFF, type, and the stream id in little-endian order. Only 100 bytes of body
            // follow, so the server has to act on the announced length; the whole message will not
            // come.
            QByteArray chunk("\x03", 1);
            WireBytes::appendU24(chunk, 0);
            WireBytes::appendU24(chunk, 0xFFFFFF);
            WireBytes::appendU8(chunk, RtmpMessage::CommandAmf0);
            WireBytes::appendU32le(chunk, 0);
            c.sendRaw(chunk + QByteArray(100, 'x'));
        }) << true;
        QTest::newRow("huge chunk size, then a huge message") << true << Attack([](RawClient& c) {
            c.send(ProtocolControl::setChunkSize(0x7FFFFFFF), 2);
            c.send(message(RtmpMessage::Audio, QByteArray(300 * 1024, 'a'), 1), 4);
        }) << true;
        QTest::newRow("command that is not AMF") << true << Attack([](RawClient& c) {
            // An AMF0 string marker with a length of 65535, followed by just two bytes.
            c.send(message(RtmpMessage::CommandAmf0, QByteArray::fromHex("02ffff6162")));
        }) << true;
        QTest::newRow("command without a name") << true << Attack([](RawClient& c) {
            // A well-formed AMF0 value, but a number stands where the command's name belongs.
            c.send(message(RtmpMessage::CommandAmf0, Amf0Writer::encode(AmfValue::number(1))));
        }) << true;
        QTest::newRow("AMF3 nested beyond limits") << true << Attack([](RawClient& c) {
            c.send(message(RtmpMessage::CommandAmf3, deepAmf3Object(5000)));
        }) << true;
        QTest::newRow("truncated shared-object message") << true << Attack([](RawClient& c) {
            // Connects first, so that the bad message comes from a client that has joined an
            // application. Its name claims 32 bytes (0x20) and has two.
            c.connectTo("Pendrake");
            c.send(message(RtmpMessage::SharedObjectAmf0, QByteArray("\x00\x20so", 4)));
        }) << true;
        QTest::newRow("second connect") << true << Attack([](RawClient& c) {
            c.connectTo("Pendrake");
            c.connectTo("Pendrake");
        }) << true;
        QTest::newRow("unknown message types are ignored") << true << Attack([](RawClient& c) {
            c.connectTo("Pendrake");
            for (quint8 type : {7, 11, 99, 200})
                c.send(message(type, QByteArray(64, 'u')));
            c.send(CommandCodec::encodeCommand(RtmpCommand{"createStream", 2, AmfValue::null(), {}},
                                               false));
        }) << false;
    }

    void offenderGoesOthersStay()
    {
        QFETCH(bool, handshake);
        QFETCH(std::function<void(RawClient&)>, attack);
        QFETCH(bool, dropped);

        RtmpTestParty good(_clientClock,
                           QStringLiteral("rtmp://127.0.0.1:%1/Pendrake").arg(_server->port()));
        QTRY_VERIFY(good.isConnected());
        good.join(SO);
        QTRY_VERIFY(good.object(SO)->isConnected());

        // A player of the stream that the attacker may publish.
        good.stream("play")->play("Tessavo-Live-31-57");
        RawClient bad(_server->port());
        // Rows without a handshake send their bytes in place of it, so they wait for the TCP
        // connection alone.
        QVERIFY(handshake ? bad.handshake() : bad.opened());
        attack(bad);
        if (dropped) {
            QTRY_VERIFY(bad.closed);
        } else {
            QTRY_VERIFY(bad.hasCommand("_result"));
            QVERIFY(!bad.closed);
        }
        verifyServerServes(good, "OPEN");
        // The good party is one client; an offender that was allowed to stay makes two. It is
        // retried because the server lets a dropped session go at a later turn of the event loop.
        QTRY_COMPARE(_server->clientCount(), dropped ? 1 : 2);
    }

    // A client on AMF3 may write shared-object values switched to AMF3, in AMF0, or in AMF3
    // with no switch marker: each is taken, and the client is answered in its own form.
    void everyValueFormIsTakenAndAnsweredInKind_data()
    {
        QTest::addColumn<SharedObjectValueForm>("form");
        QTest::newRow("switched to AMF3") << SharedObjectValueForm::Amf3Switched;
        QTest::newRow("AMF0") << SharedObjectValueForm::Amf0;
        QTest::newRow("bare AMF3") << SharedObjectValueForm::Amf3Bare;
    }

    void everyValueFormIsTakenAndAnsweredInKind()
    {
        QFETCH(SharedObjectValueForm, form);
        RtmpTestParty good(_clientClock,
                           QStringLiteral("rtmp://127.0.0.1:%1/Pendrake").arg(_server->port()));
        QTRY_VERIFY(good.isConnected());
        good.join(SO);
        QTRY_VERIFY(good.object(SO)->isConnected());
        good.takeSyncs();

        RawClient field(_server->port());
        QVERIFY(field.handshake());
        // Object encoding 3 announces an AMF3 client. It is the same for all three rows; what
        // differs is how the values are written.
        field.connectTo("Pendrake", 3);
        QVERIFY(field.connected());
        // The use event comes first, so the client has joined the object by the time its two
        // changes are handled.
        const SharedObjectMessage write{
            SO,
            0,
            false,
            {SharedObjectEvent::use(),
             SharedObjectEvent::requestChange("strChannelControl", AmfValue::string("AUTH 57")),
             SharedObjectEvent::requestChange("level", AmfValue::integer(12))}};
        field.send(write.toMessage(true, form));
        QTRY_COMPARE(good.object(SO)->data().value("strChannelControl"), QVariant("AUTH 57"));
        QCOMPARE(good.object(SO)->data().value("level"), QVariant(12));

        good.object(SO)->setProperty("strChannelControl", "ALLOWED 57");
        // Looks for the message that carries the good party's change back to the raw client.
        // Finding the value is not enough: a message in another form or of another type counts as
        // no answer, so the wait below runs out and the test fails.
        const auto answer = [&]() -> std::optional<SharedObjectMessage> {
            for (const RtmpMessage& m : field.received) {
                auto seen = SharedObjectValueForm(-1);
                const auto so = SharedObjectMessage::fromMessage(m, nullptr, {}, &seen);
                if (so && so->events.contains(SharedObjectEvent::change(
                              "strChannelControl", AmfValue::string("ALLOWED 57")))) {
                    if (seen != form || m.typeId != RtmpMessage::SharedObjectAmf3)
                        return std::nullopt;
                    return so;
                }
            }
            return std::nullopt;
        };
        QTRY_VERIFY(answer());
        QVERIFY(!field.closed);

        // Messages go both ways too: the handler's name as an AMF0 string, the arguments in
        // the client's form.
        auto* object = qobject_cast<SharedObject*>(good.object(SO));
        QVERIFY(object);
        QList<std::pair<QString, QVariantList>> heard;
        QObject::connect(object, &SharedObject::messageReceived, object,
                         [&](const QString& handler, const QVariantList& args) {
                             heard.append({handler, args});
                         });
        SharedObjectEvent cue;
        cue.type = SharedObjectEvent::SendMessage;
        cue.key = "cue";
        cue.arguments = {AmfValue::string("on air"), AmfValue::boolean(true)};
        field.send(SharedObjectMessage{SO, 0, false, {cue}}.toMessage(true, form));
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(heard[0], (std::pair<QString, QVariantList>{"cue", {QString("on air"), true}}));

        // Forgets the earlier traffic, so that the search below looks only at what arrives after
        // this point.
        field.received.clear();
        object->send("reply", {QString("heard")});
        SharedObjectEvent reply = cue;
        reply.key = "reply";
        reply.arguments = {AmfValue::string("heard")};
        // Marker 02 for an AMF0 string, then the length 5 in two bytes, then the five letters of
        // "reply". The raw bytes are compared because a decoded event does not show how the name
        // was written.
        const QByteArray handler = QByteArray::fromHex("02 00 05") + "reply";
        const auto replied = [&] {
            for (const RtmpMessage& m : field.received) {
                const auto so = SharedObjectMessage::fromMessage(m);
                if (so && so->events.contains(reply))
                    return m.body.contains(handler);
            }
            return false;
        };
        QTRY_VERIFY(replied());
        QVERIFY(!field.closed);
    }

    void silentClientIsDroppedAfterTheConnectTimeOut()
    {
        RawClient mute(_server->port());
        // Completes the handshake but sends no "connect", which is what the time-out waits for.
        QVERIFY(mute.handshake());
        const int clients = _server->clientCount();
        // The server ends a session in the timer's callback and lets it go at the next turn
        // of the event loop, so one turn shows whether it did.
        _serverClock.advance(9000);
        QCoreApplication::processEvents();
        QCOMPARE(_server->clientCount(), clients);
        // 9000 and 1000 make up the 10000 ms set in init(), so the client has to stay until this
        // step and go with it.
        _serverClock.advance(1000);
        QTRY_VERIFY(mute.closed);
    }

    void playerThatDoesNotReadLosesAudioNotTheOthers()
    {
        RtmpTestParty good(_clientClock,
                           QStringLiteral("rtmp://127.0.0.1:%1/Pendrake").arg(_server->port()));
        QTRY_VERIFY(good.isConnected());
        good.stream("play")->play("Tessavo-Live-31-57");
        RawClient stalled(_server->port());
        QVERIFY(stalled.handshake());
        stalled.connectTo("Pendrake");
        QVERIFY(stalled.connected());
        stalled.command("createStream", 2, {});
        // Waits for a number of messages, because the "_result" of "connect" is already there and
        // would end a wait by name too early.
        QVERIFY(QTest::qWaitFor([&] { return stalled.received.size() >= 4; }, 5000));
        // Stream 1 is taken as the id that createStream gave out; the answer itself is not read.
        stalled.command("play", 0, {AmfValue::string("Tessavo-Live-31-57")}, 1);
        QVERIFY(QTest::qWaitFor([&] { return stalled.hasCommand("onStatus"); }, 5000));
        // Done after the answer to "play", so the server already counts this client as a player
        // when it stops reading.
        stalled.stopReading();

        RawClient publisher(_server->port());
        QVERIFY(publisher.handshake());
        publisher.connectTo("Pendrake");
        QVERIFY(publisher.connected());
        publisher.command("createStream", 2, {});
        QVERIFY(QTest::qWaitFor([&] { return publisher.received.size() >= 4; }, 5000));
        publisher.command("publish", 0, {AmfValue::string("Tessavo-Live-31-57")}, 1);
        // The good player must be known to the stream before the first audio goes out, or its
        // count could fall short of 400.
        QTRY_VERIFY(good.streamStatuses["play"].contains("NetStream.Play.PublishNotify"));
        // 24 MB of audio: far more than any socket buffer holds for the stalled player.
        const int count = 400;
        for (int i = 0; i < count; ++i) {
            RtmpMessage audio{RtmpMessage::Audio, 1, quint32(i * 20), QByteArray(60000, '\x3e')};
            publisher.send(audio, 4);
            // After every 20 messages, about 1.2 MB, the event loop gets a turn. Server and
            // clients share this thread, so without it nothing would be read until the loop ends.
            if (i % 20 == 0)
                QVERIFY(publisher.flushed());
        }
        QTRY_COMPARE_WITH_TIMEOUT(good.audio["play"], count, 20000);
        // The good player got all 400 messages, so what was dropped was meant for the stalled one.
        QVERIFY(_server->droppedAudio() > 0);
        QVERIFY(good.isConnected());
    }

    void tooManyStreamsAreRefused()
    {
        RawClient greedy(_server->port());
        QVERIFY(greedy.handshake());
        greedy.connectTo("Pendrake");
        QVERIFY(greedy.connected());
        // Transaction ids run from 10 to 49. The limit itself is not pinned down: it is enough
        // that one of the 40 requests is refused and the connection survives.
        for (int i = 0; i < 40; ++i)
            greedy.send(CommandCodec::encodeCommand(
                RtmpCommand{"createStream", double(10 + i), AmfValue::null(), {}}, false));
        QTRY_VERIFY(greedy.hasCommand("_error"));
        QVERIFY(!greedy.closed);
    }
};

QTEST_GUILESS_MAIN(TestHostileClients)
#include "tst_hostileclients.moc"
