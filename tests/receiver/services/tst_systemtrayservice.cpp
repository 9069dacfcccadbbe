// The tray service's menu, window handling, alerts and update notices, with a real menu and
// a fake window, updater and notifier.
#include "receiver/events/SystemTrayServiceEvent.h"
#include "receiver/services/SystemTrayService.h"

#include "platform/app/IMainWindow.h"
#include "platform/app/INotifier.h"
#include "platform/app/IUpdater.h"
#include "tests/support/RecordingAlertPresenter.h"

#include <QAction>
#include <QMenu>
#include <QTest>

namespace {

class FakeWindow final : public IMainWindow
{
public:
    // As a real window: showing a minimized one leaves it minimized.
    void show() override { log << "show", visible = true; }
    void hide() override { log << "hide", visible = false; }
    void minimize() override { log << "minimize", minimized = true; }
    void resize(int w, int h) override { log << QStringLiteral("resize %1x%2").arg(w).arg(h); }
    void activate() override { log << "activate", visible = true, minimized = false; }
    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return minimized; }

    bool visible = true;
    bool minimized = false;
    QStringList log;
};

// Does nothing by itself beyond logging. The tests emit its signals by hand, which lets them
// choose when a report or an error arrives.
class FakeUpdater final : public IUpdater
{
public:
    explicit FakeUpdater(QStringList& log) : _log(log) {}
    void initialize() override { _log << "initialize"; }
    void checkNow(bool manual) override { _log << (manual ? "check manual" : "check automatic"); }
    void cancel() override { _log << "cancel"; }
    QVersionNumber currentVersion() const override { return QVersionNumber(2, 4, 1); }

private:
    // The log belongs to the test, not to the updater, because the service owns the updater and
    // may destroy it while the log is still to be read.
    QStringList& _log;
};

// Keeps the click callbacks so that a test can play the user's click later.
class FakeNotifier final : public INotifier
{
public:
    void notify(const QString& title, const QString& message, std::function<void()> click) override
    {
        shown << title + " / " + message;
        clicks << click;
    }
    // Counts the calls and leaves the recorded notifications alone, so a test can still read them
    // afterwards.
    void clear() override { ++clears; }

    QStringList shown;
    QList<std::function<void()>> clicks;
    int clears = 0;
};

} // namespace

class TestSystemTrayService : public QObject
{
    Q_OBJECT

private:
    FakeWindow _window;
    RecordingAlertPresenter _alerts;
    QStringList _updaterLog;
    // These two point into objects the service owns. They are set anew in init() and must not be
    // used once the service has been reset.
    FakeUpdater* _updater = nullptr;
    FakeNotifier* _notifier = nullptr;
    std::unique_ptr<SystemTrayService> _service;
    QStringList _events;

    QList<QAction*> entries() const { return _service->menu()->actions(); }
    // Looks for an exact match with the current text and returns null if there is none. The first
    // entry's text changes with the window's state, so tests reach that one by position.
    QAction* entry(const QString& label) const
    {
        for (QAction* action : entries())
            if (action->text() == label)
                return action;
        return nullptr;
    }
    // Sends the signal Qt sends just before a menu opens, so the service refreshes its entries
    // without a menu appearing on the screen.
    void openMenu() { emit _service->menu()->aboutToShow(); }

private slots:
    void init()
    {
        // Everything the service refers to is reset before the new service is built. Its
        // constructor already calls the updater, so clearing the updater log later would lose
        // "initialize".
        _window = FakeWindow();
        _alerts.clear();
        _updaterLog.clear();
        _events.clear();
        auto updater = std::make_unique<FakeUpdater>(_updaterLog);
        auto notifier = std::make_unique<FakeNotifier>();
        // The plain pointers have to be taken before the unique pointers are moved into the
        // service, which leaves those empty.
        _updater = updater.get();
        _notifier = notifier.get();
        _service = std::make_unique<SystemTrayService>(SystemTrayService::Collaborators{
            _window, _alerts, std::move(notifier), std::move(updater), QIcon(), false});
        // The event types are collected in order, so a test can check both which events were
        // raised and that no others of these three were.
        for (const QString& type :
             {SystemTrayServiceEvent::CLICKED_EXIT, SystemTrayServiceEvent::CLICKED_RESTART,
              SystemTrayServiceEvent::PREPARING_UPDATE})
            _service->addEventListener(type, [this](const Event& e) { _events << e.type(); });
    }
    // Destroys the service after each test, while the window, the alerts and the log it refers to
    // still exist.
    void cleanup() { _service.reset(); }

    void menuHasTheEntriesInOrder()
    {
        QStringList labels;
        for (QAction* action : entries())
            labels << (action->isSeparator() ? QStringLiteral("-") : action->text());
        // The first label is "Show Window" although the window is visible: the text is not matched
        // to the window until the menu opens.
        QCOMPARE(labels, (QStringList{"Show Window", "Check for Updates", "-",
                                      "Version Information", "-", "Restart", "-", "Exit"}));
        // Construction initializes the updater but starts no check; that waits for the updater's
        // initialized signal.
        QCOMPARE(_updaterLog, QStringList{"initialize"});
    }

    void showHideIsChosenEachTimeTheMenuOpens()
    {
        openMenu();
        QCOMPARE(entries()[0]->text(), SystemTrayService::HIDE_WINDOW);
        entries()[0]->trigger();
        QCOMPARE(_window.log, (QStringList{"minimize", "hide"}));

        openMenu();
        QCOMPARE(entries()[0]->text(), SystemTrayService::SHOW_WINDOW);
        entries()[0]->trigger();
        QCOMPARE(_window.log,
                 (QStringList{"minimize", "hide", "show", "resize 600x500", "activate"}));
        QVERIFY(_window.visible);
        QVERIFY(!_window.minimized);
        openMenu();
        QCOMPARE(entries()[0]->text(), SystemTrayService::HIDE_WINDOW);
    }

    void minimizedWindowIsOfferedToShow()
    {
        _window.minimized = true;
        openMenu();
        QCOMPARE(entries()[0]->text(), SystemTrayService::SHOW_WINDOW);
        entries()[0]->trigger();
        QVERIFY(!_window.minimized);
    }

    void unDockComesBackAt600x500EveryTime()
    {
        _service->unDock();
        _service->unDock();
        QCOMPARE(_window.log, (QStringList{"show", "resize 600x500", "activate", "show",
                                           "resize 600x500", "activate"}));
    }

    void restartAndExitOnlyRaiseTheirEvents()
    {
        // The service leaves restarting and exiting to whoever listens: it raises the event and
        // does not touch the window.
        entry(SystemTrayService::RESTART)->trigger();
        entry(SystemTrayService::EXIT)->trigger();
        QCOMPARE(_events, (QStringList{"clickedRestart", "clickedExit"}));
        QVERIFY(_window.log.isEmpty());
    }

    void automaticCheckAfterInitializingShowsNoAlert()
    {
        // The first check is the service's answer to this signal, and it is marked automatic.
        // Nobody asked for it, so neither of the two reports below may show an alert, not even the
        // one with an update available.
        emit _updater->initialized();
        QCOMPARE(_updaterLog, (QStringList{"initialize", "check automatic"}));
        emit _updater->statusReport(true);
        emit _updater->statusReport(false);
        QVERIFY(_alerts.alerts().isEmpty());
    }

    void manualCheck_data()
    {
        QTest::addColumn<int>("manualChecks");
        QTest::addColumn<bool>("errorFirst");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("title");
        QTest::newRow("update available") << 1 << false << true << "Update available";
        QTest::newRow("up to date") << 1 << false << false << "No Update Needed";
        // The service remembers that an answer is awaited, not how many were asked for. If it
        // counted, two checks followed by two reports would give two alerts.
        QTest::newRow("two checks give one alert") << 2 << false << false << "No Update Needed";
        QTest::newRow("a failed check keeps waiting") << 1 << true << true << "Update available";
    }
    void manualCheck()
    {
        QFETCH(int, manualChecks);
        QFETCH(bool, errorFirst);
        QFETCH(bool, available);
        QFETCH(QString, title);
        for (int i = 0; i < manualChecks; ++i)
            entry(SystemTrayService::CHECK_FOR_UPDATES)->trigger();
        QCOMPARE(_updaterLog.count("check manual"), manualChecks);
        if (errorFirst) // a check that fails sends no report; a later periodic one does
            QVERIFY(_alerts.alerts().isEmpty());
        // This report answers every manual check made so far, and its value picks the title of the
        // alert.
        emit _updater->statusReport(available);
        emit _updater->statusReport(available); // the next report is no longer awaited
        QCOMPARE(_alerts.titles(), QStringList{title});
    }

    void manualCheckShowsAHiddenWindowFirst()
    {
        // Set directly rather than through hide(), so the log starts empty.
        _window.visible = false;
        _service->checkForUpdates();
        // Unlike unDock(), a manual check shows the window without resizing it.
        QCOMPARE(_window.log, QStringList{"show"});
        QCOMPARE(_updaterLog.last(), "check manual");
    }

    void versionAlertLeavesAHiddenWindowHidden()
    {
        _window.visible = false;
        // In contrast to a manual check, asking for the version does not bring the window back;
        // the alert is raised on its own.
        entry(SystemTrayService::VERSION_INFORMATION)->trigger();
        QVERIFY(_window.log.isEmpty());
        QCOMPARE(_alerts.alerts().size(), 1);
        QCOMPARE(_alerts.alerts()[0].request.title, "Application Version");
        QCOMPARE(_alerts.alerts()[0].request.text, "2.4.1");
        QCOMPARE(_alerts.alerts()[0].request.buttons, QStringList{"Ok"});
    }

    void initializationErrorShowsTheUpdateErrorAlert()
    {
        // The updater's message goes into the alert unchanged, under a fixed title.
        emit _updater->generalError("This copy cannot be updated: no pkexec");
        QCOMPARE(_alerts.titles(), QStringList{"Error During Update!"});
        QCOMPARE(_alerts.alerts()[0].request.text, "This copy cannot be updated: no pkexec");
        QCOMPARE(_updaterLog, QStringList{"initialize"}); // no automatic check
    }

    void beforeInstallRaisesPreparingUpdate()
    {
        // The updater's signal is passed on as an event, which gives listeners their chance to act
        // before the installation begins.
        emit _updater->beforeInstall();
        QCOMPARE(_events, QStringList{"preparingUpdate"});
    }

    void notificationClickUnDocks()
    {
        _window.visible = false;
        _service->showNotification("Tessavo Client Connected!",
                                   "Ann has connected to this receiver instance in position 1");
        QCOMPARE(_notifier->shown,
                 QStringList{"Tessavo Client Connected! / Ann has connected to this receiver "
                             "instance in position 1"});
        _notifier->clicks[0]();
        QCOMPARE(_window.log, (QStringList{"show", "resize 600x500", "activate"}));
    }

    void disposeTwiceIsHarmless()
    {
        // A QPointer turns null when its object is deleted, so the check after dispose() proves
        // the menu is gone at once and not at some later turn of the event loop.
        QPointer<QMenu> menu = _service->menu();
        _service->dispose();
        QVERIFY(menu.isNull());
        QCOMPARE(_updaterLog, (QStringList{"initialize", "cancel"}));
        // The notifier is still read after dispose(), so it has to live until the service itself
        // is destroyed. The second dispose() clears it once more.
        QCOMPARE(_notifier->clears, 1);
        _service->dispose();
        QCOMPARE(_notifier->clears, 2);
        // After dispose() these calls are accepted but do nothing; otherwise the window log would
        // hold "show".
        _service->unDock();
        _service->checkForUpdates();
        QVERIFY(_window.log.isEmpty());
    }
};

// QMenu is a widget and needs a QApplication, so the guiless main would not do here.
QTEST_MAIN(TestSystemTrayService)
#include "tst_systemtrayservice.moc"
