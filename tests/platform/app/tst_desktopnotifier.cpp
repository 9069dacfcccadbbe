// Notifications against a small notification service on a private session bus that the test
// starts: title, text and click reach the right places; no service, or one that hangs, falls
// back within a second.
#include "platform/app/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

// Answers Notify as a desktop's notification service does, or never when hanging.
class FakeNotificationService final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationService(QDBusConnection bus) : _bus(std::move(bus)) {}

    bool hang = false;
    QStringList received;
    QList<uint> closed;

public slots:
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int,
                const QDBusMessage& message)
    {
        received << QStringList{app,
                                icon,
                                summary,
                                body,
                                actions.join(','),
                                hints.value("desktop-entry").toString()}
                        .join('|');
        if (hang) {
            message.setDelayedReply(true); // and never answer
            return 0;
        }
        return ++_lastId;
    }
    void CloseNotification(uint id) { closed << id; }

public:
    void click(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
        signal << id << QStringLiteral("default");
        _bus.send(signal);
    }

private:
    QDBusConnection _bus;
    uint _lastId = 0;
};

} // namespace

class TestDesktopNotifier : public QObject
{
    Q_OBJECT

private:
    QProcess _daemon;
    QString _address;
    int _connections = 0;

    QDBusConnection connect(const QString& name)
    {
        return QDBusConnection::connectToBus(_address, name + QString::number(++_connections));
    }

private slots:
    void initTestCase()
    {
        _daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QVERIFY2(_daemon.waitForStarted(), "dbus-daemon is needed (scripts/install-deps)");
        QVERIFY(_daemon.waitForReadyRead(10000));
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        QVERIFY(!_address.isEmpty());
    }
    void cleanupTestCase()
    {
        _daemon.terminate();
        _daemon.waitForFinished();
    }

    void showsThroughTheServiceAndAClickRunsOnce()
    {
        QDBusConnection serviceBus = connect("service");
        FakeNotificationService service(serviceBus);
        QVERIFY(serviceBus.registerObject(DesktopNotifier::PATH, &service,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus.registerService(DesktopNotifier::SERVICE));

        DesktopNotifier notifier(connect("app"), "Tessavo Receiver", "com.tessavo.receiver");
        QStringList fallbacks;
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

        notifier.clear();
        QTRY_COMPARE(service.closed, QList<uint>{1});
        service.click(1);
        QTest::qWait(50);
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
        QTRY_COMPARE_WITH_TIMEOUT(
            fallbacks, QStringList{"Tessavo Client Connected! / Ann has connected"}, 3000);
        if (serviceRuns)
            QCOMPARE(service.received.size(), 1);
        serviceBus.unregisterService(DesktopNotifier::SERVICE);
        serviceBus.unregisterObject(DesktopNotifier::PATH);
    }
};

QTEST_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"
