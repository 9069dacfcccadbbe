#include "platform/net/AvailabilityProbe.h"
#include "platform/time/FakeClock.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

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
        QTest::qWait(20); // the try ends without news
        QVERIFY(changes.isEmpty());

        server.close();
        clock.advance(30000);
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.takeFirst().at(0).toBool(), false);

        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        clock.advance(29999);
        QTest::qWait(20);
        QVERIFY(changes.isEmpty()); // not yet due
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
        QTest::qWait(20);
        QVERIFY(changes.isEmpty()); // the abandoned socket reports nothing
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
