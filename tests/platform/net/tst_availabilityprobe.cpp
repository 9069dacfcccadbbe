#include "platform/net/AvailabilityProbe.h"
#include "tests/support/FakeClock.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

namespace {

// A try opens a socket at once; one that ended is closed even before it is deleted.
bool tryUnderWay(const AvailabilityProbe& probe)
{
    const QList<QTcpSocket*> sockets = probe.findChildren<QTcpSocket*>();
    return std::any_of(sockets.cbegin(), sockets.cend(), [](const QTcpSocket* socket) {
        return socket->state() != QAbstractSocket::UnconnectedState;
    });
}

} // namespace

class TestAvailabilityProbe : public QObject
{
    Q_OBJECT
private slots:
    // Up, down and up again: one notice per change, none while the answer stays the same.
    void reportsChangesOnly()
    {
        FakeClock clock;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        AvailabilityProbe probe(clock);
        QSignalSpy changes(&probe, &IAvailabilityProbe::availabilityChanged);

        probe.start(QStringLiteral("127.0.0.1"), port, 30000);
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.takeFirst().at(0).toBool(), true);
        QCOMPARE(probe.isAvailable(), std::optional<bool>(true));

        clock.advance(30000);
        QTRY_VERIFY(server.hasPendingConnections());
        // The try ends by closing its socket, and any news would come before that.
        QTcpSocket* peer = server.nextPendingConnection();
        QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(changes.isEmpty());

        server.close();
        clock.advance(30000);
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.takeFirst().at(0).toBool(), false);

        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        clock.advance(29999);
        QVERIFY(!tryUnderWay(probe)); // not yet due
        clock.advance(1);
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.takeFirst().at(0).toBool(), true);
    }

    // A try that gets no answer within the time-out counts as unavailable.
    void silentTryTimesOut()
    {
        FakeClock clock;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        AvailabilityProbe probe(clock);
        QSignalSpy changes(&probe, &IAvailabilityProbe::availabilityChanged);
        probe.start(QStringLiteral("127.0.0.1"), server.serverPort(), 30000);
        // The event loop has not run, so the connection cannot have been made yet.
        clock.advance(AvailabilityProbe::MAX_ATTEMPT_MS);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.takeFirst().at(0).toBool(), false);
        QVERIFY(!tryUnderWay(probe)); // the silent try was abandoned
        // The next try is the marker: it reports, and nothing came before it.
        clock.advance(30000 - AvailabilityProbe::MAX_ATTEMPT_MS);
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.takeFirst().at(0).toBool(), true);
    }

    void stopEndsTheRun()
    {
        FakeClock clock;
        AvailabilityProbe probe(clock);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        probe.start(QStringLiteral("127.0.0.1"), server.serverPort(), 1000);
        QVERIFY(probe.isRunning());
        QTRY_COMPARE(probe.isAvailable(), std::optional<bool>(true));
        probe.stop();
        QVERIFY(!probe.isRunning());
        QCOMPARE(probe.isAvailable(), std::nullopt);
        QCOMPARE(clock.activeTimerCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAvailabilityProbe)
#include "tst_availabilityprobe.moc"
