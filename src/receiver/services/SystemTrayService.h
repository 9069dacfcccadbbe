#pragma once

#include "receiver/interfaces/ISystemTrayService.h"
#include "shared/interfaces/EventDispatcher.h"

#include <QIcon>
#include <QObject>

#include <memory>

class IAlertPresenter;
class IMainWindow;
class INotifier;
class IUpdater;
class QAction;
class QMenu;
class QSystemTrayIcon;

// The tray icon and its menu, notifications, the version alert and the update framework's
// notices. Restart, exit and update preparation are only raised as events for the shell.
class SystemTrayService final : public QObject, public EventDispatcher, public ISystemTrayService
{
    Q_OBJECT
public:
    static inline const QString TOOLTIP = QStringLiteral("Tessavo Receiver");
    static inline const QString SHOW_WINDOW = QStringLiteral("Show Window");
    static inline const QString HIDE_WINDOW = QStringLiteral("Hide Window");
    static inline const QString CHECK_FOR_UPDATES = QStringLiteral("Check for Updates");
    static inline const QString VERSION_INFORMATION = QStringLiteral("Version Information");
    static inline const QString RESTART = QStringLiteral("Restart");
    static inline const QString EXIT = QStringLiteral("Exit");
    static inline const QString UPDATE_AVAILABLE_TITLE = QStringLiteral("Update available");
    static inline const QString UPDATE_AVAILABLE_TEXT = QStringLiteral("An update is available");
    static inline const QString NO_UPDATE_TITLE = QStringLiteral("No Update Needed");
    static inline const QString NO_UPDATE_TEXT =
        QStringLiteral("Your application is currently up to date!");
    static inline const QString VERSION_TITLE = QStringLiteral("Application Version");
    static inline const QString UPDATE_ERROR_TITLE = QStringLiteral("Error During Update!");
    static constexpr int UNDOCK_WIDTH = 600;
    static constexpr int UNDOCK_HEIGHT = 500;

    struct Collaborators
    {
        IMainWindow& window;
        IAlertPresenter& alerts;
        std::unique_ptr<INotifier> notifier;
        std::unique_ptr<IUpdater> updater;
        QIcon icon;
        // Whether the desktop shows tray icons; without one the service still notifies,
        // tells the version and updates.
        bool trayAvailable = false;
    };

    explicit SystemTrayService(Collaborators collaborators);
    ~SystemTrayService() override;

    void showNotification(const QString& title, const QString& message) override;
    void unDock(const Event* event = nullptr) override;
    void dispose() override;
    void checkForUpdates() override;
    void showApplicationVersion() override;
    INotifier* notifier() const override { return _notifier.get(); }

    // The tray's menu (none after dispose) and icon (none without a tray).
    QMenu* menu() const { return _menu.get(); }
    QSystemTrayIcon* trayIcon() const { return _trayIcon.get(); }
    // Shows a message through the tray icon itself, where the desktop has no notification
    // service; nothing without a tray.
    void showTrayMessage(const QString& title, const QString& message);

private:
    void buildMenu();
    void onMenuAboutToShow();
    void onDock();
    void onStatusReport(bool updateAvailable);
    void alert(const QString& title, const QString& text);

    IMainWindow* _nativeWindow;
    IAlertPresenter& _alerts;
    std::unique_ptr<INotifier> _notifier;
    std::unique_ptr<IUpdater> _updater;
    QIcon _icon;
    std::unique_ptr<QMenu> _menu;
    QAction* _mniShowHide = nullptr;
    std::unique_ptr<QSystemTrayIcon> _trayIcon;
    bool _awaitingStatusReport = false;
};
