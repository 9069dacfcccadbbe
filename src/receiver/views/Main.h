#pragma once

#include "Navigator.h"
#include "ScreenContext.h"

#include "receiver/IShellView.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AlertPresenterModel;
class ApplicationShell;
class BusyIndicatorModel;
class Clock;
class EncryptedLocalStore;
class Event;
class FrameClock;
class IAlertPresenter;
class IMainWindow;
class IReceiverConnection;
class ISystemTrayService;
class IWebApi;
class LoginService;
class LostAudioNotifier;
class MainWindow;
class QQuickItem;
class QQuickView;

// The root of the window: the navigator with the login and home screens, the dimmer, the
// alerts and the drop-down bubble. It is the shell's view: it starts the window's services,
// wires the tray to the shell and ends or restarts the run.
class Main : public QObject, public IShellView
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the start-up")
    Q_MOC_INCLUDE("shared/controls/AlertPresenterModel.h")
    Q_MOC_INCLUDE("shared/controls/BusyIndicatorModel.h")
    Q_PROPERTY(BusyIndicatorModel* busyIndicator READ busyIndicator CONSTANT)
    Q_PROPERTY(AlertPresenterModel* alerts READ alertPresenter CONSTANT)
    Q_PROPERTY(Navigator* navigator READ navigatorObject CONSTANT)

public:
    static inline const QString LOGIN_SCREEN = QStringLiteral("login");
    static inline const QString HOME_SCREEN = QStringLiteral("home");
    static inline const QString REMOTE_HOME_SCREEN = QStringLiteral("remotehome");
    static inline const QString BUSY_LABEL_STYLE = QStringLiteral("labelBoldLight");
    static inline const QString ACCOUNT_ROLE = QStringLiteral("Receiver");
    static inline const QString RESTART_FAILED_TITLE = QStringLiteral("Restart failed");
    static inline const QUrl QML_URL = QUrl(QStringLiteral("qrc:/Tessavo/Common/Views/Main.qml"));

    using Screen = Navigator::Screen;

    struct Parts
    {
        Clock& clock;
        EncryptedLocalStore& secureStore;
        IWebApi& webApi;
        bool remoteMode = false;
        // A fresh, unconnected connection of the mode (a remote one in remote mode), showing
        // its alerts on the window.
        std::function<std::unique_ptr<IReceiverConnection>(IAlertPresenter&)> createConnection;
        // Receiver mode: sets blnPrimaryReceiver of a connection made above.
        std::function<void(IReceiverConnection&, bool)> setPrimaryReceiver;
        // Called with every fresh connection and socket service (e.g. to start the socket).
        std::function<void(IReceiverConnection&, RemoteControlSocketService&)> connectionReady;
        // The tray service on desktops, none elsewhere (or in tests): for this window, showing
        // its alerts on it.
        std::function<std::unique_ptr<ISystemTrayService>(IMainWindow&, IAlertPresenter&)>
            createTrayService;
        // The mode's home screen, and screens in place of the defaults of the same ids.
        QHash<QString, Screen> screens = {};
        // Starts this program again for the tray's Restart, as the updater does; none:
        // Relaunch::start(). False when the new copy cannot start.
        std::function<bool()> relaunch = {};
        // Ends the run's event loop with the code; none: QCoreApplication::exit.
        std::function<void(int)> quit = {};
    };

    Main(QQuickView& window, Parts parts, QObject* parent = nullptr);
    ~Main() override;

    // The screens of both modes; Parts::screens add the mode's home screen and replace others.
    static QHash<QString, Screen> defaultScreens();

    // Loads the root into the window. False, with the reason, when the root fails.
    bool load(QString* error);
    // Once the window draws: registers the services, shows the login screen and logs in by
    // itself when the preference is on. Nothing signs in or connects before.
    void start();
    bool started() const { return _shell != nullptr; }

    QString homeScreenID() const;

    Navigator& navigator() { return *_navigator; }
    const Navigator& navigator() const { return *_navigator; }
    IMainWindow& mainWindow();
    ApplicationShell& shell() { return *_shell; }
    AlertPresenterModel* alertPresenter() const { return _alerts.get(); }
    BusyIndicatorModel* busyIndicator() const { return _busy.get(); }
    FrameClock& frameClock() { return *_frameClock; }
    LoginService& loginService() { return *_loginService; }

    // The tray's "clickedExit", the home screens' exit buttons; before start, an exit at once.
    void exitSequence();
    // The tray's "clickedRestart": the same program with the same arguments, then exit at
    // once; when it cannot start, this copy goes on and says so.
    void restart();
    // The tray's "preparingUpdate".
    void prepareUpdate();
    // The display went away: end through the exit sequence.
    void displayLost();

    // IShellView
    void dimScreen(const QString& message) override;
    void undimScreen() override;
    void showHomeScreen() override;
    void popToLoginScreen() override;
    void connectionReady(IReceiverConnection& connection,
                         RemoteControlSocketService& socketService) override;
    void loginChainStopped(const QString& lookup, int httpStatus) override;
    void exitApplication() override;

private:
    Navigator* navigatorObject() const { return _navigator.get(); }
    bool windowClosing();
    void attachTrayService();
    void disposeTrayService();

    QQuickView& _window;
    Parts _parts;
    std::unique_ptr<MainWindow> _mainWindow;
    std::unique_ptr<FrameClock> _frameClock;
    std::unique_ptr<AlertPresenterModel> _alerts;
    std::unique_ptr<BusyIndicatorModel> _busy;
    std::unique_ptr<ScreenContext> _context;
    std::unique_ptr<Navigator> _navigator;
    std::unique_ptr<LoginService> _loginService;
    std::unique_ptr<ApplicationShell> _shell;
    std::unique_ptr<ISystemTrayService> _tray;
    std::unique_ptr<LostAudioNotifier> _lostAudio;
    QPointer<QQuickItem> _root;
    bool _exiting = false;
};
