// The remote's real window, offscreen and drawn in software: the receiver's navigator in remote
// mode with the remote home screen, signing in to the sandbox web API with real mouse and key
// events, over a real remote connection on the in-memory media server.
#include "platform/store/EncryptedLocalStore.h"
#include "platform/time/SystemClock.h"
#include "receiver/ApplicationShell.h"
#include "receiver/Globals.h"
#include "receiver/Preferences.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/events/SystemTrayServiceEvent.h"
#include "receiver/views/Bootstrap.h"
#include "receiver/views/LoginViewModel.h"
#include "remote/net/RemoteConnection.h"
#include "remote/views/RemoteHomeScreen.h"
#include "remote/views/RemoteHomeViewModel.h"
#include "sandbox/control/WebApiFaultCommand.h"
#include "shared/SavedAccounts.h"
#include "shared/net/APIClient.h"
#include "shared/net/ChannelProtocol.h"
#include "shared/net/WebApi.h"
#include "shared/services/LoginService.h"
#include "tests/support/FakeMediaServer.h"
#include "tests/support/FakeRtmpFactory.h"
#include "tests/support/FakeTrayService.h"
#include "tests/support/WindowFixture.h"
#include "tests/support/sandbox/SandboxWebApiFixture.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// QML modules linked in statically need these references. Without them the linker may drop a
// plugin, and the QML import that needs it would fail when the window loads.
Q_IMPORT_QML_PLUGIN(Tessavo_Common_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Receiver_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Common_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Remote_ViewsPlugin)

using namespace Qt::Literals::StringLiterals;
using Fixture = SandboxWebApiFixture;
namespace CP = ChannelProtocol;

// init() prepares what the program runs on: web API settings, media server, profile folder and
// store. A test may then set a fault or stored login before start() launches the real Bootstrap on
// top of it. From there tests act through _ui and watch the navigator's screen id, the visible
// items or the media server. The sandbox web API is started once and shared, while the rest is
// rebuilt for each test.
class TestRemoteWindow : public QObject
{
    Q_OBJECT

    Fixture _sandbox;
    // Handed by reference to the media server, the API client and the program's parts. It is
    // declared ahead of the members that use it, so it is destroyed after them.
    SystemClock _clock;
    WebApi _webApi;
    std::unique_ptr<FakeMediaServer> _server;
    std::unique_ptr<FakeRtmpFactory> _rtmp;
    std::unique_ptr<QTemporaryDir> _profile;
    std::unique_ptr<EncryptedLocalStore> _store;
    std::unique_ptr<Bootstrap> _bootstrap;
    // Borrowed: the factory in start() gives the tray away and keeps this pointer for sending
    // events. It is set anew when that factory runs and may be used only while the program owns
    // the tray.
    FakeTrayService* _tray = nullptr;
    WindowFixture _ui;

    // Valid only after start(), which creates _bootstrap.
    QQuickView& window() { return *_bootstrap->window(); }
    // Stops at the first step that fails. True means that the button was clicked, not that the
    // login succeeded; callers wait for the next screen or the error label.
    bool typeLogin(const QString& username, const QString& password)
    {
        if (!_ui.typeInto(u"tiUsername"_s, username) || !_ui.typeInto(u"tiPassword"_s, password))
            return false;
        return _ui.click(u"btnLogin"_s);
    }
    void start()
    {
        // The parts are given by position, so their order must match the members of Main::Parts.
        // The factories replace the outer services, and the remote home screen is registered under
        // its own id.
        Main::Parts parts{_clock,
                          *_store,
                          _webApi,
                          true,
                          [this](IAlertPresenter&) -> std::unique_ptr<IReceiverConnection> {
                              // A RemoteConnection in the place of the receiver's connection is
                              // what makes the shared shell act as the remote. It plays over the
                              // in-memory media server through _rtmp.
                              return std::make_unique<RemoteConnection>(_clock, *_rtmp, _webApi);
                          },
                          {},
                          {},
                          [this](IMainWindow&, IAlertPresenter&) {
                              auto tray = std::make_unique<FakeTrayService>();
                              // The address is taken before the move, which leaves the local
                              // pointer empty.
                              _tray = tray.get();
                              return std::unique_ptr<ISystemTrayService>(std::move(tray));
                          },
                          {{Main::REMOTE_HOME_SCREEN, RemoteHomeScreen::screen()}}};
        _bootstrap = std::make_unique<Bootstrap>(
            Bootstrap::Options{_profile->path(), *_store, Bootstrap::Failure::None,
                               QStringLiteral(TESSAVO_THEME_DIR)},
            std::move(parts));
        QVERIFY(_bootstrap->start());
        // The helper can find and click items only once it knows the window, so this comes before
        // any typing or clicking.
        _ui.window = _bootstrap->window();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        // The services start once the window draws.
        QTRY_VERIFY(_bootstrap->main()->started());
    }
    QString screenId() const { return _bootstrap->main()->navigator().activeScreenId(); }
    // Null when there is no connection or it is of another kind, so callers check the result
    // before using it.
    RemoteConnection* connection() const
    {
        return dynamic_cast<RemoteConnection*>(_bootstrap->main()->shell().connection());
    }
    // The web API client, pointed at a loopback port that nobody listens on.
    void configureUnreachableWebApi()
    {
        // Listening without a port number lets the system pick a free one. The number is read
        // before close(), and after that a connection to it is refused at once instead of timing
        // out.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        // init() has already set up a client for the sandbox; it is dropped so that the new
        // address takes effect. Call this before start().
        APIClient::releaseInstance();
        APIClient::configure(_clock, {QUrl(u"https://127.0.0.1:%1"_s.arg(port)), {}});
    }
    void storeAutoLogin()
    {
        // The saved accounts' store keeps only what its own layout holds.
        SavedAccounts::init(Bootstrap::SAVED_ACCOUNTS_STORE, _profile->path(), *_store);
        SavedAccounts::close();
        // The items go into the same store that start() passes to the program, under the keys
        // LoginService uses, as UTF-8 bytes. This has to happen before start(), which is when the
        // automatic login is tried.
        QVERIFY(_store->setItem(LoginService::ITEM_USERNAME, Fixture::PRIMARY_USERNAME.toUtf8()));
        QVERIFY(_store->setItem(LoginService::ITEM_PASSWORD, Fixture::PRIMARY_PASSWORD.toUtf8()));
        Preferences::setAutoLogin(true);
    }

private slots:
    // Runs once for the whole class. A failed start reports the server's own error text.
    void initTestCase() { QVERIFY2(_sandbox.start(), qPrintable(_sandbox.api().errorString())); }
    void init()
    {
        // The settings are a copy, so the short timeout does not alter the sandbox. At 1.5 seconds
        // a request gives up well within the 10 seconds the tests wait.
        APIClientSettings settings = _sandbox.clientSettings();
        // A kept-back answer ends the request soon, as a dead service would after longer.
        settings.requestTimeoutMs = 1500;
        APIClient::configure(_clock, settings);
        // The order matters: the RTMP factory refers to the server, and the store and the
        // preferences use the profile folder.
        _server = std::make_unique<FakeMediaServer>(_clock);
        _rtmp = std::make_unique<FakeRtmpFactory>(*_server);
        _profile = std::make_unique<QTemporaryDir>();
        _store = std::make_unique<EncryptedLocalStore>(
            _profile->path(), Globals::REMOTE_APPLICATION_ID, EncryptedLocalStoreOptions{false});
        Preferences::setProfileFolder(_profile->path());
    }
    void cleanup()
    {
        // The program goes first, as it uses the store, the RTMP factory and the server that are
        // released after it.
        _bootstrap.reset();
        SavedAccounts::close();
        _store.reset();
        _rtmp.reset();
        _server.reset();
        // The sandbox outlives the test, so an answer held back by the "hang" fault is let go here
        // and does not linger into the next one.
        _sandbox.api().releaseHeldAnswers();
        APIClient::releaseInstance();
    }

    void loginReachesTheRemoteHomeAndLogOutComesBack()
    {
        start();
        QCOMPARE(window().title(), u"Tessavo Remote"_s);
        QCOMPARE(screenId(), u"login"_s);
        // Ticked before the login, because the row clicked at the end exists only if this login
        // saves the account.
        QVERIFY(_ui.click(u"cbSaveAccount"_s));
        QVERIFY(typeLogin(Fixture::PRIMARY_USERNAME, Fixture::PRIMARY_PASSWORD));
        QTRY_COMPARE_WITH_TIMEOUT(screenId(), u"remotehome"_s, 10000);
        QTRY_VERIFY(_ui.item(u"lConnections"_s));
        QVERIFY(connection());
        // The remote's own profile keeps its saved accounts.
        QCOMPARE(SavedAccounts::getAccountNames(), QStringList{Fixture::PRIMARY_USERNAME});
        // Just the end of the line is compared, since the part before it depends on the state of
        // the connection.
        QTRY_VERIFY(_ui.item(u"lblStatus"_s)
                        ->property("text")
                        .toString()
                        .endsWith(RemoteHomeViewModel::SOCKET_DISABLED));
        // A QPointer turns null when its object is deleted, which lets the test see below that
        // logging out really frees the home screen's view model.
        QPointer<QObject> home = _bootstrap->main()->navigator().activeViewModel();
        QVERIFY(qobject_cast<RemoteHomeViewModel*>(home));

        // "Log out" from the account menu: back on the login screen, the program runs on.
        QVERIFY(_ui.chooseMenuEntry(*_bootstrap->main()->navigator().activeScreen(),
                                    u"btnAccount"_s, u"dropdownBubble"_s, u"menuEntry_Log out"_s));
        QTRY_COMPARE_WITH_TIMEOUT(screenId(), u"login"_s, 10000);
        // The saved account must survive the logout, and one click on its row then signs in
        // without any typing.
        QTRY_VERIFY(_ui.item(u"accountRow0"_s));
        QTRY_VERIFY(!home);
        QVERIFY(window().isVisible());

        // The saved account signs in again.
        QVERIFY(_ui.click(u"accountRow0"_s));
        QTRY_COMPARE_WITH_TIMEOUT(screenId(), u"remotehome"_s, 10000);
    }

    void aWebApiFaultFailsOnTheLoginScreen_data()
    {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<QString>("text");
        QTest::newRow("sign-in refused")
            << QStringList{"webapi", "signin-fail", "1", "401"} << LoginViewModel::FAILED_TEXT;
        // The first answer and every retry of a gateway that stays down.
        QTest::newRow("gateway down") << QStringList{"webapi", "signin-fail", "6"}
                                      << LoginViewModel::SERVICE_ERROR_TEXT.arg(u"HTTP 502"_s);
        QTest::newRow("no JSON") << QStringList{"webapi", "garbage"}
                                 << LoginViewModel::SERVICE_ERROR_TEXT.arg(
                                        u"an unreadable answer"_s);
        QTest::newRow("no answer")
            << QStringList{"webapi", "hang", "1"} << LoginViewModel::UNREACHABLE_TEXT;
        // The empty list is a marker: the test then points the client at a closed port instead of
        // giving the sandbox a fault.
        QTest::newRow("unreachable") << QStringList{} << LoginViewModel::UNREACHABLE_TEXT;
    }
    void aWebApiFaultFailsOnTheLoginScreen()
    {
        QFETCH(QStringList, fault);
        QFETCH(QString, text);
        // The fault is in place before the login is sent. The command's last line must be "ok",
        // otherwise the login would meet a healthy service and the test would check the wrong
        // thing.
        if (fault.isEmpty())
            configureUnreachableWebApi();
        else
            QCOMPARE(WebApiFaultCommand::execute(_sandbox.api(), fault).last(), u"ok"_s);
        start();
        QVERIFY(typeLogin(Fixture::PRIMARY_USERNAME, Fixture::PRIMARY_PASSWORD));
        QTRY_VERIFY_WITH_TIMEOUT(_ui.item(u"lblFailed"_s), 10000);
        QCOMPARE(_ui.item(u"lblFailed"_s)->property("text").toString(), text);
        // After a failure the form has to be usable again, so that the user can correct the input
        // or retry.
        QVERIFY(_ui.item(u"btnLogin"_s)->isEnabled());
        QVERIFY(_ui.item(u"tiUsername"_s)->isEnabled());
        QCOMPARE(screenId(), u"login"_s);
    }

    void anAutoLoginThatCannotReachTheWebApiShowsTheLoginScreenWithTheError()
    {
        // Nothing is typed in this test, so the error label can come only from the automatic
        // login.
        storeAutoLogin();
        configureUnreachableWebApi();
        start();
        QTRY_VERIFY_WITH_TIMEOUT(_ui.item(u"lblFailed"_s), 10000);
        QCOMPARE(screenId(), u"login"_s);
        QVERIFY(_ui.item(u"btnLogin"_s)->isEnabled());
    }

    void anAutoLoginGoesStraightToTheRemoteHome()
    {
        storeAutoLogin();
        start();
        QTRY_COMPARE_WITH_TIMEOUT(screenId(), u"remotehome"_s, 10000);
    }

    void anUpdateLogsTheRemoteOutAndTakesNoUsers()
    {
        start();
        QVERIFY(typeLogin(Fixture::PRIMARY_USERNAME, Fixture::PRIMARY_PASSWORD));
        QTRY_COMPARE_WITH_TIMEOUT(screenId(), u"remotehome"_s, 10000);
        RemoteConnection* remote = connection();
        QVERIFY(remote);
        QStringList events;
        remote->addEventListener(ConnectionEvent::LOGGED_OUT,
                                 [&events](const Event& event) { events << event.type(); });
        // The running receiver admits a reporter: the remote lists it.
        const QString client = _bootstrap->main()->shell().client()->Id();
        const QString reporter = Fixture::REPORTER_LEGACY_ID;
        // The remote must have joined both channels before the properties are set, so that it is
        // there to follow the changes.
        QTRY_COMPARE_WITH_TIMEOUT(_server->joinedCount(CP::channelControlName(client)), 1, 10000);
        QTRY_COMPARE(_server->joinedCount(CP::activeChannelName(client)), 1);
        // The cue is written before the ALLOWED command, so it is already there when the remote
        // takes the reporter in.
        _server->setProperty(CP::activeChannelName(client), CP::PROPERTY_ACTIVE_OUTGOING,
                             CP::cueStreamName(client, reporter));
        _server->setProperty(CP::channelControlName(client), CP::PROPERTY_CHANNEL_CONTROL,
                             CP::command(CP::COMMAND_ALLOWED, reporter));
        QTRY_COMPARE_WITH_TIMEOUT(remote->vConnectedUsers().size(), 1, 10000);
        QTRY_VERIFY(_ui.item(u"lblConnectionName"_s));

        // Emptied after the reporter is listed, so the loop below looks only at what the logout
        // causes.
        _server->clearWrites();
        _tray->dispatchEvent(SystemTrayServiceEvent(SystemTrayServiceEvent::PREPARING_UPDATE));
        QTRY_VERIFY(events.contains(ConnectionEvent::LOGGED_OUT));
        // A REMOVE from the remote would take the reporter away from the receiver, which is still
        // running. The remote has to leave without sending one on any channel.
        for (const FakeMediaServer::Write& write : _server->writes())
            QVERIFY2(!write.value.toString().startsWith(u"REMOVE"_s),
                     qPrintable(write.value.toString()));
    }
};

// Unlike the view model's test, this one opens a QQuickView and so needs the GUI application that
// QTEST_MAIN creates.
QTEST_MAIN(TestRemoteWindow)
#include "tst_remotewindow.moc"
