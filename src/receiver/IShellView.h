#pragma once

#include <QString>

class IReceiverConnection;
class RemoteControlSocketService;

// What the shell asks of whatever shows the application: the screens, or, without them, the
// headless log.
class IShellView
{
public:
    virtual ~IShellView() = default;

    // Lays the dimmer with a message over the screen; no change while it is already dimmed.
    virtual void dimScreen(const QString& message) = 0;
    virtual void undimScreen() = 0;
    // The login screen is complete: the home screen shows over it.
    virtual void showHomeScreen() = 0;
    // Back to the login screen; every pushed screen goes.
    virtual void popToLoginScreen() = 0;
    // A fresh connection and its idle socket service are in place: at start and after every
    // logout or reset. Both stay until the next call or the end of the shell.
    virtual void connectionReady(IReceiverConnection& connection,
                                 RemoteControlSocketService& socketService) = 0;
    // The owner or region lookup of the login chain failed; the chain stays where it stopped.
    virtual void loginChainStopped(const QString& lookup, int httpStatus) = 0;
    // The exit sequence has ended.
    virtual void exitApplication() = 0;
};
