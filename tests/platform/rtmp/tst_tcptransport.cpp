// The transport hands on every byte the server sends, also when a handler of what arrived runs
// a nested event loop (closing an audio device does) while more arrives.
#include "platform/rtmp/TcpTransport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

class TestTcpTransport : public QObject
{
    Q_OBJECT

private slots:
    void deliversWhatArrivesDuringANestedEventLoop()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        TcpTransport transport;
        QByteArray received;
        QTcpSocket* peer = nullptr;
        connect(&transport, &IRtmpTransport::received, this, [&](const QByteArray& bytes) {
            const bool first = received.isEmpty();
            received += bytes;
            if (!first)
                return;
            peer->write("second");
            peer->flush();
            auto* socket = transport.findChild<QTcpSocket*>();
            QVERIFY(socket);
            // The nested loop reads the bytes into the socket's buffer.
            QVERIFY(QTest::qWaitFor([&] { return socket->bytesAvailable() > 0; }));
        });
        transport.open(QStringLiteral("127.0.0.1"), server.serverPort());
        QVERIFY(server.waitForNewConnection(10000));
        peer = server.nextPendingConnection();
        QTRY_VERIFY(transport.findChild<QTcpSocket*>() &&
                    transport.findChild<QTcpSocket*>()->state() == QAbstractSocket::ConnectedState);
        peer->write("first");
        peer->flush();
        QTRY_COMPARE(received, QByteArray("firstsecond"));
    }
};

QTEST_GUILESS_MAIN(TestTcpTransport)
#include "tst_tcptransport.moc"
