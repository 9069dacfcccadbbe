#include "platform/store/EncryptedLocalStore.h"
#include "receiver/ApplicationShell.h"
#include "receiver/IShellView.h"
#include "receiver/services/RemoteControlSocketService.h"
#include "shared/events/LoginEvent.h"
#include "shared/interfaces/ILoginService.h"
#include "shared/utils/ServiceLocator.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeReceiverConnection.h"
#include "tests/support/FakeWebApi.h"
#include "tests/support/RecordingAlertPresenter.h"

#include <QJsonObject>
#include <QObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The answer to a login. "OwnedBy" is what the shell looks up next, so a login with this data
// leads to the find "user:client-9"; primary travels inside "Properties".
QJsonObject loginData(const QString& id, bool primary)
{
    return {{"User", QJsonObject{{"Id", id},
                                 {"Name", "Desk " + id},
                                 {"OwnedBy", "client-9"},
                                 {"Role", "Receiver"},
                                 {"Properties", QJsonObject{{"IsPrimaryReceiver", primary}}}}}};
}
// The two ids differ on purpose: after the login the client's Id() has to be "77", the legacy one.
// "Region" leads to the second lookup, "region:region-3".
const QJsonObject OWNER{
    {"Id", "client-9"}, {"LegacyId", "77"}, {"Properties", QJsonObject{{"Region", "region-3"}}}};
const QJsonObject REGION{{"Id", "region-3"}, {"HostName", "media.example"}};
} // namespace

// Only notes what it is asked and never answers by itself. A test ends a login with succeed(),
// whether or not one was requested, so the shell is driven by the event alone.
class FakeLoginService final : public EventDispatcher, public ILoginService
{
public:
    void login(const QString& username, const QString&) override { calls << "login:" + username; }
    void autoLogin() override { calls << "autoLogin"; }
    bool saveAccountInfo() const override { return false; }
    void setSaveAccountInfo(bool) override {}
    void succeed(const QJsonObject& data)
    {
        // The tests compare results right after succeed(), without an event loop, so they count on
        // the listeners having run when this call returns.
        dispatchEvent(LoginEvent(LoginEvent::SUCCESS, false, data));
    }
    QStringList calls;
};

// One log for all calls, so that a test can compare the order of dimming, screens and connections
// and not only whether each happened.
class FakeShellView final : public IShellView
{
public:
    void dimScreen(const QString& message) override { log << "dim:" + message; }
    void undimScreen() override { log << "undim"; }
    void showHomeScreen() override { log << "home"; }
    void popToLoginScreen() override { log << "login screen"; }
    void connectionReady(IReceiverConnection&, RemoteControlSocketService&) override
    {
        // Notes the handover but not which connection came; tests compare the shell's connection
        // with the one in the ServiceLocator for that.
        log << "connection ready";
    }
    void loginChainStopped(const QString& lookup, int status) override
    {
        // For example "stopped:user:500" when the owner lookup fails with status 500, or
        // "stopped:region:0" when there was no region to ask for.
        log << QString("stopped:%1:%2").arg(lookup).arg(status);
    }
    void exitApplication() override { log << "exit"; }
    QStringList log;
};

class TestApplicationShell : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<EncryptedLocalStore> store;
    std::unique_ptr<RecordingAlertPresenter> alerts;
    std::unique_ptr<FakeLoginService> loginService;
    std::unique_ptr<FakeWebApi> webApi;
    std::unique_ptr<FakeShellView> view;
    std::unique_ptr<ApplicationShell> shell;
    // These pointers own nothing: the shell holds the connections and destroys the old one when it
    // makes a new one.
    QList<FakeReceiverConnection*> made; // only the last one is alive
    QStringList journal;                 // every call on every connection, "<n>:<call>"
    // One entry for each call of the callback, so an empty list means that the shell did not call
    // it at all.
    QList<bool> primaryFlags;            // blnPrimaryReceiver as the shell set it
    int connectionsMade = 0;

    // Needs at least one connection made. After a logout or reset has ended this is the new fake,
    // with none of the hold flags set on the old one, so ask again instead of keeping the
    // reference.
    FakeReceiverConnection& current() { return *made.last(); }

    // The mode's factory notes itself: "made 1", or "made remote 1".
    std::function<std::unique_ptr<IReceiverConnection>()> factory(const QString& mode)
    {
        // Both factories share the one counter, so the number tells how many connections there
        // were in all. With mode "remote " the second one is noted as "made remote 2".
        return [this, mode]() -> std::unique_ptr<IReceiverConnection> {
            auto connection = std::make_unique<FakeReceiverConnection>();
            connection->journal = &journal;
            journal << QString("made %1%2").arg(mode).arg(++connectionsMade);
            // The plain pointer is taken before the return, which moves the ownership to the
            // caller.
            made << connection.get();
            return connection;
        };
    }

    // Builds the shell but does not start it, so that a test can fill the store first or choose
    // the options. The fakes from init() must already exist.
    void makeShell(bool remoteMode = false, bool autoLogin = false)
    {
        // Both factories are given whatever the mode is; the journal then shows which of them the
        // shell picked.
        ApplicationShell::Collaborators c{
            *clock,
            *view,
            *webApi,
            *alerts,
            *loginService,
            *store,
            factory({}),
            [this](IReceiverConnection&, bool primary) { primaryFlags << primary; },
            factory("remote ")};
        shell =
            std::make_unique<ApplicationShell>(c, ApplicationShell::Options{remoteMode, autoLogin});
    }

    // Login, owner and region answered: the connection is started.
    void logIn(const QString& id, bool primary)
    {
        // Each answer makes the shell send the next request, so lastHandle is read anew every
        // time: first it is the owner lookup, then the region lookup. The shell must have been
        // started.
        loginService->succeed(loginData(id, primary));
        webApi->answer(webApi->lastHandle, OWNER);
        webApi->answer(webApi->lastHandle, REGION);
    }

private slots:
    void init()
    {
        // A new directory for each test, so that a user name stored by one is not found by the
        // next, where it could set off an automatic login.
        dir = std::make_unique<QTemporaryDir>();
        clock = std::make_unique<FakeClock>();
        EncryptedLocalStoreOptions options;
        // Keeps the store independent of whether the machine running the test has a secret
        // service.
        options.useSecretService = false;
        store = std::make_unique<EncryptedLocalStore>(dir->path(), "test", options);
        alerts = std::make_unique<RecordingAlertPresenter>();
        loginService = std::make_unique<FakeLoginService>();
        webApi = std::make_unique<FakeWebApi>();
        webApi->answering = false; // each lookup is answered by the test
        view = std::make_unique<FakeShellView>();
        made.clear();
        journal.clear();
        primaryFlags.clear();
        connectionsMade = 0;
    }

    void cleanup()
    {
        // The shell goes while the fakes it works with are still alive. After that none of its
        // services may be left in the locator, where the next test would find them.
        shell.reset();
        QCOMPARE(ServiceLocator::getService<IReceiverConnection>(), nullptr);
        QCOMPARE(ServiceLocator::getService<RemoteControlSocketService>(), nullptr);
        QCOMPARE(ServiceLocator::getService<ILoginService>(), nullptr);
    }

    void startRegistersTheServices()
    {
        makeShell();
        shell->start();
        // FakeLoginService has two bases, and QCOMPARE wants the same type on both sides; the cast
        // picks the interface the locator knows.
        QCOMPARE(ServiceLocator::getService<ILoginService>(),
                 static_cast<ILoginService*>(loginService.get()));
        QCOMPARE(ServiceLocator::getService<IReceiverConnection>(), shell->connection());
        QCOMPARE(ServiceLocator::getService<RemoteControlSocketService>(), shell->rcsService());
        // The socket service exists from the start but does not listen until listen() is called.
        // Later tests read "disabled" as the sign that it has been closed.
        QCOMPARE(shell->rcsService()->status(), QString("disabled"));
        QCOMPARE(view->log, QStringList{"connection ready"});
        QCOMPARE(shell->state(), ApplicationShell::State::LoginScreen);
    }

    void loginChainConnectsWithOwnerAndRegion()
    {
        makeShell();
        shell->start();
        // Drops the "connection ready" of start(), so that the comparisons below begin with the
        // login.
        view->log.clear();
        loginService->succeed(loginData("u1", false));
        QCOMPARE(webApi->finds(), QStringList{"user:client-9"});
        QCOMPARE(view->log, QStringList{"undim"});
        QCOMPARE(shell->state(), ApplicationShell::State::WaitingForOwner);

        // Only the answer to the chain's own request moves it on.
        webApi->answer(webApi->lastHandle - 1, REGION);
        webApi->fail(webApi->lastHandle + 1, 500);
        // Still one lookup: had the foreign answer been taken for the owner, the region would have
        // been asked for too.
        QCOMPARE(webApi->finds().size(), 1);

        webApi->answer(webApi->lastHandle, OWNER);
        // The home screen comes with the owner's answer, before the region is known; the
        // connection gets no call until both are there.
        QCOMPARE(view->log, (QStringList{"undim", "home"}));
        QCOMPARE(webApi->finds(), (QStringList{"user:client-9", "region:region-3"}));
        QCOMPARE(current().calls, QStringList());

        webApi->answer(webApi->lastHandle, REGION);
        QCOMPARE(current().calls, QStringList{"connect:u1"});
        QCOMPARE(primaryFlags, QList<bool>{false});
        QCOMPARE(shell->state(), ApplicationShell::State::Connected);
        // "77" is the owner's LegacyId; the "client-9" used for the lookup does not come back
        // here.
        QCOMPARE(shell->user()->Client()->Id(), QString("77"));
        QCOMPARE(current().connectedClient->Region()->HostName(), QString("media.example"));

        // A late repeat of the answer changes nothing.
        webApi->answer(webApi->lastHandle, REGION);
        QCOMPARE(current().calls, QStringList{"connect:u1"});
    }

    void failedLookupStopsTheChain_data()
    {
        QTest::addColumn<int>("answered"); // lookups answered before the failure
        QTest::addColumn<QStringList>("log");
        QTest::newRow("owner") << 0 << QStringList{"undim", "stopped:user:500"};
        // One lookup has succeeded in this row, so "home" is in the log before the stop.
        QTest::newRow("region") << 1 << QStringList{"undim", "home", "stopped:region:500"};
    }
    void failedLookupStopsTheChain()
    {
        QFETCH(int, answered);
        QFETCH(QStringList, log);
        makeShell();
        shell->start();
        view->log.clear();
        loginService->succeed(loginData("u1", false));
        if (answered)
            webApi->answer(webApi->lastHandle, OWNER);
        webApi->fail(webApi->lastHandle, 500);
        // Answers the request that has just failed. The chain has ended, so the log must stay as
        // it was and the connection must not be started.
        webApi->answer(webApi->lastHandle, answered ? REGION : OWNER);
        QCOMPARE(view->log, log);
        QCOMPARE(current().calls, QStringList());

        // Logout still works from there.
        shell->logout();
        QCOMPARE(shell->state(), ApplicationShell::State::LoginScreen);
    }

    // An owner record without a region stops the chain as a failed lookup, without asking.
    void ownerWithoutRegionStopsTheChain_data()
    {
        QTest::addColumn<QJsonObject>("properties");
        QTest::newRow("no Region") << QJsonObject{};
        QTest::newRow("empty Region") << QJsonObject{{"Region", ""}};
        QTest::newRow("no Properties") << QJsonObject{{"none", true}};
    }
    void ownerWithoutRegionStopsTheChain()
    {
        QFETCH(QJsonObject, properties);
        makeShell();
        shell->start();
        view->log.clear();
        loginService->succeed(loginData("u1", false));
        // A copy, because OWNER is shared by all tests.
        QJsonObject owner = OWNER;
        // "none" is a mark for this test, not a property of an owner: the row removes "Properties"
        // altogether, while the others replace it.
        if (properties.contains("none"))
            owner.remove("Properties");
        else
            owner.insert("Properties", properties);
        webApi->answer(webApi->lastHandle, owner);
        // The home screen is shown all the same, as the owner itself was found. The status is 0
        // because no request was made that could have given one.
        QCOMPARE(view->log, (QStringList{"undim", "home", "stopped:region:0"}));
        QVERIFY(webApi->callsOf("findOne", "region").isEmpty());
        QCOMPARE(current().calls, QStringList());
    }

    // The automatic login needs both the preference and a stored user name; each of the last two
    // rows lacks one of them.
    void autoLoginAtStart_data()
    {
        QTest::addColumn<bool>("preference");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("on, stored") << true << true << true;
        QTest::newRow("on, nothing stored") << true << false << false;
        QTest::newRow("off, stored") << false << true << false;
    }
    void autoLoginAtStart()
    {
        QFETCH(bool, preference);
        QFETCH(bool, stored);
        QFETCH(bool, expected);
        // Must be stored before start(), which decides about the login. The name alone is enough;
        // no password is stored here.
        if (stored)
            store->setItem("strUsername", "newsroom");
        makeShell(false, preference);
        shell->start();
        QCOMPARE(loginService->calls, expected ? QStringList{"autoLogin"} : QStringList());
        QCOMPARE(view->log.contains("dim:Logging in..."), expected);
    }

    // A logout has two halves: the stored login is removed and the screen dimmed at once, but the
    // connection is replaced only when it reports LOGGED_OUT.
    void logoutReplacesTheConnectionAfterLoggedOut()
    {
        store->setItem("strUsername", "newsroom");
        store->setItem("strPassword", "secret");
        makeShell();
        shell->start();
        logIn("u1", false);
        QString error;
        // Port 0 lets the system pick a free port, so that test runs do not get in each other's
        // way.
        QVERIFY2(shell->rcsService()->listen(0, "127.0.0.1", &error), qPrintable(error));
        // The port is the last word of the status. It has to be read now, since the status is
        // "disabled" after the logout.
        const quint16 port = shell->rcsService()->status().section(' ', -1).toUShort();
        auto* first = shell->connection();
        // Without this the fake reports LOGGED_OUT within logout(), and the state in between could
        // not be seen.
        current().holdLogout = true;
        view->log.clear();

        shell->logout();
        QVERIFY(!store->contains("strUsername"));
        QVERIFY(!store->contains("strPassword"));
        QCOMPARE(view->log, (QStringList{"undim", "dim:Logging out..."}));
        QCOMPARE(shell->state(), ApplicationShell::State::LoggingOut);
        QCOMPARE(shell->connection(), first); // nothing more until "loggedOut"
        QCOMPARE(webApi->logouts, 0);

        journal.clear();
        current().raise(ConnectionEvent::LOGGED_OUT);
        QCOMPARE(webApi->logouts, 1);
        // The old connection is disposed of before the new one is made, so the two are never in
        // use together.
        QCOMPARE(journal, (QStringList{"dispose", "made 2"}));
        QCOMPARE(view->log, (QStringList{"undim", "dim:Logging out...", "connection ready",
                                         "login screen", "undim"}));
        QCOMPARE(ServiceLocator::getService<IReceiverConnection>(), shell->connection());
        QCOMPARE(ServiceLocator::getService<RemoteControlSocketService>(), shell->rcsService());
        QCOMPARE(shell->rcsService()->status(), QString("disabled"));
        QCOMPARE(shell->state(), ApplicationShell::State::LoginScreen);
        // The new service reports "disabled" in any case; only a connection attempt shows that the
        // old one has given up its port.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!probe.waitForConnected(2000));
        clock->advance(10000);
        QCOMPARE(loginService->calls, QStringList()); // a logout does not log in again
    }

    // A reset is a logout that keeps the stored login and, after a delay, logs in again even
    // though the automatic login is switched off.
    void resetLogsInAgainAfterTheDelay()
    {
        store->setItem("strUsername", "newsroom");
        makeShell(false, false);
        shell->start();
        logIn("u1", false);
        current().holdLogout = true;
        current().raise(ConnectionEvent::RESET_NOW);
        QCOMPARE(shell->state(), ApplicationShell::State::Resetting);
        QCOMPARE(current().calls.last(), QString("logout"));
        view->log.clear();

        // Time that passes before LOGGED_OUT must not count towards the delay.
        clock->advance(10000);
        QCOMPARE(loginService->calls, QStringList()); // the delay runs from "loggedOut"
        current().raise(ConnectionEvent::LOGGED_OUT);
        QCOMPARE(view->log,
                 (QStringList{"dim:Resetting connection...", "connection ready", "login screen"}));
        QVERIFY(store->contains("strUsername"));
        QCOMPARE(connectionsMade, 2);
        // Tests both sides of the limit: one millisecond early there is no login, and the next
        // millisecond brings it.
        clock->advance(ApplicationShell::RESET_LOGIN_DELAY_MS - 1);
        QCOMPARE(loginService->calls, QStringList());
        clock->advance(1);
        QCOMPARE(loginService->calls, QStringList{"autoLogin"}); // the preference is off

        // The new connection asks for a reset of its own too.
        logIn("u1", false);
        current().raise(ConnectionEvent::RESET_NOW);
        // The second fake does not hold its logout, so the whole reset has ended when raise()
        // returns and the third connection is already there.
        QCOMPARE(connectionsMade, 3);
    }

    // The operator's log-out wins over a reset, under way or waiting for its login.
    void logoutDuringAResetWins_data()
    {
        QTest::addColumn<bool>("resetLoggedOut"); // the reset's logout had ended
        QTest::newRow("while the reset logs out") << false;
        QTest::newRow("while its login waits") << true;
    }
    void logoutDuringAResetWins()
    {
        QFETCH(bool, resetLoggedOut);
        store->setItem("strUsername", "newsroom");
        store->setItem("strPassword", "secret");
        makeShell(false, true);
        shell->start();
        // With the preference on and a name stored, start() has asked for a login itself; only
        // requests made after the reset are to count.
        loginService->calls.clear();
        logIn("u1", false);
        current().holdLogout = true;
        current().raise(ConnectionEvent::RESET_NOW);
        if (resetLoggedOut) {
            current().raise(ConnectionEvent::LOGGED_OUT);
            // Part of the delay passes, but the login is still waiting when the operator logs out.
            clock->advance(1000);
        }
        shell->logout();
        QVERIFY(!store->contains("strUsername"));
        QVERIFY(!store->contains("strPassword"));
        // In this row the reset's logout is still held, and its single LOGGED_OUT ends the
        // operator's logout too. In the other row the new connection logs out within logout().
        if (!resetLoggedOut) {
            QCOMPARE(shell->state(), ApplicationShell::State::LoggingOut);
            current().raise(ConnectionEvent::LOGGED_OUT);
        }
        QCOMPARE(shell->state(), ApplicationShell::State::LoginScreen);
        QCOMPARE(view->log.last(), QString("undim"));
        // A login left over from the reset would show up here.
        clock->advance(60000);
        QCOMPARE(loginService->calls, QStringList());
    }

    void resetDropsALookupStillUnderWay()
    {
        makeShell();
        shell->start();
        loginService->succeed(loginData("u1", false));
        webApi->answer(webApi->lastHandle, OWNER);
        // The logout is not held, so the connection is replaced at once while the region lookup is
        // still open.
        current().raise(ConnectionEvent::RESET_NOW);
        QCOMPARE(connectionsMade, 2);
        // No request has followed, so lastHandle is still the old region lookup. Its answer must
        // not start the new connection.
        webApi->answer(webApi->lastHandle, REGION);
        QCOMPARE(current().calls, QStringList());
    }

    void remoteModeTakesNoReset()
    {
        makeShell(true);
        shell->start();
        logIn("u1", true);
        current().raise(ConnectionEvent::RESET_NOW);
        QCOMPARE(connectionsMade, 1);
        QCOMPARE(current().calls, QStringList{"connect:u1"});
        // The login was a primary one, yet in remote mode the callback is not called at all.
        QCOMPARE(primaryFlags, QList<bool>());
        // The remote's connection, again after a logout; never the receiver's.
        shell->logout();
        // The fakes write their own calls into the same journal, so only the "made" entries are
        // picked out.
        QCOMPARE(journal.filter("made"), (QStringList{"made remote 1", "made remote 2"}));
    }

    void exitSequenceEndsOnShutDown()
    {
        makeShell();
        shell->start();
        logIn("u1", false);
        QVERIFY(shell->rcsService()->listen(0, "127.0.0.1"));
        current().holdShutDown = true;
        shell->exitSequence();
        // The window shows that it is leaving while the exit runs.
        QCOMPARE(view->log.last(), "dim:" + ApplicationShell::QUITTING);
        QCOMPARE(shell->rcsService()->status(), QString("disabled"));
        QCOMPARE(current().calls.last(), QString("shutDown"));
        QVERIFY(shell->readyToShutDown());
        QVERIFY(!view->log.contains("exit"));
        shell->exitSequence(); // already under way
        QCOMPARE(current().calls.count("shutDown"), 1);
        current().raise(ConnectionEvent::SHUT_DOWN);
        QCOMPARE(view->log.last(), QString("exit"));
    }

    // An exit while a logout or a reset is under way: no new connection, no new login.
    void exitOvertakesLogoutAndReset_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("logout") << false;
        QTest::newRow("reset") << true;
    }
    void exitOvertakesLogoutAndReset()
    {
        QFETCH(bool, reset);
        store->setItem("strUsername", "newsroom");
        makeShell();
        shell->start();
        logIn("u1", false);
        if (reset) {
            // The reset has got as far as its waiting login; in the other branch the logout is
            // still held. These are the two points at which the exit cuts in.
            current().raise(ConnectionEvent::RESET_NOW); // logged out at once
            QCOMPARE(connectionsMade, 2);
        } else {
            current().holdLogout = true;
            shell->logout();
        }
        // Set only now, because the reset has replaced the connection and the flag belongs on the
        // new one.
        current().holdShutDown = true;
        shell->exitSequence();
        if (!reset)
            current().raise(ConnectionEvent::LOGGED_OUT);
        clock->advance(ApplicationShell::RESET_LOGIN_DELAY_MS);
        QCOMPARE(loginService->calls, QStringList());
        // A login that succeeds after the exit has begun starts no lookups: the two finds below
        // are those of logIn().
        loginService->succeed(loginData("u1", false));
        QCOMPARE(webApi->finds(), (QStringList{"user:client-9", "region:region-3"}));
        QCOMPARE(connectionsMade, reset ? 2 : 1);
        QCOMPARE(current().calls.last(), QString("shutDown"));
        current().raise(ConnectionEvent::SHUT_DOWN);
        QCOMPARE(view->log.last(), QString("exit"));
    }

    void primaryReceiverKeepsTheWindowUntilShutDown()
    {
        makeShell();
        shell->start();
        QVERIFY(!shell->windowClosing()); // nobody primary yet: the window just closes
        logIn("p1", true);
        QCOMPARE(primaryFlags, QList<bool>{true});
        // Nothing holds this logout, so the next login already runs on a second connection.
        shell->logout();
        logIn("u2", false); // a later login does not lower the flag
        // The second true is the flag the shell has kept, not the one of "u2", whose own data says
        // false.
        QCOMPARE(primaryFlags, (QList<bool>{true, true}));
        QVERIFY(shell->blnPrimaryReceiver());

        current().holdShutDown = true;
        // True means that the window has to stay open for now, because closing it has started the
        // exit sequence.
        QVERIFY(shell->windowClosing());
        QCOMPARE(current().calls.last(), QString("shutDown"));
        QVERIFY(!shell->windowClosing()); // a close while the sequence runs goes through
        current().raise(ConnectionEvent::SHUT_DOWN);
        QCOMPARE(view->log.last(), QString("exit"));
    }

    void prepareUpdateDisconnectsLastFirst()
    {
        makeShell();
        shell->start();
        shell->prepareUpdate();
        QCOMPARE(current().calls, QStringList());
        for (const char* id : {"1", "2", "3"})
            current().users << FakeReceiverConnection::makeUser(id);
        shell->prepareUpdate();
        // The users were added as 1, 2, 3 and are disconnected from the end of the list. The
        // earlier call, with no users, did not use up the update.
        QCOMPARE(current().calls,
                 (QStringList{"disconnectUser:3", "disconnectUser:2", "disconnectUser:1"}));
    }
};

// No GUI application is needed, as the view is a fake.
QTEST_GUILESS_MAIN(TestApplicationShell)
#include "tst_applicationshell.moc"
