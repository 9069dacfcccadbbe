/*
 * Tests RtmpSession without sockets by feeding the bytes one session sends into another. Pair
 * joins a client and a server directly, so a call to send or start has run its whole exchange by
 * the time it returns and no event loop is needed. What each side delivers, and any error, is
 * collected in lists that the tests compare. The last test buffers the bytes instead, to control
 * how many messages arrive in one receive call.
 */
#include "platform/rtmp/ProtocolControl.h"
#include "platform/rtmp/RtmpSession.h"
#include "platform/rtmp/UserControl.h"

#include <QTest>

#include <memory>

namespace {

// Fills the body with i * 7 cut to a byte: index 37 gives 259, stored as 3. Values repeat only
// after 256 bytes, so lost or swapped pieces tend to show in a comparison.
RtmpMessage message(quint8 type, quint32 stream, quint32 timestamp, qsizetype size)
{
    RtmpMessage m;
    m.typeId = type;
    m.streamId = stream;
    m.timestamp = timestamp;
    m.body = QByteArray(size, 'x');
    for (qsizetype i = 0; i < size; ++i)
        m.body[i] = char(i * 7);
    return m;
}

// A client and a server session joined back to back in memory.
struct Pair
{
    RtmpSession client{Handshake::Role::Client, 10};
    RtmpSession server{Handshake::Role::Server, 20};
    QList<RtmpMessage> atClient, atServer;
    QStringList errors;
    bool clientReady = false, serverReady = false;

    // The handlers capture this, so a Pair must stay where it was built; a copy would still call
    // into the first one.
    Pair()
    {
        client.setSender([this](const QByteArray& b) { server.receive(b); });
        server.setSender([this](const QByteArray& b) { client.receive(b); });
        client.setMessageHandler([this](const RtmpMessage& m) { atClient << m; });
        server.setMessageHandler([this](const RtmpMessage& m) { atServer << m; });
        client.setReadyHandler([this] { clientReady = true; });
        server.setReadyHandler([this] { serverReady = true; });
        client.setErrorHandler([this](const QString& e) { errors << "client: " + e; });
        server.setErrorHandler([this](const QString& e) { errors << "server: " + e; });
    }
};

} // namespace

class TestRtmpSession : public QObject
{
    Q_OBJECT
private slots:
    void handshakeThenMessagesBothWays()
    {
        Pair p;
        const RtmpMessage early = message(20, 0, 0, 300);
        p.client.send(early, 3); // waits for the handshake
        p.client.start();
        // start() carries the handshake through in both directions, and the message queued before
        // it has already been delivered.
        QVERIFY(p.clientReady);
        QVERIFY(p.serverReady);
        QCOMPARE(p.atServer, QList<RtmpMessage>{early});
        const RtmpMessage audio = message(8, 1, 40, 1000);
        p.server.send(audio, 6);
        QCOMPARE(p.atClient, QList<RtmpMessage>{audio});
        QVERIFY(p.errors.isEmpty());
    }

    void chunkSizeBothWays()
    {
        Pair p;
        p.client.start();
        p.client.setOutgoingChunkSize(4096);
        p.server.setOutgoingChunkSize(60000);
        // Each direction has its own chunk size: what one side sets for sending becomes the other
        // side's size for reading, before the next message comes.
        QCOMPARE(p.server.incomingChunkSize(), 4096u);
        QCOMPARE(p.client.incomingChunkSize(), 60000u);
        const RtmpMessage big = message(9, 1, 0, 100000);
        p.client.send(big, 6);
        p.server.send(big, 6);
        QCOMPARE(p.atServer, QList<RtmpMessage>{big});
        QCOMPARE(p.atClient, QList<RtmpMessage>{big});
        // 100000 bytes at 4096 a chunk: 25 chunks, 24 of them with a one-byte header.
        QVERIFY(p.errors.isEmpty());
    }

    // The server's connect sequence: window, peer bandwidth; the client answers the window,
    // then acknowledges each window's worth of bytes.
    void acknowledgementsAndWindows()
    {
        Pair p;
        p.client.start();
        p.server.sendWindowAckSize(5000);
        p.server.sendPeerBandwidth(2500000, ProtocolControl::LimitType::Dynamic);
        QCOMPARE(p.client.peerAckWindow(), 5000u);
        QCOMPARE(p.server.peerAckWindow(), 2500000u);
        QCOMPARE(p.server.acknowledgedByPeer(), 0u);
        // Three bodies of 2000 bytes make 6000, more than the window of 5000, so an
        // acknowledgement must be back after the loop.
        for (int i = 0; i < 3; ++i)
            p.server.send(message(8, 1, quint32(i) * 20, 2000), 6);
        const quint32 first = p.server.acknowledgedByPeer();
        QVERIFY(first >= 5000);
        QVERIFY(first <= p.client.bytesReceived());
        for (int i = 3; i < 6; ++i)
            p.server.send(message(8, 1, quint32(i) * 20, 2000), 6);
        // Another 6000 bytes pass a second window, and the acknowledged figure is a running total,
        // so it rises by at least 5000.
        QVERIFY(p.server.acknowledgedByPeer() >= first + 5000);
        // Protocol control stays inside the sessions.
        QCOMPARE(p.atClient.size(), 6);
        QVERIFY(p.atServer.isEmpty());
    }

    void pingIsAnswered()
    {
        Pair p;
        p.client.start();
        p.server.send(UserControl::pingRequest(0xCAFE).toMessage(), 2);
        // The client session answers by itself, and the server session hands the response on to
        // its message handler.
        QCOMPARE(p.atServer.size(), 1);
        QCOMPARE(UserControl::fromMessage(p.atServer[0]), UserControl::pingResponse(0xCAFE));
    }

    void badBytesEndTheSession()
    {
        Pair p;
        p.client.start();
        // 0xc7 is 11 000111 in bits: format 3 in the top two, chunk stream 7 in the other six.
        // Format 3 repeats an earlier header, and there is none.
        p.client.receive(QByteArray::fromHex("c7")); // format 3 on an unknown chunk stream
        QCOMPARE(p.errors.size(), 1);
        QVERIFY(p.errors[0].startsWith("client: chunk stream"));
        QVERIFY(p.client.hasFailed());
        // Well formed, yet not delivered: a failed session takes in nothing more.
        p.server.send(message(8, 1, 0, 10), 6);
        QVERIFY(p.atClient.isEmpty());
    }

    // A handler may end the session from inside a delivery with more messages queued.
    void handlerMayDestroyTheSession()
    {
        auto client = std::make_unique<RtmpSession>(Handshake::Role::Client);
        RtmpSession server(Handshake::Role::Server);
        // Plain buffers instead of a direct join, so that both messages can be handed over in a
        // single receive call.
        QByteArray toServer, toClient;
        client->setSender([&](const QByteArray& b) { toServer += b; });
        server.setSender([&](const QByteArray& b) { toClient += b; });
        int delivered = 0;
        client->setMessageHandler([&](const RtmpMessage&) {
            ++delivered;
            // Destroys the session while its receive() is still on the stack, so receive() must
            // not touch a member after the handler returns.
            client.reset();
        });
        client->start();
        // The handshake takes three passes by hand. Exchange empties each buffer before the call,
        // so replies appended meanwhile are kept and no bytes are delivered twice.
        server.receive(std::exchange(toServer, {}));
        client->receive(std::exchange(toClient, {}));
        server.receive(std::exchange(toServer, {}));
        server.send(message(20, 0, 0, 10), 3);
        server.send(message(20, 0, 0, 10), 3);
        client->receive(toClient);
        QCOMPARE(delivered, 1);
        QVERIFY(!client);
    }
};

QTEST_GUILESS_MAIN(TestRtmpSession)
#include "tst_rtmpsession.moc"
