/*
 * Plays both roles of the RTMP handshake in memory, against each other and against hand-built
 * packets, with no socket. What one end hands out through takeOutput() goes into the other end's
 * feed(), which reports how many bytes it used; the caller drops those and offers the rest again
 * with the next piece. Because packets may be cut anywhere, the full run is repeated with several
 * piece sizes. The remaining tests look at one end alone: the layout of its answer, the bytes it
 * must not swallow, and the versions it refuses.
 */
#include "platform/rtmp/Handshake.h"

#include <QTest>

namespace {

// Moves bytes between the two ends, in pieces of `step` bytes, until neither has output.
void exchange(Handshake& client, Handshake& server, qsizetype step, QByteArray& toClient,
              QByteArray& toServer)
{
    QByteArray pendingS, pendingC; // what each end left unconsumed
    // The bound stops two ends that never fall silent. With 1536-byte packets each direction
    // carries 3073 bytes, so even one byte per round needs at most 6146 rounds. Running out is not
    // reported here; the caller's isDone() checks catch it.
    for (int round = 0; round < 10000; ++round) {
        toServer += client.takeOutput();
        toClient += server.takeOutput();
        if (toServer.isEmpty() && toClient.isEmpty())
            return;
        if (!toServer.isEmpty()) {
            const QByteArray piece = toServer.left(step);
            toServer.remove(0, piece.size());
            pendingS += piece;
            const ParseResult r = server.feed(pendingS);
            // A failing QVERIFY returns from this helper only, so the calling test still runs its
            // own checks.
            QVERIFY(r.status != ParseStatus::Bad);
            pendingS.remove(0, r.consumed);
        }
        if (!toClient.isEmpty()) {
            const QByteArray piece = toClient.left(step);
            toClient.remove(0, piece.size());
            pendingC += piece;
            const ParseResult r = client.feed(pendingC);
            QVERIFY(r.status != ParseStatus::Bad);
            pendingC.remove(0, r.consumed);
        }
    }
}

// Builds a version byte and the packet after it: time 16, four version bytes, then filler up to
// PACKET_SIZE. The same layout serves as S0+S1, and mid(1) gives the bare packet.
QByteArray c0c1(quint8 version, QByteArray versionBytes = QByteArray(4, 0))
{
    QByteArray bytes(1, char(version));
    bytes += QByteArray::fromHex("00000010") + versionBytes;
    bytes += QByteArray(Handshake::PACKET_SIZE - 8, 'r');
    return bytes;
}

} // namespace

class TestHandshake : public QObject
{
    Q_OBJECT
private slots:
    void clientAndServerComplete_data()
    {
        QTest::addColumn<qsizetype>("step");
        // The step is larger than the whole exchange, so left(step) takes all that is queued.
        QTest::newRow("whole packets") << qsizetype(1 << 20);
        QTest::newRow("one byte at a time") << qsizetype(1);
        QTest::newRow("odd pieces") << qsizetype(1000);
    }
    void clientAndServerComplete()
    {
        QFETCH(qsizetype, step);
        Handshake client(Handshake::Role::Client, 1234);
        Handshake server(Handshake::Role::Server, 99);
        client.start();
        const QByteArray first = client.takeOutput();
        QCOMPARE(first.size(), 1 + Handshake::PACKET_SIZE);
        // Version 3, then the epoch 1234 as big-endian 0x000004d2, then four zero bytes.
        QCOMPARE(first.left(9).toHex(), QByteArray("03000004d200000000"));

        // The first output was already taken for the checks above, so it has to be queued by hand
        // or the server would never see it.
        QByteArray toClient, toServer = first;
        exchange(client, server, step, toClient, toServer);
        QVERIFY(client.isDone());
        QVERIFY(server.isDone());
        QVERIFY(client.peerEchoMatched());
        QVERIFY(server.peerEchoMatched());
        QCOMPARE(client.peerEpoch(), 99u);
        QCOMPARE(server.peerEpoch(), 1234u);
    }

    // The server answers S0+S1+S2 in one write; S1 has zero version bytes, S2 echoes C1.
    void serverAnswersInOneWrite()
    {
        Handshake server(Handshake::Role::Server);
        const QByteArray hello = c0c1(3, QByteArray::fromHex("097c0002")); // a digest-style C1
        const ParseResult r = server.feed(hello);
        // All bytes are used, yet the status stays Incomplete because C2 is still to come.
        QCOMPARE(r.status, ParseStatus::Incomplete);
        QCOMPARE(r.consumed, hello.size());
        const QByteArray answer = server.takeOutput();
        QCOMPARE(answer.size(), 1 + 2 * Handshake::PACKET_SIZE);
        QCOMPARE(answer[0], char(3));
        // Offset 5 skips S0 and the four time bytes of S1.
        QCOMPARE(answer.mid(5, 4), QByteArray(4, 0));
        QCOMPARE(answer.mid(1 + Handshake::PACKET_SIZE), hello.mid(1));
    }

    // The client's C2 is a copy of S1; bytes after S2 are left for the chunk stream.
    void clientLeavesChunkBytes()
    {
        Handshake client(Handshake::Role::Client);
        client.start();
        const QByteArray c1 = client.takeOutput().mid(1);
        const QByteArray s1 = c0c1(3).mid(1);
        const QByteArray reply = QByteArray(1, 3) + s1 + c1 + QByteArray::fromHex("0203");
        const ParseResult r = client.feed(reply);
        QCOMPARE(r.status, ParseStatus::Ok);
        QCOMPARE(r.consumed, reply.size() - 2);
        QCOMPARE(client.takeOutput(), s1);
    }

    void badVersions_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QByteArray>("bytes");
        // This row is shorter than a packet, so the refusal must come from the first byte, 'P',
        // without waiting for more.
        QTest::newRow("server: text protocol") << 1 << QByteArray("POST /open/1 HTTP/1.1\r\n");
        QTest::newRow("server: encrypted variant") << 1 << c0c1(6);
        QTest::newRow("client: server answers 4") << 0 << c0c1(4);
    }
    void badVersions()
    {
        QFETCH(int, role);
        QFETCH(QByteArray, bytes);
        Handshake h(role == 0 ? Handshake::Role::Client : Handshake::Role::Server);
        h.start();
        QCOMPARE(h.feed(bytes).status, ParseStatus::Bad);
        QVERIFY(!h.isDone());
    }

    // Obsolete versions are answered with 3, as a server that does not know them should.
    void serverAnswersThreeToOldVersions()
    {
        Handshake server(Handshake::Role::Server);
        QCOMPARE(server.feed(c0c1(2)).status, ParseStatus::Incomplete);
        QCOMPARE(server.takeOutput()[0], char(3));
    }
};

QTEST_GUILESS_MAIN(TestHandshake)
#include "tst_handshake.moc"
