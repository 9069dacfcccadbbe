// The remote's tray service for a run, with the home screen over it: notifications of new
// users through a notification service on a private session bus that the test starts, the
// click that shows the window, and an update that logs the remote out without taking the
// running receiver's users.
#include "RemoteHomeFixture.h"

#include "platform/app/DesktopNotifier.h"
#include "platform/app/IMainWindow.h"
#include "platform/app/IUpdater.h"
#include "receiver/services/SystemTrayService.h"
#include "shared/utils/ServiceLocator.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/PrivateSessionBus.h"

#include <QTest>

using H = RemoteConnectionHarness;

namespace {

// Records what the tray service does to the window in plain fields that a test reads straight
// after. The service gets it by reference, so init() resets it by assigning a fresh value: the
// object the service holds stays the same one.
class FakeWindow final : public IMainWindow
{
public:
    void show() override { visible = true; }
    void hide() override { visible = false; }
    void minimize() override { minimized = true; }
    void resize(int w, int h) override { size = QSize(w, h); }
    void activate() override { visible = true; }
    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return minimized; }

    bool visible = false;
    bool minimized = false;
    QSize size;
};

// Installs nothing: the test says when a package is about to go in.
class FakeUpdater final : public IUpdater
{
public:
    void initialize() override {}
    void checkNow(bool) override {}
    void cancel() override {}
    QVersionNumber currentVersion() const override { return QVersionNumber(1, 2, 3); }
    // Emits the base class's signal by hand, so a test picks the moment the service reacts as if a
    // package were about to go in.
    void aboutToInstall() { emit beforeInstall(); }
};

} // namespace

// The bus and the notification service last for the whole run, while a fixture and a tray service
// are made for each test. Calls travel from the service under test over the "app" connection to
// the fake on the "service" connection, so a notification arrives some time after the code that
// sent it and has to be waited for.
class TestRemoteHomeTray : public QObject
{
    Q_OBJECT

private:
    PrivateSessionBus _bus;
    std::unique_ptr<QDBusConnection> _serviceBus;
    std::unique_ptr<FakeNotificationService> _service;
    FakeWindow _window;
    // Not owned: the updater moves into the tray service, so this pointer is good until cleanup()
    // resets _tray.
    FakeUpdater* _updater = nullptr;
    SystemTrayService* _trayService = nullptr;
    std::unique_ptr<SystemTrayService> _tray;
    std::unique_ptr<RemoteHomeFixture> _f;

    QDBusConnection connect(const QString& name) { return _bus.connect(name); }

    void startRun(RecordingAlertPresenter& alerts)
    {
        auto updater = std::make_unique<FakeUpdater>();
        // Taken before the move below, after which the local pointer is empty.
        _updater = updater.get();
        SystemTrayService::Collaborators collaborators{
            _window,
            alerts,
            std::make_unique<DesktopNotifier>(connect("app"), "Tessavo Remote",
                                              "com.tessavo.remotecontrol"),
            std::move(updater),
            QIcon(),
            false};
        _tray = std::make_unique<SystemTrayService>(std::move(collaborators));
        _trayService = _tray.get();
        ServiceLocator::addService<ISystemTrayService>(_trayService);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(_bus.start(), qPrintable(_bus.error()));
        _serviceBus = std::make_unique<QDBusConnection>(connect("service"));
        _service = std::make_unique<FakeNotificationService>(*_serviceBus);
        QVERIFY(_serviceBus->registerObject(DesktopNotifier::PATH, _service.get(),
                                            QDBusConnection::ExportAllSlots));
        QVERIFY(_serviceBus->registerService(DesktopNotifier::SERVICE));
    }
    void cleanupTestCase()
    {
        _serviceBus->unregisterService(DesktopNotifier::SERVICE);
        _service.reset();
        _serviceBus.reset();
    }
    void init()
    {
        // The fixture comes first because the tray service needs its alerts. The service must then
        // be registered before start() makes the view model, so that the model finds it in the
        // locator.
        _f = std::make_unique<RemoteHomeFixture>();
        startRun(_f->h.alerts);
        QVERIFY(_f->start());
        // The fake service outlives the single test, so what it received earlier has to go.
        _service->received.clear();
        _window = FakeWindow();
    }
    void cleanup()
    {
        // The view model goes while the service is still registered, and the service leaves the
        // locator before it is destroyed, so the locator is not left with a dangling pointer.
        _f.reset();
        ServiceLocator::removeService<ISystemTrayService>();
        _tray.reset();
    }

    void everyNewUserIsNotifiedAndAClickShowsTheWindow()
    {
        QVERIFY(_f->receiverAllows({H::ADA, H::BEN}));
        QTRY_COMPARE(_service->received.size(), 2);
        const QString name = _f->h.remoteSlot(H::ADA)->usrUser()->Name();
        // A received notification is one string joined with '|': fields 2 and 3 are the title and
        // the text, and the application's id starts at field 5.
        QCOMPARE(_service->received[0].section('|', 2, 3),
                 "Tessavo Client Connected!|" + name +
                     " has connected to this receiver instance in position 1");
        QVERIFY(_service->received[1].section('|', 3, 3).endsWith(" in position 2"));
        QCOMPARE(_service->received[0].section('|', 5), "com.tessavo.remotecontrol");

        // The click counts once the service's answer has told the notification's id.
        QTRY_VERIFY((_service->click(1), _window.visible));
        QCOMPARE(_window.size, QSize(600, 500));
    }

    void anUpdateLogsOutAndDisconnectsNobody()
    {
        QVERIFY(_f->receiverAllows({H::ADA, H::BEN}));
        // Admitting users may already have written something, so the count marks where the
        // update's own writes begin: with two writes before it, mid(2) leaves just the later ones.
        const qsizetype writes = _f->h.remoteWrites().size();
        _updater->aboutToInstall();
        QVERIFY(_f->h.remoteEvents.contains(ConnectionEvent::LOGGED_OUT));
        // The reporters stay with the running receiver: no "REMOVE" from the remote.
        const QStringList after = _f->h.remoteWrites().mid(writes);
        QVERIFY2(after.filter("REMOVE").isEmpty(), qPrintable(after.join('\n')));
    }

    void aScreenWithoutATrayServiceRuns()
    {
        // The fixture from init() was made with the service registered, so it is replaced by one
        // that starts without it.
        _f.reset();
        ServiceLocator::removeService<ISystemTrayService>();
        _f = std::make_unique<RemoteHomeFixture>();
        QVERIFY(_f->start());
        QVERIFY(_f->receiverAllows({H::ADA}));
        // One user still gives two rows, as the list keeps an empty second one.
        QCOMPARE(_f->rowCount(), 2);
    }
};

QTEST_MAIN(TestRemoteHomeTray)
#include "tst_remotehometray.moc"
