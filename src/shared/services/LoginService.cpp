#include "LoginService.h"

#include "platform/store/EncryptedLocalStore.h"
#include "shared/SavedAccounts.h"
#include "shared/events/LoginEvent.h"
#include "shared/net/APIClient.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QObject>

using namespace Qt::Literals::StringLiterals;

// Never a user name or password in these lines.
Q_LOGGING_CATEGORY(lcLogin, "tessavo.login")

LoginService::LoginService(QString expectedAccountRole, bool saveAccountInfo,
                           EncryptedLocalStore& store)
    : _expectedAccountRole(std::move(expectedAccountRole)), _saveAccountInfo(saveAccountInfo),
      _store(store)
{
}

LoginService::~LoginService()
{
    // The listeners capture this service, so they must not outlast it.
    stopListening();
}

void LoginService::login(const QString& username, const QString& password)
{
    _failedAttempts = 0;
    send(username, password);
}

void LoginService::autoLogin()
{
    _failedAttempts = 0;
    const auto username = _store.getItem(ITEM_USERNAME);
    const auto password = _store.getItem(ITEM_PASSWORD);
    if (!username || !password) {
        qCDebug(lcLogin) << "no stored credentials for an automatic login";
        stopListening();
        fail(true, 0);
        return;
    }
    send(QString::fromUtf8(*username), QString::fromUtf8(*password));
}

void LoginService::send(const QString& username, const QString& password)
{
    // The listeners of an earlier attempt go first, so a late answer to it cannot settle this one.
    stopListening();
    _username = username;
    _password = password;
    // Stored before the answer is known, because a retry reads them back; fail() removes them
    // again.
    _store.setItem(ITEM_USERNAME, username.toUtf8());
    _store.setItem(ITEM_PASSWORD, password.toUtf8());

    APIClient& client = APIClient::getInstance();
    _listening = std::make_unique<QObject>();
    client.addEventListener(APIClientEvent::LOGIN_COMPLETED, _listening.get(),
                            [this](const Event& event) {
                                if (const auto* answer = event.as<APIClientEvent>())
                                    onLoginCompleted(*answer);
                            });
    client.addEventListener(APIClientEvent::FAILED, _listening.get(), [this](const Event& event) {
        if (const auto* answer = event.as<APIClientEvent>())
            onFailed(*answer);
    });
    _request = client.login(username, password);
}

void LoginService::onLoginCompleted(const APIClientEvent& event)
{
    if (event.request() != _request)
        return;
    _failedAttempts = 0;
    stopListening();
    const QString role = event.objData()[u"User"_s][u"Role"_s].toString();
    if (role != _expectedAccountRole) {
        qCDebug(lcLogin) << "login refused: the account's role is not" << _expectedAccountRole;
        fail(true, event.httpStatus());
        return;
    }
    if (_saveAccountInfo)
        SavedAccounts::saveAccount(AccountInfo(_username, _password));
    qCDebug(lcLogin) << "login succeeded";
    dispatchEvent(LoginEvent(LoginEvent::SUCCESS, false, event.objData()));
}

void LoginService::onFailed(const APIClientEvent& event)
{
    if (event.request() != _request)
        return; // a renewal or another caller's request
    if (event.httpStatus() == 502 && _failedAttempts < MAX_RETRIES) {
        ++_failedAttempts;
        qCDebug(lcLogin) << "sign-in answered 502; retry" << _failedAttempts;
        const auto username = _store.getItem(ITEM_USERNAME);
        const auto password = _store.getItem(ITEM_PASSWORD);
        send(username ? QString::fromUtf8(*username) : _username,
             password ? QString::fromUtf8(*password) : _password);
        return;
    }
    qCDebug(lcLogin).noquote() << "login failed with status" << event.httpStatus()
                               << event.objData()[u"statusText"_s].toString();
    stopListening();
    const int status = event.httpStatus();
    fail(status == 400 || status == 401 || status == 403 || status == 404, status);
}

void LoginService::fail(bool refused, int status)
{
    _store.removeItem(ITEM_USERNAME);
    _store.removeItem(ITEM_PASSWORD);
    _failedAttempts = 0;
    _password.clear();
    dispatchEvent(LoginEvent(
        LoginEvent::FAILED, false,
        QJsonObject{{LoginEvent::FAILED_REFUSED, refused}, {LoginEvent::FAILED_STATUS, status}}));
}

void LoginService::stopListening()
{
    _listening.reset();
    _request = 0;
}
