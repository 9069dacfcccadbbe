#pragma once

#include "receiver/IShellView.h"

#include <QString>

#include <functional>
#include <memory>

class Clock;
class IAlertPresenter;
class IWebApi;
class QQuickView;
class RemoteHomeViewModel;
class WindowFrameClock;

// The remote's window: the remote home screen over the connection in place, made anew for
// every connection the shell sets up. Without a login screen, a logout ends the program.
class RemoteWindowView final : public IShellView
{
public:
    struct Actions
    {
        std::function<void()> logout;
        std::function<void()> quit;
        std::function<void(int exitCode)> exit;
    };

    RemoteWindowView(Clock& clock, IAlertPresenter& alerts, IWebApi& webApi, QString version);
    ~RemoteWindowView() override;

    // Set before the shell starts.
    void setActions(Actions actions) { _actions = std::move(actions); }
    QQuickView& window() const { return *_window; }

    void dimScreen(const QString& message) override;
    void undimScreen() override;
    void showHomeScreen() override;
    void popToLoginScreen() override;
    void connectionReady(IReceiverConnection& connection,
                         RemoteControlSocketService& socketService) override;
    void loginChainStopped(const QString& lookup, int httpStatus) override;
    void exitApplication() override;

private:
    Clock& _clock;
    IAlertPresenter& _alerts;
    IWebApi& _webApi;
    QString _version;
    Actions _actions;
    std::unique_ptr<QQuickView> _window;
    std::unique_ptr<WindowFrameClock> _frameClock;
    std::unique_ptr<RemoteHomeViewModel> _home;
    bool _shown = false;
};
