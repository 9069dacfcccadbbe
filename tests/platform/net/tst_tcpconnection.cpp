// A connection hands its reader every byte the peer sends, also when the reader runs a nested
// event loop (closing an audio device does) while more arrives.
#include "platform/net/TcpConnection.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

class TestTcpConnection : public QObject
{
    Q_OBJECT

private slots:
    void deliversWhatArrivesDuringANestedEventLoop()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(server.waitForNewConnection(10000));
        QTcpSocket* accepted = server.nextPendingConnection();
        QVERIFY(accepted);
        const auto connection = std::make_unique<TcpConnection>(accepted);
        QByteArray received;
        connection->setDataHandler([&] {
            const bool first = received.isEmpty();
            received += connection->takeAvailable().value_or(QByteArray());
            if (!first)
                return;
            peer.write("second");
            peer.flush();
            // The nested loop reads the bytes into the socket's buffer.
            QVERIFY(QTest::qWaitFor([&] { return accepted->bytesAvailable() > 0; }));
        });
        QTRY_COMPARE(peer.state(), QAbstractSocket::ConnectedState);
        peer.write("first");
        peer.flush();
        QTRY_COMPARE(received, QByteArray("firstsecond"));
    }
};

QTEST_GUILESS_MAIN(TestTcpConnection)
#include "tst_tcpconnection.moc"
