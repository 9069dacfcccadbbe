#pragma once

#include "IScreen.h"
#include "ScreenContext.h"

#include "shared/interfaces/EventDispatcher.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ILoginService;
class Timer;

// The login screen: typed or saved-account logins through the registered login service,
// the two check boxes' preferences, the saved accounts with their remove confirmation.
class LoginViewModel : public QObject, public EventDispatcher, public IScreen
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the navigator")
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(bool inputsEnabled READ inputsEnabled NOTIFY changed)
    Q_PROPERTY(bool failedVisible READ failedVisible NOTIFY changed)
    Q_PROPERTY(QString failedText READ failedText NOTIFY changed)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QStringList savedAccounts READ savedAccounts NOTIFY savedAccountsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(bool saveAccount READ saveAccount WRITE setSaveAccount NOTIFY changed)
    Q_PROPERTY(bool autoLogin READ autoLogin WRITE setAutoLogin NOTIFY changed)
    Q_PROPERTY(bool serviceFound READ serviceFound NOTIFY changed)

public:
    static constexpr qint64 SERVICE_LOOKUP_INTERVAL_MS = 100;
    static inline const QString USERNAME_REQUIRED = QStringLiteral("You must enter a username!");
    static inline const QString PASSWORD_REQUIRED = QStringLiteral("You must enter a password!");
    static inline const QString LOGGING_IN = QStringLiteral("Logging in...");
    static inline const QString FAILED_TEXT =
        QStringLiteral("Login failed. Check your username and password.");
    // A service that fails is not a wrong password: the operator should not retype it.
    static inline const QString SERVICE_ERROR_TEXT =
        QStringLiteral("Login failed: the service answered with an error (%1). Try again in a "
                       "moment.");
    static inline const QString UNREACHABLE_TEXT =
        QStringLiteral("Login failed: the service cannot be reached. Check the network "
                       "connection and try again.");

    // Ready and Failed leave the inputs usable; LoggingIn and Waiting lock them.
    enum class State
    {
        Ready,
        LoggingIn,
        Waiting,
        Failed
    };
    Q_ENUM(State)

    LoginViewModel(const ScreenContext& context, QObject* parent);
    // Defined out of line because Timer is only declared here, and the unique_ptr needs the
    // complete type to delete it.
    ~LoginViewModel() override;

    State state() const { return _state; }
    bool inputsEnabled() const { return _state == State::Ready || _state == State::Failed; }
    bool failedVisible() const { return _state == State::Failed; }
    QString failedText() const { return _failedText; }
    QString usernameError() const { return _usernameError; }
    QString passwordError() const { return _passwordError; }
    QStringList savedAccounts() const { return _savedAccounts; }
    int selectedIndex() const { return _selectedIndex; }
    bool saveAccount() const { return _saveAccount; }
    void setSaveAccount(bool checked);
    bool autoLogin() const { return _autoLogin; }
    void setAutoLogin(bool checked);
    bool serviceFound() const { return _service != nullptr; }

    // btnLogin with the inputs' texts as typed.
    Q_INVOKABLE void loginWithTyped(const QString& username, const QString& password);
    // A tap on a saved account's row; -1 (no row) does nothing.
    Q_INVOKABLE void selectAccount(int index);
    // The row's delete button: the confirmation, then "pressedDelete" from the list.
    Q_INVOKABLE void requestRemove(int index);

    // The list of saved accounts as an event source: "pressedDelete", "pressedEdit".
    EventDispatcher& accountList() { return _accountList; }

    // Stops following the login service.
    void dispose() override;
    void windowClosing() override {}

signals:
    // One emission makes QML read again the properties that name it, which is each one except
    // savedAccounts.
    void changed();
    // Kept apart so that a change of state or error text does not make the view rebuild its
    // account rows.
    void savedAccountsChanged();

private:
    void lookUpService();
    void login(const QString& username, const QString& password);
    void onSuccess();
    void onFailed(const Event& event);
    void refreshAccounts();
    void stopListening();

    ScreenContext _context;
    ILoginService* _service = nullptr;
    std::unique_ptr<Timer> _lookupTimer;
    ListenerHandle _successListener = 0;
    EventDispatcher _accountList;
    State _state = State::Ready;
    QString _failedText = FAILED_TEXT;
    QString _usernameError;
    QString _passwordError;
    QStringList _savedAccounts;
    // -1 stands for no selected row.
    int _selectedIndex = -1;
    bool _saveAccount = false;
    bool _autoLogin = false;
};
