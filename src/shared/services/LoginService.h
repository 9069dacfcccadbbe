#pragma once

#include "shared/events/APIClientEvent.h"
#include "shared/interfaces/EventDispatcher.h"
#include "shared/interfaces/ILoginService.h"

#include <QString>

#include <memory>

class APIClient;
class EncryptedLocalStore;

// Signs in through the web API client, accepts only accounts of the expected role, retries a
// sign-in answered with 502 up to five times, keeps the last credentials in the encrypted
// store for the next automatic login and saves the account when asked to.
class LoginService final : public EventDispatcher, public ILoginService
{
public:
    static inline const QString ITEM_USERNAME = QStringLiteral("strUsername");
    static inline const QString ITEM_PASSWORD = QStringLiteral("strPassword");
    static constexpr int MAX_RETRIES = 5;

    // The store must outlive the service; the saved accounts must be open (SavedAccounts::init).
    LoginService(QString expectedAccountRole, bool saveAccountInfo, EncryptedLocalStore& store);
    ~LoginService() override;

    // A login under way is given up: only the answer to this one counts.
    void login(const QString& username, const QString& password) override;
    // Without stored credentials, "failed" at once.
    void autoLogin() override;

    bool saveAccountInfo() const override { return _saveAccountInfo; }
    void setSaveAccountInfo(bool saveAccountInfo) override { _saveAccountInfo = saveAccountInfo; }

    // Retries made after status 502 in the login under way.
    int failedAttempts() const { return _failedAttempts; }

private:
    void send(const QString& username, const QString& password);
    void onLoginCompleted(const APIClientEvent& event);
    void onFailed(const APIClientEvent& event);
    // refused: the service turned the account down; otherwise it failed to answer.
    void fail(bool refused, int status);
    void stopListening();

    QString _expectedAccountRole;
    bool _saveAccountInfo;
    EncryptedLocalStore& _store;
    QString _username;
    QString _password;
    int _failedAttempts = 0;

    // The sign-in under way hears its answers with it; its going stops them.
    std::unique_ptr<QObject> _listening;
    APIRequestHandle _request = 0;
};
