#pragma once

#include "shared/events/APIClientEvent.h"
#include "shared/interfaces/IEventDispatcher.h"
#include "shared/net/ORVClient.h"
#include "shared/net/ORVUser.h"

#include <QJsonObject>
#include <QList>
#include <QPair>

#include <functional>
#include <memory>

class Clock;
class EncryptedLocalStore;
class Event;
class IAlertPresenter;
class ILoginService;
class IReceiverConnection;
class IShellView;
class IWebApi;
class QObject;
class RemoteControlSocketService;

// The application's sequence from login to connection, logout, reset and exit, without any
// screen: the screens' root and the headless receiver both run it through IShellView.
// It owns the current connection and its socket service and replaces them as a pair.
class ApplicationShell
{
public:
    static constexpr qint64 RESET_LOGIN_DELAY_MS = 4500;
    static inline const QString LOGGING_IN = QStringLiteral("Logging in...");
    static inline const QString LOGGING_OUT = QStringLiteral("Logging out...");
    static inline const QString RESETTING = QStringLiteral("Resetting connection...");
    static inline const QString QUITTING =
        QStringLiteral("Quitting: removing the reporters and closing the session...");

    enum class State
    {
        LoginScreen,
        WaitingForOwner,
        WaitingForRegion,
        Connected,
        LoggingOut,
        Resetting,
        ShuttingDown
    };

    struct Collaborators
    {
        Clock& clock;
        IShellView& view;
        IWebApi& webApi;
        IAlertPresenter& alerts;
        ILoginService& loginService;
        // Holds the last credentials as "strUsername" and "strPassword".
        EncryptedLocalStore& secureStore;
        // Receiver mode: a fresh, unconnected ReceiverConnection.
        std::function<std::unique_ptr<IReceiverConnection>()> createConnection;
        // Receiver mode: sets blnPrimaryReceiver of a connection made above.
        std::function<void(IReceiverConnection&, bool)> setPrimaryReceiver;
        // Remote mode: a fresh, unconnected RemoteConnection, made in place of the above.
        std::function<std::unique_ptr<IReceiverConnection>()> createRemoteConnection = {};
    };

    struct Options
    {
        // Chosen by the application id (Globals::isRemote).
        bool remoteMode = false;
        // The auto-login preference as it stands at start.
        bool autoLogin = false;
    };

    ApplicationShell(Collaborators collaborators, Options options);
    ~ApplicationShell();
    ApplicationShell(const ApplicationShell&) = delete;
    ApplicationShell& operator=(const ApplicationShell&) = delete;

    // Registers the services, sets up the first connection and logs in by itself when the
    // auto-login preference is on and credentials are stored.
    void start();

    // The home screens' "doLogout".
    void logout();
    // The home screens' exit buttons, the tray's "clickedExit".
    void exitSequence();
    // The main window is closing: true when the close is to be cancelled (a primary receiver
    // runs the exit sequence first).
    bool windowClosing();
    // The tray's "preparingUpdate": every connected user is disconnected, last first (receiver
    // mode only).
    void prepareUpdate();

    State state() const { return _state; }
    IReceiverConnection* connection() const { return _connection.get(); }
    RemoteControlSocketService* rcsService() const { return _rcsService.get(); }
    const ORVUserPtr& user() const { return _user; }
    const ORVClientPtr& client() const { return _client; }
    bool blnPrimaryReceiver() const { return _blnPrimaryReceiver; }
    bool readyToShutDown() const { return _readyToShutDown; }

private:
    void setUpConnection();
    // Disposes the connection and its socket service; retired, they go once the event that
    // ended them has returned.
    void disposeConnection(bool retire);
    void onLoginSuccess(const Event& event);
    void requestLookup(const QString& model, const QString& identifier,
                       void (ApplicationShell::*onAnswer)(const QJsonObject&));
    void onOwnerFound(const QJsonObject& data);
    void onRegionFound(const QJsonObject& data);
    void stopLoginChain();
    void logOutConnection(State state);
    void onLoggedOut();
    void onResetNow();
    void onShutDown();

    Collaborators _c;
    Options _options;
    // Its going cancels the delayed login and whatever the shell still hears.
    std::unique_ptr<QObject> _context;
    std::unique_ptr<IReceiverConnection> _connection;
    std::unique_ptr<RemoteControlSocketService> _rcsService;
    // The lookup under way hears its answer with it; its going stops the lookup.
    std::unique_ptr<QObject> _chainContext;
    APIRequestHandle _chainRequest = 0;
    QJsonObject _ownerData;

    State _state = State::LoginScreen;
    ORVUserPtr _user;
    ORVClientPtr _client;
    bool _blnPrimaryReceiver = false;
    bool _readyToShutDown = false;
    bool _resetLoginPending = false; // a reset's login waits for its delay
    bool _registered = false;
};
