/*
 * These tests run LoginService against a sandbox web API and check the events it raises, the
 * credentials in the encrypted store, the saved accounts and the requests that reached the server.
 * The server is started once and shared, while init() builds a new profile folder, store and
 * service for each test and cleanup() takes them down. Two listeners write what they hear into
 * _heard, _successData and _failure. Answers arrive asynchronously, so tests wait with the QTRY
 * macros, and they hold, fail or script answers where the order of events matters.
 */
#include "platform/store/EncryptedLocalStore.h"
#include "platform/store/LocalStore.h"
#include "shared/SavedAccounts.h"
#include "shared/events/LoginEvent.h"
#include "shared/net/APIClient.h"
#include "shared/services/LoginService.h"
#include "tests/support/FakeClock.h"
#include "tests/support/sandbox/SandboxWebApiFixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

using Fixture = SandboxWebApiFixture;

class TestLoginService : public QObject
{
    Q_OBJECT

    Fixture _sandbox;
    FakeClock _clock;
    std::unique_ptr<QTemporaryDir> _profile;
    std::unique_ptr<EncryptedLocalStore> _store;
    std::unique_ptr<LoginService> _service;
    QStringList _heard;
    QJsonValue _successData;
    QJsonValue _failure;

    SandboxWebApi& api() { return _sandbox.api(); }

    // init() clears the request log, so this counts the sign-ins of the current test only, retries
    // included.
    int signIns()
    {
        int n = 0;
        for (const WebApiRequest& r : api().requests())
            n += r.path == u"/auth/signin"_s;
        return n;
    }

    QString stored(const QString& item)
    {
        const auto bytes = _store->getItem(item);
        return bytes ? QString::fromUtf8(*bytes) : u"<none>"_s;
    }

private slots:
    // Qt Test runs none of the test functions when this check fails, so they can rely on a running
    // server.
    void initTestCase() { QVERIFY2(_sandbox.start(), qPrintable(api().errorString())); }

    void init()
    {
        // No test here advances _clock, so anything that waited on it would never come due.
        APIClient::configure(_clock, _sandbox.clientSettings());
        api().clearRequests();
        // Assigning the new folder deletes the previous test's one, whose store cleanup() has
        // already released.
        _profile = std::make_unique<QTemporaryDir>();
        _store = std::make_unique<EncryptedLocalStore>(_profile->path(), u"Local Store"_s,
                                                       EncryptedLocalStoreOptions{false});
        SavedAccounts::init(u"rodevazuver"_s, _profile->path(), *_store);
        _service = std::make_unique<LoginService>(u"Receiver"_s, true, *_store);
        _heard.clear();
        _successData = {};
        // Each outcome is appended rather than overwritten, so comparing _heard with a one-element
        // list also catches a second or contrary event.
        _service->addEventListener(LoginEvent::SUCCESS, [this](const Event& event) {
            _heard << LoginEvent::SUCCESS;
            _successData = event.as<LoginEvent>()->objData();
        });
        _failure = {};
        _service->addEventListener(LoginEvent::FAILED, [this](const Event& event) {
            _heard << LoginEvent::FAILED;
            _failure = event.as<LoginEvent>()->objData();
        });
    }

    void cleanup()
    {
        // The server outlives the test. Answers still held or failures still pending, for instance
        // after a check that ended a test early, would otherwise reach the next one.
        api().releaseHeldAnswers();
        api().holdNextAnswers(0);
        api().failNextSignIns(0);
        // The service and SavedAccounts were both given *_store, so they go before the store does.
        _service.reset();
        SavedAccounts::close();
        _store.reset();
        APIClient::releaseInstance();
    }

    void successSavesTheAccountAtTheEnd()
    {
        // With one account already in the list, the new one has to be appended at index 1 and
        // leave the first alone.
        SavedAccounts::saveAccount(AccountInfo(u"other"_s, u"po"_s));
        _service->login(Fixture::PRIMARY_USERNAME, Fixture::PRIMARY_PASSWORD);
        QTRY_COMPARE(_heard, QStringList{LoginEvent::SUCCESS});
        QCOMPARE(_successData[u"User"_s][u"Id"_s].toString(), Fixture::PRIMARY_ID);
        QCOMPARE(SavedAccounts::getAccountNames(),
                 (QStringList{u"other"_s, Fixture::PRIMARY_USERNAME}));
        QCOMPARE(SavedAccounts::getAccountByIndex(1).password, Fixture::PRIMARY_PASSWORD);
        QCOMPARE(stored(LoginService::ITEM_USERNAME), Fixture::PRIMARY_USERNAME);
        QCOMPARE(stored(LoginService::ITEM_PASSWORD), Fixture::PRIMARY_PASSWORD);
    }

    void successWithANewPasswordKeepsTheEntrysPlace()
    {
        // The signed-in name is already at index 0 with an old password. The login must replace
        // that password in place; removing and appending the entry would move it behind "other".
        SavedAccounts::saveAccount(AccountInfo(Fixture::PRIMARY_USERNAME, u"old"_s));
        SavedAccounts::saveAccount(AccountInfo(u"other"_s, u"po"_s));
        _service->login(Fixture::PRIMARY_USERNAME, Fixture::PRIMARY_PASSWORD);
        QTRY_COMPARE(_heard, QStringList{LoginEvent::SUCCESS});
        QCOMPARE(SavedAccounts::getAccountNames(),
                 (QStringList{Fixture::PRIMARY_USERNAME, u"other"_s}));
        QCOMPARE(SavedAccounts::getAccountByIndex(0).password, Fixture::PRIMARY_PASSWORD);
        QCOMPARE(SavedAccounts::getAccountByIndex(1).password, u"po"_s);
    }

    void notSavingStillKeepsTheCredentials()
    {
        // The setting governs only the list of accounts. The two store items, which autoLogin()
        // reads, are written either way.
        _service->setSaveAccountInfo(false);
        _service->login(Fixture::SECOND_USERNAME, Fixture::SECOND_PASSWORD);
        QTRY_COMPARE(_heard, QStringList{LoginEvent::SUCCESS});
        QVERIFY(SavedAccounts::getAccountNames().isEmpty());
        QCOMPARE(stored(LoginService::ITEM_USERNAME), Fixture::SECOND_USERNAME);
        QCOMPARE(stored(LoginService::ITEM_PASSWORD), Fixture::SECOND_PASSWORD);
    }

    void failureRemovesTheCredentials_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::newRow("reporter's role")
            << Fixture::REPORTER_USERNAME << Fixture::REPORTER_PASSWORD;
        QTest::newRow("wrong password") << Fixture::PRIMARY_USERNAME << u"wrong"_s;
    }

    // Both rows are refusals, a role that is not allowed and a wrong password, so one sign-in must
    // be enough: a refusal is not retried.
    void failureRemovesTheCredentials()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        _service->login(username, password);
        QTRY_COMPARE(_heard, QStringList{LoginEvent::FAILED});
        // The screen tells a refused account from a service that fails.
        QVERIFY(_failure[LoginEvent::FAILED_REFUSED].toBool());
        // The store was empty at the start, so this shows that nothing of the failed attempt stays
        // behind.
        QVERIFY(!_store->contains(LoginService::ITEM_USERNAME));
        QVERIFY(!_store->contains(LoginService::ITEM_PASSWORD));
        QVERIFY(SavedAccounts::getAccountNames().isEmpty());
        QCOMPARE(signIns(), 1);
    }

    // Only 502 is retried, up to six sign-ins in all. Five failures leave the sixth to succeed,
    // while six use up every try and end in FAILED.
    void retriesOn502_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("signIns");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("five 502 then success") << 5 << 502 << 6 << LoginEvent::SUCCESS;
        QTest::newRow("six 502") << 6 << 502 << 6 << LoginEvent::FAILED;
        QTest::newRow("503 is not retried") << 1 << 503 << 1 << LoginEvent::FAILED;
        QTest::newRow("500 is not retried") << 1 << 500 << 1 << LoginEvent::FAILED;
    }

    void retriesOn502()
    {
        QFETCH(int, failures);
        QFETCH(int, status);
        QFETCH(int, signIns);
        QFETCH(QString, outcome);
        api().failNextSignIns(failures, status);
        _service->login(Fixture::PRIMARY_USERNAME, Fixture::PRIMARY_PASSWORD);
        QTRY_COMPARE(_heard, QStringList{outcome});
        // The count below is final only when no request is under way any more.
        QTRY_VERIFY(APIClient::getInstance().pool().active().isEmpty());
        // The fetched column hides the method of the same name, hence this->.
        QCOMPARE(this->signIns(), signIns);
        // The counter must be back at 0 after either outcome, or a later login would start with
        // fewer tries.
        QCOMPARE(_service->failedAttempts(), 0);
        // A retry has to send the same password again, so every logged request is checked.
        for (const WebApiRequest& r : api().requests())
            QCOMPARE(r.field(u"Password"_s), Fixture::PRIMARY_PASSWORD);
        QCOMPARE(_store->contains(LoginService::ITEM_PASSWORD), outcome == LoginEvent::SUCCESS);
        if (outcome == LoginEvent::FAILED) {
            // Here the service failed and the account was not refused, so the event carries the
            // HTTP status instead.
            QVERIFY(!_failure[LoginEvent::FAILED_REFUSED].toBool());
            QCOMPARE(_failure[LoginEvent::FAILED_STATUS].toInt(), status);
        }
    }

    void secondLoginSupersedesTheFirst()
    {
        api().holdNextAnswers(1);
        _service->login(Fixture::REPORTER_USERNAME, Fixture::REPORTER_PASSWORD);
        // Waiting until the first answer is held makes sure that the hold was spent on the first
        // login and not on the second.
        QTRY_COMPARE(api().heldAnswerCount(), 1);
        _service->login(Fixture::PRIMARY_USERNAME, Fixture::PRIMARY_PASSWORD);
        QTRY_COMPARE(_heard, QStringList{LoginEvent::SUCCESS});
        api().releaseHeldAnswers(); // the first answer: a refused role, ignored
        // The late answer has been dealt with only once the pool is empty. Checking _heard earlier
        // would prove nothing.
        QTRY_VERIFY(APIClient::getInstance().pool().active().isEmpty());
        QCOMPARE(_heard, QStringList{LoginEvent::SUCCESS});
        QCOMPARE(stored(LoginService::ITEM_USERNAME), Fixture::PRIMARY_USERNAME);
        QCOMPARE(SavedAccounts::getAccountNames(), QStringList{Fixture::PRIMARY_USERNAME});
    }

    void anotherRequestsFailureLeavesTheLoginAlone()
    {
        api().holdNextAnswers(1);
        _service->login(Fixture::PRIMARY_USERNAME, Fixture::PRIMARY_PASSWORD);
        QTRY_COMPARE(api().heldAnswerCount(), 1);
        // A 502 is the status that makes a sign-in retry, so a service that reacted to any
        // request's failure would show up here as a second sign-in.
        api().scriptNextAnswer(502, "{}");
        APIClient::getInstance().findOne(u"user"_s, Fixture::PRIMARY_ID);
        QTRY_COMPARE(api().requests().size(), 2);
        // The failed lookup has left the pool and only the held login remains.
        QTRY_COMPARE(APIClient::getInstance().pool().active().size(), 1);
        QVERIFY(_heard.isEmpty());
        QCOMPARE(signIns(), 1);
        api().releaseHeldAnswers();
        QTRY_COMPARE(_heard, QStringList{LoginEvent::SUCCESS});
    }

    void autoLoginUsesTheStoredCredentials()
    {
        // The items are written as UTF-8 bytes, the same form that stored() reads back.
        _store->setItem(LoginService::ITEM_USERNAME, Fixture::SECOND_USERNAME.toUtf8());
        _store->setItem(LoginService::ITEM_PASSWORD, Fixture::SECOND_PASSWORD.toUtf8());
        _service->autoLogin();
        QTRY_COMPARE(_heard, QStringList{LoginEvent::SUCCESS});
        QCOMPARE(_successData[u"User"_s][u"Name"_s].toString(), u"Studio Two Receiver"_s);
    }

    void autoLoginWithoutCredentialsFails()
    {
        _store->setItem(LoginService::ITEM_USERNAME, Fixture::SECOND_USERNAME.toUtf8());
        _service->autoLogin();
        // A plain QCOMPARE without waiting: the failure has to be raised inside autoLogin()
        // itself, with no request sent. A username without a password counts as no credentials and
        // is removed too.
        QCOMPARE(_heard, QStringList{LoginEvent::FAILED});
        QVERIFY(APIClient::getInstance().pool().active().isEmpty());
        QVERIFY(!_store->contains(LoginService::ITEM_USERNAME));
    }
};

QTEST_GUILESS_MAIN(TestLoginService)
#include "tst_loginservice.moc"
