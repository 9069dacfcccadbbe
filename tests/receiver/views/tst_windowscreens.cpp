/*
 * Runs the whole receiver window against a sandbox web API: start() builds a Bootstrap from real
 * parts plus a fake connection and a fake tray, and the tests then click, type and read named QML
 * items through _ui. Profile folder, store and Bootstrap are new for each test; the sandbox, the
 * API client settings and the microphone service last for the whole run. Tests that need a saved
 * account or auto-login write it to the store before calling start(). The fakes are owned by the
 * program, and the raw pointers kept here only look at them.
 */
#include "FakeMicrophoneList.h"
#include "platform/store/EncryptedLocalStore.h"
#include "platform/time/SystemClock.h"
#include "receiver/ApplicationShell.h"
#include "receiver/Preferences.h"
#include "receiver/events/SystemTrayServiceEvent.h"
#include "receiver/views/Bootstrap.h"
#include "receiver/views/FatalMessageWindow.h"
#include "receiver/views/LoginViewModel.h"
#include "receiver/views/ReceiverHomeScreen.h"
#include "shared/SavedAccounts.h"
#include "shared/controls/AlertPresenterModel.h"
#include "shared/interfaces/ILoginService.h"
#include "shared/net/APIClient.h"
#include "shared/net/WebApi.h"
#include "shared/services/LoginService.h"
#include "shared/utils/ServiceLocator.h"
#include "tests/support/FakeReceiverConnection.h"
#include "tests/support/FakeTrayService.h"
#include "tests/support/WindowFixture.h"
#include "tests/support/sandbox/SandboxWebApiFixture.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// The QML modules are linked statically, so each plugin has to be named here; otherwise the linker
// may drop it and the QML import fails at run time.
Q_IMPORT_QML_PLUGIN(Tessavo_Common_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Common_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ControlsPlugin)

using namespace Qt::Literals::StringLiterals;
using Fixture = SandboxWebApiFixture;

// The real window, offscreen and drawn in software, signing in to the sandbox web API with
// real mouse and key events on the named controls. The connection is a fake: no media server.
class TestWindowScreens : public QObject
{
    Q_OBJECT

    Fixture _sandbox;
    SystemClock _clock;
    WebApi _webApi;
    std::unique_ptr<QTemporaryDir> _profile;
    // Bootstrap and SavedAccounts are given this store by reference, so both must be finished with
    // it before it is reset. It is declared before _bootstrap for the same reason.
    std::unique_ptr<EncryptedLocalStore> _store;
    std::unique_ptr<Bootstrap> _bootstrap;
    FakeReceiverConnection* _connection = nullptr; // the latest one the shell made
    FakeTrayService* _tray = nullptr;
    FakeMicrophoneList _microphones;

    WindowFixture _ui;

    int _connectionsMade = 0;
    // Called through a lambda at the moment of a restart, so a test can set or clear it at any
    // time. An empty function counts as "could not relaunch".
    std::function<bool()> _relaunch; // the tray's Restart; none: no restart in these tests
    // Collects the exit codes the program asks to quit with, so a test can check them while the
    // event loop goes on.
    QList<int> _quits;               // the event loop is never ended here

    // Valid only after start() has made the Bootstrap.
    QQuickView& window() { return *_bootstrap->window(); }
    // The window up to its login screen; with a forced failure, up to the fatal message.
    void start(Bootstrap::Failure failure = Bootstrap::Failure::None)
    {
        Main::Parts parts{_clock,
                          *_store,
                          _webApi,
                          false,
                          [this](IAlertPresenter&) -> std::unique_ptr<IReceiverConnection> {
                              auto connection = std::make_unique<FakeReceiverConnection>();
                              connection->holdShutDown = true;
                              // The raw pointer is taken before ownership passes to the caller, so
                              // it is valid only as long as the program keeps the connection.
                              _connection = connection.get();
                              ++_connectionsMade;
                              return connection;
                          },
                          {},
                          {},
                          [this](IMainWindow&, IAlertPresenter&) {
                              auto tray = std::make_unique<FakeTrayService>();
                              // Taken before the move below empties the unique_ptr. A _tray that
                              // is still null means this factory was never called, which the
                              // auto-login test relies on.
                              _tray = tray.get();
                              return std::unique_ptr<ISystemTrayService>(std::move(tray));
                          }};
        parts.screens = {{Main::HOME_SCREEN, ReceiverHomeScreen::screen()}};
        parts.relaunch = [this] { return _relaunch && _relaunch(); };
        parts.quit = [this](int code) { _quits << code; };
        _bootstrap =
            std::make_unique<Bootstrap>(Bootstrap::Options{_profile->path(), *_store, failure,
                                                           QStringLiteral(TESSAVO_THEME_DIR)},
                                        std::move(parts));
        // With a forced failure start() has to return false and show the fatal window instead. The
        // function ends here, so _ui is not pointed at the new window.
        if (failure == Bootstrap::Failure::Start) {
            QVERIFY(!_bootstrap->start());
            QVERIFY(_bootstrap->fatalWindow());
            QVERIFY(QTest::qWaitForWindowExposed(_bootstrap->fatalWindow()));
            return;
        }
        QVERIFY(_bootstrap->start());
        // Set before the first item lookup, since _ui finds the named controls through this
        // window.
        _ui.window = _bootstrap->window();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        // The login button marks the login screen as loaded; tests may use its controls as soon as
        // start() returns.
        QTRY_VERIFY(_ui.item(u"btnLogin"_s));
    }
    QString screenId() const { return _bootstrap->main()->navigator().activeScreenId(); }

private slots:
    void initTestCase()
    {
        // The home screen offers the newsroom's microphones; no sound server here.
        _microphones.add(u"Newsroom microphone"_s);
        // Registered under the interface type and not owned by the locator's caller in a smart
        // pointer: the list is a member of this class, and cleanupTestCase() takes it out again
        // before the member is destroyed.
        ServiceLocator::addService<IMicrophoneList>(&_microphones);
        QVERIFY2(_sandbox.start(), qPrintable(_sandbox.api().errorString()));
        // The client settings are read only after the sandbox has started successfully.
        APIClient::configure(_clock, _sandbox.clientSettings());
    }
    void cleanupTestCase() { ServiceLocator::removeService<IMicrophoneList>(); }
    void init()
    {
        _connectionsMade = 0;
        _tray = nullptr;
        _quits.clear();
        // A fresh folder for each test, so accounts and preferences saved by one test cannot
        // change the next one's login screen.
        _profile = std::make_unique<QTemporaryDir>();
        _store = std::make_unique<EncryptedLocalStore>(_profile->path(), u"Local Store"_s,
                                                       EncryptedLocalStoreOptions{false});
        // The preferences are static, so they have to be pointed at the new folder each time.
        Preferences::setProfileFolder(_profile->path());
    }
    void cleanup()
    {
        // The order matters: the program goes first because it uses the store, then the saved
        // accounts are closed, and the store they were given goes last.
        _bootstrap.reset();
        SavedAccounts::close();
        _store.reset();
    }

    void emptyInputsShowBothErrors()
    {
        start();
        // Confirms that the window really draws with Qt Quick's software backend, as the rest of
        // these tests assume.
        QVERIFY(_bootstrap->backend() == u"software"_s);
        QVERIFY(_ui.click(u"btnLogin"_s));
        QTRY_VERIFY(_ui.item(u"lblUsernameError"_s));
        QCOMPARE(_ui.item(u"lblUsernameError"_s)->property("text").toString(),
                 u"You must enter a username!"_s);
        QCOMPARE(_ui.item(u"lblPasswordError"_s)->property("text").toString(),
                 u"You must enter a password!"_s);
        // Empty inputs are caught by the form itself, so the message for a refused login must not
        // appear.
        QVERIFY(!_ui.item(u"lblFailed"_s));
    }

    void typedLoginReachesTheHomeScreenAndSavesTheAccount()
    {
        start();
        QVERIFY(_ui.click(u"cbSaveAccount"_s));
        QVERIFY(_ui.typeInto(u"tiUsername"_s, Fixture::PRIMARY_USERNAME));
        QVERIFY(_ui.typeInto(u"tiPassword"_s, Fixture::PRIMARY_PASSWORD));
        // The password input never tells its text to accessibility or in its display.
        QQuickItem* password = _ui.item(u"tiPassword"_s);
        QVERIFY(password->property("displayText").toString() != Fixture::PRIMARY_PASSWORD);
        // Return is pressed while the password input still has the focus from typing, so this also
        // covers signing in without the button.
        QTest::keyClick(&window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(screenId(), u"home"_s, 10000);
        QTRY_VERIFY(_ui.item(u"lConnections"_s));
        QCOMPARE(SavedAccounts::getAccountNames(), QStringList{Fixture::PRIMARY_USERNAME});
        // Watches the home view model without owning it, so that the check after logging out can
        // see it deleted.
        QPointer<QObject> home = _bootstrap->main()->navigator().activeViewModel();
        QVERIFY(home && home->property("built").toBool());

        // Log out from the account menu: the login screen lists the saved account.
        QVERIFY(_ui.chooseMenuEntry(*_bootstrap->main()->navigator().activeScreen(),
                                    u"btnAccount"_s, u"dropdownBubble"_s, u"menuEntry_Log out"_s));
        QTRY_COMPARE_WITH_TIMEOUT(screenId(), u"login"_s, 10000);
        QTRY_VERIFY(_ui.item(u"accountRow0"_s));
        // The view model is deleted from the event loop after the screen has changed, so this
        // waits instead of checking once.
        QTRY_VERIFY(!home);
    }

    void wrongPasswordShowsTheFailureAndEnablesTheInputs()
    {
        start();
        QVERIFY(_ui.typeInto(u"tiUsername"_s, Fixture::PRIMARY_USERNAME));
        QVERIFY(_ui.typeInto(u"tiPassword"_s, u"wrong"_s));
        QVERIFY(_ui.click(u"btnLogin"_s));
        // The sign-in goes through the sandbox web API, so the wait is longer than QTRY_VERIFY's
        // default of five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(_ui.item(u"lblFailed"_s), 10000);
        QVERIFY(_ui.item(u"btnLogin"_s)->isEnabled());
        QVERIFY(_ui.item(u"tiUsername"_s)->isEnabled());
        QCOMPARE(screenId(), u"login"_s);
    }

    void savedAccountLogsInWithoutTouchingTheInputs()
    {
        // Writes the account as an earlier run would have left it. It is closed again before
        // start(), so that the program opens the saved accounts itself.
        SavedAccounts::init(Bootstrap::SAVED_ACCOUNTS_STORE, _profile->path(), *_store);
        SavedAccounts::saveAccount(
            AccountInfo(Fixture::PRIMARY_USERNAME, Fixture::PRIMARY_PASSWORD));
        SavedAccounts::close();
        start();
        QVERIFY(_ui.click(u"accountRow0"_s));
        QTRY_COMPARE_WITH_TIMEOUT(screenId(), u"home"_s, 10000);
    }

    // The login screen by keyboard alone: Tab goes from the inputs through "Log in" to the
    // saved account's row before its remove button; Enter there signs in.
    void loginScreenWorksByKeyboard()
    {
        SavedAccounts::init(Bootstrap::SAVED_ACCOUNTS_STORE, _profile->path(), *_store);
        SavedAccounts::saveAccount(
            AccountInfo(Fixture::PRIMARY_USERNAME, Fixture::PRIMARY_PASSWORD));
        SavedAccounts::close();
        start();
        QStringList order;
        // Records the names in Tab order until one repeats, which means the focus has come round.
        // Twelve steps bound the walk if that never happens.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(&window(), Qt::Key_Tab);
            QQuickItem* focused = window().activeFocusItem();
            // The focus may sit on an unnamed inner item of a control, so this climbs to the
            // nearest named ancestor. If there is none, the empty name is recorded.
            while (focused && focused->objectName().isEmpty())
                focused = focused->parentItem();
            const QString name = focused ? focused->objectName() : QString();
            if (order.contains(name))
                break;
            order << name;
        }
        // Gives -1 for a name that was never reached. The first check demands that tiUsername is
        // at 0 or later and each next one must be strictly greater, so a missing control fails the
        // chain as well as a wrong order.
        const auto at = [&order](const QString& name) { return order.indexOf(name); };
        QVERIFY2(at(u"tiUsername"_s) >= 0 && at(u"tiUsername"_s) < at(u"tiPassword"_s),
                 qPrintable(order.join(u' ')));
        QVERIFY2(at(u"tiPassword"_s) < at(u"btnLogin"_s), qPrintable(order.join(u' ')));
        QVERIFY2(at(u"btnLogin"_s) < at(u"accountRow0"_s), qPrintable(order.join(u' ')));
        QVERIFY2(at(u"accountRow0"_s) < at(u"btnDelete"_s), qPrintable(order.join(u' ')));
        // The walk above stops wherever a name first repeated, so Tab goes on until the row itself
        // has the focus.
        while (window().activeFocusItem() != _ui.item(u"accountRow0"_s))
            QTest::keyClick(&window(), Qt::Key_Tab);
        QTest::keyClick(&window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(screenId(), u"home"_s, 10000);
    }

    void removeConfirmationRemovesTheRow()
    {
        SavedAccounts::init(Bootstrap::SAVED_ACCOUNTS_STORE, _profile->path(), *_store);
        SavedAccounts::saveAccount(
            AccountInfo(Fixture::PRIMARY_USERNAME, Fixture::PRIMARY_PASSWORD));
        SavedAccounts::close();
        start();
        // Asked twice: the first time Cancel must leave the row in place, the second time Remove
        // must take it away.
        QVERIFY(_ui.click(u"btnDelete"_s));
        QTRY_VERIFY(_ui.item(u"btnAlertCancel"_s));
        QCOMPARE(_ui.item(u"lblAlertText"_s)->property("text").toString(),
                 u"Remove newsroom from your saved account list?"_s);
        QVERIFY(_ui.click(u"btnAlertCancel"_s));
        QTRY_VERIFY(!_ui.item(u"btnAlertCancel"_s));
        QVERIFY(_ui.item(u"accountRow0"_s));
        QCOMPARE(screenId(), u"login"_s); // the delete button does not pick the row

        QVERIFY(_ui.click(u"btnDelete"_s));
        QTRY_VERIFY(_ui.item(u"btnAlertRemove"_s));
        QVERIFY(_ui.click(u"btnAlertRemove"_s));
        QTRY_VERIFY(!_ui.item(u"accountRow0"_s));
        // The account must be gone from the saved accounts too, not just from the list on the
        // screen.
        QVERIFY(SavedAccounts::getAccountNames().isEmpty());
    }

    // The window's progress alert: its bar and text follow the handle, "Cancel" answers,
    // and one closed by its handle goes. With TESSAVO_SCREENSHOTS set, a PNG of it goes there.
    void theProgressAlertShowsItsBarAndCancels()
    {
        start();
        AlertPresenterModel& alerts = *_bootstrap->main()->alertPresenter();
        QStringList answers;
        std::unique_ptr<IProgressDialog> progress = alerts.showProgress(
            {u"Downloading the update"_s, u"Version 2.0.0: 0 bytes"_s, {u"Cancel"_s}},
            [&answers](const QString& button) { answers << button; });
        QTRY_VERIFY(_ui.item(u"pbAlertProgress"_s));
        // No amounts have been reported yet, so the bar cannot show a fraction.
        QVERIFY(_ui.item(u"pbAlertProgress"_s)->property("indeterminate").toBool());
        // 3 MiB of 4 MiB gives the bar's value 3 / 4 = 0.75, and the text replaces the alert's
        // first one.
        progress->setProgress(3 * 1024 * 1024, 4 * 1024 * 1024,
                              u"Version 2.0.0: 3.0 MB of 4.0 MB received"_s);
        QTRY_COMPARE(_ui.item(u"pbAlertProgress"_s)->property("value").toDouble(), 0.75);
        QVERIFY(!_ui.item(u"pbAlertProgress"_s)->property("indeterminate").toBool());
        QCOMPARE(_ui.item(u"lblAlertText"_s)->property("text").toString(),
                 u"Version 2.0.0: 3.0 MB of 4.0 MB received"_s);
        QVERIFY(_ui.shoot(u"10-update-download-progress"_s));
        {
            // The received part of the bar is drawn in a light colour, not near black.
            // Grabbed first: drawing lays the alert out.
            const QImage image = window().grabWindow();
            QQuickItem* bar = _ui.item(u"pbAlertProgress"_s);
            // A point at 30 % of the width and half the height lies well inside the 75 % that is
            // filled.
            const QPointF filled = bar->mapToScene({bar->width() * 0.3, bar->height() / 2});
            // The grabbed image is in device pixels and the item's position in window units. With
            // an image twice as wide as the window the scale is 2, and scene point (100, 50) is
            // read at pixel (200, 100).
            const qreal scale = qreal(image.width()) / window().width();
            const QColor colour = image.pixelColor((filled * scale).toPoint());
            QVERIFY2(colour.lightnessF() > 0.3, qPrintable(colour.name()));
        }
        QVERIFY(_ui.click(u"btnAlertCancel"_s));
        // Checked without waiting: the answer is given during the click, while the alert's items
        // may go a little later.
        QCOMPARE(answers, QStringList{u"Cancel"_s});
        QTRY_VERIFY(!_ui.item(u"pbAlertProgress"_s));

        // A plain alert shows no bar; a progress alert closed by its handle goes.
        alerts.showAlert({u"Message"_s, u"plain"_s});
        // Asked for while the plain alert is still open, so it waits its turn: the bar must be
        // absent until Ok has been clicked. Assigning also drops the first handle, whose alert was
        // already answered.
        progress = alerts.showProgress({u"Downloading the update"_s, u"again"_s, {u"Cancel"_s}});
        QTRY_VERIFY(_ui.item(u"btnAlertOk"_s));
        QVERIFY(!_ui.item(u"pbAlertProgress"_s));
        QVERIFY(_ui.click(u"btnAlertOk"_s));
        QTRY_VERIFY(_ui.item(u"pbAlertProgress"_s));
        // Destroying the handle closes its alert, with no button pressed.
        progress.reset();
        QTRY_VERIFY(!_ui.item(u"pbAlertProgress"_s));
        QVERIFY(!alerts.isOpen());
        QCOMPARE(answers, QStringList{u"Cancel"_s});
    }

    // Alerts by keyboard: the default button has the focus and Enter takes it, Tab moves to
    // the next button, Escape takes the cancel button.
    void alertsAnswerEnterTabAndEscape()
    {
        start();
        AlertPresenterModel& alerts = *_bootstrap->main()->alertPresenter();
        QStringList answers;
        const auto record = [&answers](const QString& button) { answers << button; };
        // Index 0 makes Cancel the default button, so plain Enter answers "Cancel" and Remove
        // needs a Tab first. The last field names the button that Escape takes.
        const AlertRequest remove{
            u"Remove"_s, u"Remove Ann?"_s, {u"Cancel"_s, u"Remove"_s}, 0, u"Cancel"_s};
        alerts.showAlert(remove, this, record);
        // Keys go to whatever has the focus, so the test waits for the button to have it before
        // pressing. The first half of the condition guards against an item that does not exist
        // yet.
        QTRY_VERIFY(_ui.item(u"btnAlertCancel"_s) &&
                    _ui.item(u"btnAlertCancel"_s)->hasActiveFocus());
        QTest::keyClick(&window(), Qt::Key_Return);
        QTRY_COMPARE(answers, QStringList{u"Cancel"_s});
        alerts.showAlert(remove, this, record);
        QTRY_VERIFY(_ui.item(u"btnAlertCancel"_s) &&
                    _ui.item(u"btnAlertCancel"_s)->hasActiveFocus());
        QTest::keyClick(&window(), Qt::Key_Tab);
        QTRY_VERIFY(_ui.item(u"btnAlertRemove"_s)->hasActiveFocus());
        QTest::keyClick(&window(), Qt::Key_Return);
        QTRY_COMPARE(answers, (QStringList{u"Cancel"_s, u"Remove"_s}));
        // No buttons are given, so the alert offers a single Ok, and Escape answers with that.
        alerts.showAlert({u"Note"_s, u"read"_s}, this, record);
        QTRY_VERIFY(_ui.item(u"btnAlertOk"_s) && _ui.item(u"btnAlertOk"_s)->hasActiveFocus());
        QTest::keyClick(&window(), Qt::Key_Escape);
        QTRY_COMPARE(answers, (QStringList{u"Cancel"_s, u"Remove"_s, u"Ok"_s}));
        QTRY_VERIFY(!alerts.isOpen());
    }

    void trayMenuReachesTheShell()
    {
        start();
        // The tray made by the factory must be the very object that the rest of the program finds
        // through the locator.
        QCOMPARE(ServiceLocator::getService<ISystemTrayService>(), _tray);
        QVERIFY(_ui.typeInto(u"tiUsername"_s, Fixture::PRIMARY_USERNAME));
        QVERIFY(_ui.typeInto(u"tiPassword"_s, Fixture::PRIMARY_PASSWORD));
        QVERIFY(_ui.click(u"btnLogin"_s));
        QTRY_COMPARE_WITH_TIMEOUT(_bootstrap->main()->shell().state(),
                                  ApplicationShell::State::Connected, 10000);
        _tray->dispatchEvent(SystemTrayServiceEvent(SystemTrayServiceEvent::CLICKED_EXIT));
        // Events are dispatched synchronously, so the exit sequence has already reached the
        // connection when this line runs.
        QVERIFY(_connection->calls.contains(u"shutDown"_s));
        QVERIFY(_bootstrap->main()->shell().readyToShutDown());
        // Closing the window disposes of the tray in every case.
        window().close();
        QVERIFY(_tray->disposals >= 1);
    }

    // Nothing signs in, connects or shows in the tray before the window draws: behind the
    // message of a renderer that cannot start, the stored account stays unused.
    void autoLoginWaitsForTheWindowToDraw_data()
    {
        QTest::addColumn<bool>("draws");
        QTest::newRow("window draws") << true;
        QTest::newRow("rendering cannot start") << false;
    }
    void autoLoginWaitsForTheWindowToDraw()
    {
        QFETCH(bool, draws);
        // The saved accounts' store keeps only what its own layout holds.
        SavedAccounts::init(Bootstrap::SAVED_ACCOUNTS_STORE, _profile->path(), *_store);
        SavedAccounts::close();
        // Put straight into the store under the login service's own keys, where auto-login looks
        // for them, and not through SavedAccounts.
        QVERIFY(_store->setItem(LoginService::ITEM_USERNAME, Fixture::PRIMARY_USERNAME.toUtf8()));
        QVERIFY(_store->setItem(LoginService::ITEM_PASSWORD, Fixture::PRIMARY_PASSWORD.toUtf8()));
        Preferences::setAutoLogin(true);
        // Drops requests left by earlier tests, so that first() below, or the empty list in the
        // other row, speaks of this start alone.
        _sandbox.api().clearRequests();
        start(draws ? Bootstrap::Failure::None : Bootstrap::Failure::Start);
        if (draws) {
            QTRY_COMPARE_WITH_TIMEOUT(_bootstrap->main()->shell().state(),
                                      ApplicationShell::State::Connected, 10000);
            // The stored account is used without any input: the first request is already the
            // sign-in.
            QCOMPARE(_sandbox.api().requests().first().path, u"/auth/signin"_s);
            QVERIFY(_tray);
            return;
        }
        QVERIFY(!_bootstrap->window()->isVisible());
        QCOMPARE(_connectionsMade, 0);
        QVERIFY(!_tray);
        // Not even the login service is registered, so nothing exists that could use the stored
        // account.
        QVERIFY(!ServiceLocator::getService<ILoginService>());
        QVERIFY(_sandbox.api().requests().isEmpty());
    }

    // The tray's Restart starts the program again the one way every restart goes, then ends
    // at once without the exit sequence; when the new copy cannot start, this one goes on.
    void trayRestartRelaunchesOrGoesOn_data()
    {
        QTest::addColumn<bool>("starts");
        QTest::newRow("new copy starts") << true;
        QTest::newRow("new copy cannot start") << false;
    }
    void trayRestartRelaunchesOrGoesOn()
    {
        QFETCH(bool, starts);
        int relaunches = 0;
        // Captures this test's locals by reference, so the member is emptied right after the
        // event, before a failing check can return and leave it pointing at them.
        _relaunch = [&] {
            ++relaunches;
            return starts;
        };
        start();
        _tray->dispatchEvent(SystemTrayServiceEvent(SystemTrayServiceEvent::CLICKED_RESTART));
        _relaunch = {};
        QCOMPARE(relaunches, 1);
        // A new copy that starts makes this one quit once with code 0; otherwise quit is not
        // called at all.
        QCOMPARE(_quits, starts ? QList<int>{0} : QList<int>{});
        QVERIFY(!_connection->calls.contains(u"shutDown"_s));
        AlertPresenterModel& alerts = *_bootstrap->main()->alertPresenter();
        // The alert is there to report the failed restart, so it is open exactly when the new copy
        // did not start.
        QCOMPARE(alerts.isOpen(), !starts);
        if (!starts) {
            QCOMPARE(alerts.title(), Main::RESTART_FAILED_TITLE);
            QVERIFY(window().isVisible());
        }
    }

    void aBrokenThemeEndsBeforeTheRoot()
    {
        QTemporaryDir empty;
        // Built by hand instead of through start(), which expects a working theme. The factories
        // return nothing or are empty, because the program stops before it has a use for them.
        Main::Parts parts{_clock,
                          *_store,
                          _webApi,
                          false,
                          [](IAlertPresenter&) { return std::unique_ptr<IReceiverConnection>(); },
                          {},
                          {},
                          {}};
        Bootstrap bootstrap({_profile->path(), *_store, Bootstrap::Failure::None, empty.path()},
                            std::move(parts));
        QVERIFY(!bootstrap.start());
        // The failure has to reach the caller as a non-zero exit code, with no Main created and no
        // window shown.
        QVERIFY(bootstrap.exitCode() != 0);
        QVERIFY(!bootstrap.main());
        QVERIFY(!bootstrap.window()->isVisible());
    }

    void windowClosingByAccount_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("primary");
        QTest::newRow("primary receiver")
            << Fixture::PRIMARY_USERNAME << Fixture::PRIMARY_PASSWORD << true;
        QTest::newRow("second receiver")
            << Fixture::SECOND_USERNAME << Fixture::SECOND_PASSWORD << false;
    }
    void windowClosingByAccount()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, primary);
        start();
        QVERIFY(_ui.typeInto(u"tiUsername"_s, username));
        QVERIFY(_ui.typeInto(u"tiPassword"_s, password));
        QVERIFY(_ui.click(u"btnLogin"_s));
        QTRY_COMPARE_WITH_TIMEOUT(screenId(), u"home"_s, 10000);
        // The home screen can appear before the connection is up, so the test waits for both
        // before it closes the window.
        QTRY_COMPARE_WITH_TIMEOUT(_bootstrap->main()->shell().state(),
                                  ApplicationShell::State::Connected, 10000);

        // The close event is handled within this call, so the results can be read at once. For the
        // primary row all three are true: still visible, shutDown called, ready to shut down. For
        // the second row all three are false: the window simply closes.
        window().close();
        // A primary receiver's first close is cancelled and runs the exit sequence.
        QCOMPARE(window().isVisible(), primary);
        QCOMPARE(_connection->calls.contains(u"shutDown"_s), primary);
        QCOMPARE(_bootstrap->main()->shell().readyToShutDown(), primary);
        if (primary) {
            // A close while the sequence runs is not cancelled.
            window().close();
            QVERIFY(!window().isVisible());
        }
    }
};

QTEST_MAIN(TestWindowScreens)
#include "tst_windowscreens.moc"
