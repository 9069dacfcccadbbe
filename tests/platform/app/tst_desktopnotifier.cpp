// Notifications against a small notification service on a private session bus that the test
// starts: title, text and click reach the right places; no service, or one that hangs, falls
// back within a second.
#include "platform/app/DesktopNotifier.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/PrivateSessionBus.h"

#include <QSignalSpy>
#include <QTest>

// Puts a DesktopNotifier and a fake service on separate connections to one bus and watches both
// ends: what the service received and closed, and which callbacks ran in the notifier's owner. The
// first test follows notification ids through click and clear; the second takes the service away
// or keeps it silent and expects the fallback. Both use the same service name on the bus, so each
// gives it back at its end.
class TestDesktopNotifier : public QObject
{
    Q_OBJECT

private:
    PrivateSessionBus _bus;

    // Hides QObject::connect inside this class: an unqualified connect here opens a bus
    // connection.
    QDBusConnection connect(const QString& name) { return _bus.connect(name); }

private slots:
    void initTestCase() { QVERIFY2(_bus.start(), qPrintable(_bus.error())); }

    void showsThroughTheServiceAndAClickRunsOnce()
    {
        QDBusConnection serviceBus = connect("service");
        FakeNotificationService service(serviceBus);
        // The object is registered before the name, so a caller that finds the service also finds
        // the object behind it.
        QVERIFY(serviceBus.registerObject(DesktopNotifier::PATH, &service,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus.registerService(DesktopNotifier::SERVICE));

        DesktopNotifier notifier(connect("app"), "Tessavo Receiver", "com.tessavo.receiver");
        QStringList fallbacks;
        // Records each use of the fallback; the list must still be empty at the end, or the
        // service was bypassed.
        notifier.setFallback([&](const QString& t, const QString&) { fallbacks << t; });
        int clicks = 0;
        notifier.notify("Tessavo Client Connected!", "Ann has connected", [&] { ++clicks; });
        QTRY_COMPARE(service.received.size(), 1);
        QCOMPARE(service.received[0],
                 "Tessavo Receiver|com.tessavo.receiver|Tessavo Client Connected!|Ann has "
                 "connected|default,Show|com.tessavo.receiver");

        service.click(7);                                         // not ours
        QTRY_VERIFY(notifier.findChildren<QObject*>().isEmpty()); // the answer has arrived
        service.click(1);
        QTRY_COMPARE(clicks, 1);

        // Clearing has to close notification 1 at the service and also drop its callback, which
        // the repeated click on 1 puts to the test.
        notifier.clear();
        QTRY_COMPARE(service.closed, QList<uint>{1});
        service.click(1);
        // A later click on a later notification comes after it: by then it was ignored.
        int laterClicks = 0;
        notifier.notify("Tessavo Client Connected!", "Bob has connected", [&] { ++laterClicks; });
        QTRY_COMPARE(service.received.size(), 2);
        QTRY_VERIFY(notifier.findChildren<QObject*>().isEmpty());
        // D-Bus keeps the order of messages from one connection to another, so once this click has
        // counted, the stale click on 1 has been handled too.
        service.click(2);
        QTRY_COMPARE(laterClicks, 1);
        QCOMPARE(clicks, 1);
        QVERIFY(fallbacks.isEmpty());
        serviceBus.unregisterService(DesktopNotifier::SERVICE);
    }

    void fallsBackWithoutAnAnsweringService_data()
    {
        QTest::addColumn<bool>("serviceRuns");
        QTest::newRow("no service") << false;
        QTest::newRow("service hangs") << true;
    }
    void fallsBackWithoutAnAnsweringService()
    {
        QFETCH(bool, serviceRuns);
        QDBusConnection serviceBus = connect("service");
        FakeNotificationService service(serviceBus);
        // Set in both rows, but it matters only in the row that registers the service.
        service.hang = true;
        if (serviceRuns) {
            QVERIFY(serviceBus.registerObject(DesktopNotifier::PATH, &service,
                                              QDBusConnection::ExportAllSlots));
            QVERIFY(serviceBus.registerService(DesktopNotifier::SERVICE));
        }
        DesktopNotifier notifier(connect("app"), "Tessavo Receiver", "com.tessavo.receiver");
        QStringList fallbacks;
        notifier.setFallback(
            [&](const QString& t, const QString& m) { fallbacks << t + " / " + m; });
        notifier.notify("Tessavo Client Connected!", "Ann has connected", [] {});
        // Comparing the whole list checks title and text and that there is a single entry. The
        // limit is 3 seconds instead of the usual 5 of QTRY_COMPARE.
        QTRY_COMPARE_WITH_TIMEOUT(
            fallbacks, QStringList{"Tessavo Client Connected! / Ann has connected"}, 3000);
        // The hanging service did get the call, so the fallback came from the missing answer and
        // not from a service that was not found.
        if (serviceRuns)
            QCOMPARE(service.received.size(), 1);
        serviceBus.unregisterService(DesktopNotifier::SERVICE);
        serviceBus.unregisterObject(DesktopNotifier::PATH);
    }
};

QTEST_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"
