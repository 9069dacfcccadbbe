#include "platform/store/EncryptedLocalStore.h"
#include "receiver/Preferences.h"
#include "receiver/views/LoginViewModel.h"
#include "shared/SavedAccounts.h"
#include "shared/events/AccountListEvent.h"
#include "shared/interfaces/ILoginService.h"
#include "shared/utils/LoadingAnimation.h"
#include "shared/utils/ServiceLocator.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeFrameClock.h"
#include "tests/support/FakeLoginService.h"
#include "tests/support/FakeWebApi.h"
#include "tests/support/RecordingAlertPresenter.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

using State = LoginViewModel::State;

// The login screen's behaviour without QML: fake login service, fake clock, a temporary
// profile holding the saved accounts and the preferences.
class TestLoginViewModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _profile;
    // Declared after _profile, so when the test object is destroyed the store goes before the
    // folder it was opened on.
    std::unique_ptr<EncryptedLocalStore> _store;
    FakeClock _clock;
    FakeFrameClock _frames;
    RecordingAlertPresenter _alerts;
    FakeWebApi _webApi;
    // One object serves all the tests, so init() empties its recorded logins to make the counts
    // start at zero.
    FakeLoginService _service;
    // Null until init() has run, and screen() dereferences it.
    std::unique_ptr<ScreenContext> _context;

    // The caller owns the screen and can end it early with reset(). Two may live at once over the
    // same context and service, as in the success and failure test.
    std::unique_ptr<LoginViewModel> screen()
    {
        return std::make_unique<LoginViewModel>(*_context, nullptr);
    }
    // The locator gets the address of a member, so the fixture keeps the ownership and cleanup()
    // has to take the entry out again.
    void registerService() { ServiceLocator::addService<ILoginService>(&_service); }

private slots:
    // The order matters: the store needs the folder's path, and SavedAccounts needs both the path
    // and the open store.
    void init()
    {
        _profile = std::make_unique<QTemporaryDir>();
        _store = std::make_unique<EncryptedLocalStore>(_profile->path(), u"Local Store"_s,
                                                       EncryptedLocalStoreOptions{false});
        Preferences::setProfileFolder(_profile->path());
        SavedAccounts::init(u"rodevazuver"_s, _profile->path(), *_store);
        _context =
            std::make_unique<ScreenContext>(ScreenContext{_clock, _frames, _alerts, _webApi});
        _service.logins.clear();
        _alerts.clear();
        // goneScreenHearsNothing() ends with the screen still dimmed, and this static state would
        // otherwise carry over into the next test.
        LoadingAnimation::reset();
    }
    // Runs after a failed test as well. Some tests never register the service, so the removal also
    // runs with nothing registered.
    void cleanup()
    {
        ServiceLocator::removeService<ILoginService>();
        SavedAccounts::close();
    }

    // An empty error column means that the input is accepted. The last row has spaces around the
    // name and before the password, and neither counts as an error.
    void typedLoginChecksBothInputs_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("usernameError");
        QTest::addColumn<QString>("passwordError");
        QTest::newRow("both empty") << QString() << QString() << u"You must enter a username!"_s
                                    << u"You must enter a password!"_s;
        QTest::newRow("only the password empty")
            << u"newsroom"_s << QString() << QString() << u"You must enter a password!"_s;
        QTest::newRow("only the name empty")
            << QString() << u"secret"_s << u"You must enter a username!"_s << QString();
        QTest::newRow("both given, untrimmed")
            << u" newsroom "_s << u" secret"_s << QString() << QString();
    }
    void typedLoginChecksBothInputs()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, usernameError);
        QFETCH(QString, passwordError);
        registerService();
        auto login = screen();
        login->loginWithTyped(username, password);
        QCOMPARE(login->usernameError(), usernameError);
        QCOMPARE(login->passwordError(), passwordError);
        // A login may go out only when both inputs pass. With "newsroom" and no password,
        // usernameError is empty but passwordError is not, so zero logins are expected.
        const bool sent = usernameError.isEmpty() && passwordError.isEmpty();
        QCOMPARE(_service.logins.size(), sent ? 1 : 0);
        if (sent) {
            // Compared with the raw inputs: " newsroom " must arrive with its spaces, so trimming
            // in the view model would fail here.
            QCOMPARE(_service.logins.first(), qMakePair(username, password));
            QCOMPARE(login->state(), State::LoggingIn);
            QVERIFY(!login->inputsEnabled());
            QCOMPARE(LoadingAnimation::message(), u"Logging in..."_s);
        }
    }

    // Success ends the dimming but keeps the inputs disabled, as the screen is then waiting to be
    // replaced; failure ends the dimming and gives the inputs back.
    void successWaitsWithInputsDisabledAndFailureEnablesThem()
    {
        registerService();
        auto login = screen();
        login->loginWithTyped(u"newsroom"_s, u"secret"_s);
        _service.succeed();
        QCOMPARE(login->state(), State::Waiting);
        QVERIFY(!login->inputsEnabled());
        QVERIFY(!LoadingAnimation::isDimmed());

        // A failure after an auto-login the shell started, with nothing typed.
        auto second = screen();
        // Nothing was typed into the second screen, so the test dims by hand. Without this the
        // last check would pass whether or not the failure undims.
        LoadingAnimation::dimScreen(u"Logging in..."_s);
        _service.fail();
        QCOMPARE(second->state(), State::Failed);
        QVERIFY(second->failedVisible());
        QVERIFY(second->inputsEnabled());
        QVERIFY(!LoadingAnimation::isDimmed());
    }

    void failureTextTellsARefusalFromAServiceFault_data()
    {
        QTest::addColumn<QJsonValue>("failure");
        QTest::addColumn<QString>("text");
        const auto failure = [](bool refused, int status) {
            return QJsonValue(QJsonObject{{LoginEvent::FAILED_REFUSED, refused},
                                          {LoginEvent::FAILED_STATUS, status}});
        };
        QTest::newRow("password refused") << failure(true, 401) << LoginViewModel::FAILED_TEXT;
        QTest::newRow("no details") << QJsonValue() << LoginViewModel::FAILED_TEXT;
        QTest::newRow("server error")
            << failure(false, 500) << LoginViewModel::SERVICE_ERROR_TEXT.arg(u"HTTP 500"_s);
        QTest::newRow("unreadable answer")
            << failure(false, 200)
            << LoginViewModel::SERVICE_ERROR_TEXT.arg(u"an unreadable answer"_s);
        QTest::newRow("no answer") << failure(false, 0) << LoginViewModel::UNREACHABLE_TEXT;
    }
    void failureTextTellsARefusalFromAServiceFault()
    {
        QFETCH(QJsonValue, failure);
        QFETCH(QString, text);
        registerService();
        auto login = screen();
        login->loginWithTyped(u"newsroom"_s, u"secret"_s);
        _service.fail(failure);
        QVERIFY(login->failedVisible());
        QCOMPARE(login->failedText(), text);
    }

    void serviceIsLookedUpEveryTenthOfASecond()
    {
        auto login = screen();
        QVERIFY(!login->serviceFound());
        // Before the service is there a login does nothing.
        login->loginWithTyped(u"newsroom"_s, u"secret"_s);
        QCOMPARE(login->state(), State::Ready);
        QVERIFY(!LoadingAnimation::isDimmed());
        // Passes the lookups at 100 and 200 ms while nothing is registered, so both must miss and
        // the polling must go on.
        _clock.advance(250);
        QVERIFY(!login->serviceFound());
        // Set while there is no service to tell, so the screen has to keep the value and hand it
        // over when the lookup succeeds.
        login->setSaveAccount(true);
        registerService();
        _clock.advance(49); // the lookups run at 100, 200, 300 ms
        QVERIFY(!login->serviceFound());
        // 250 + 49 + 1 = 300 ms, the third lookup and the first one after registration. At 299 ms
        // the service was registered but not yet found.
        _clock.advance(1);
        QVERIFY(login->serviceFound());
        // Once found it takes the check box's state and hears failures.
        QVERIFY(_service.saveAccountInfo());
        login->loginWithTyped(u"newsroom"_s, u"secret"_s);
        _service.fail();
        QCOMPARE(login->state(), State::Failed);
    }

    // Picking a row logs in with the stored password, without any typed input. The list keeps the
    // order in which the accounts were saved, so row 1 is "desk".
    void savedAccountLogsInWithItsPasswordAndCanBePickedAgain()
    {
        SavedAccounts::saveAccount(AccountInfo(u"newsroom"_s, u"one"_s));
        SavedAccounts::saveAccount(AccountInfo(u"desk"_s, u"two"_s));
        registerService();
        auto login = screen();
        QCOMPARE(login->savedAccounts(), (QStringList{u"newsroom"_s, u"desk"_s}));
        login->selectAccount(-1); // no row: nothing
        QCOMPARE(_service.logins.size(), 0);
        login->selectAccount(1);
        QCOMPARE(_service.logins.size(), 1);
        QCOMPARE(_service.logins.last(), qMakePair(u"desk"_s, u"two"_s));
        QVERIFY(login->usernameError().isEmpty());
        _service.fail();
        // The failure puts the selection back to -1. That makes the next pick of row 1 a new
        // choice, and the count of logins goes from 1 to 2.
        QCOMPARE(login->selectedIndex(), -1);
        login->selectAccount(1);
        QCOMPARE(_service.logins.size(), 2);
    }

    void removeConfirmation_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("Cancel leaves the list") << u"Cancel"_s << QStringList{u"newsroom"_s};
        QTest::newRow("Remove empties it") << u"Remove"_s << QStringList{};
    }
    // No login service is registered: removing a saved account has to work without one.
    void removeConfirmation()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, left);
        SavedAccounts::saveAccount(AccountInfo(u"newsroom"_s, u"one"_s));
        auto login = screen();
        QSignalSpy refilled(login.get(), &LoginViewModel::savedAccountsChanged);
        // Set before the request, because the alert is answered within requestRemove() and the
        // checks below run without an event loop.
        _alerts.setNextAnswer(answer);
        login->requestRemove(0);
        QCOMPARE(_alerts.alerts().size(), 1);
        const AlertRequest& alert = _alerts.alerts().first().request;
        QCOMPARE(alert.title, u"Remove confirmation"_s);
        QCOMPARE(alert.text, u"Remove newsroom from your saved account list?"_s);
        QCOMPARE(alert.buttons, (QStringList{u"Cancel"_s, u"Remove"_s}));
        QCOMPARE(login->savedAccounts(), left);
        QCOMPARE(SavedAccounts::getAccountNames(), left);
        // "Remove" must signal at least once, the exact number being left open; "Cancel" must not
        // signal at all.
        QCOMPARE(refilled.size() > 0, answer == u"Remove"_s);
    }

    // The two boxes start with opposite values and are then both flipped, so a mix-up of the two
    // preferences would show. The service follows the save box at once in both positions.
    void checkBoxesKeepTheirPreferences()
    {
        Preferences::setAutoLogin(true);
        Preferences::setSaveAccountInfoChecked(false);
        registerService();
        auto login = screen();
        QVERIFY(login->autoLogin());
        QVERIFY(!login->saveAccount());
        QVERIFY(!_service.saveAccountInfo());
        login->setSaveAccount(true);
        login->setAutoLogin(false);
        QVERIFY(Preferences::saveAccountInfoChecked());
        QVERIFY(!Preferences::autoLogin());
        QVERIFY(_service.saveAccountInfo());
    }

    void goneScreenHearsNothing()
    {
        registerService();
        auto login = screen();
        login->loginWithTyped(u"newsroom"_s, u"secret"_s);
        // Destroyed between the request and its answer, so both answers below arrive with no
        // screen to handle them.
        login.reset();
        _service.succeed();
        _service.fail();
        QVERIFY(LoadingAnimation::isDimmed()); // nobody undimmed: the screen was gone
    }
};

// Gives the tests a core application without a GUI. The moc include below is needed because a
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestLoginViewModel)
#include "tst_loginviewmodel.moc"
