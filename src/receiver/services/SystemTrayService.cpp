#include "SystemTrayService.h"

#include "receiver/events/SystemTrayServiceEvent.h"

#include "platform/app/IMainWindow.h"
#include "platform/app/INotifier.h"
#include "platform/app/IUpdater.h"
#include "shared/interfaces/IAlertPresenter.h"

#include <QMenu>
#include <QSystemTrayIcon>

SystemTrayService::SystemTrayService(Collaborators collaborators)
    : _nativeWindow(&collaborators.window), _alerts(collaborators.alerts),
      _notifier(std::move(collaborators.notifier)), _updater(std::move(collaborators.updater)),
      _icon(std::move(collaborators.icon))
{
    if (collaborators.trayAvailable) {
        _trayIcon = std::make_unique<QSystemTrayIcon>(_icon);
        _trayIcon->setToolTip(TOOLTIP);
        // Other activation reasons, such as the context click that opens the menu, leave the
        // window alone.
        connect(_trayIcon.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        unDock();
                });
        // The tray's own message stands in for a notification; its click does the same.
        connect(_trayIcon.get(), &QSystemTrayIcon::messageClicked, this, [this] { unDock(); });
    }
    if (_updater) {
        // The one automatic check of a run; later ones follow the framework's schedule.
        connect(_updater.get(), &IUpdater::initialized, this,
                [this] { _updater->checkNow(false); });
        connect(_updater.get(), &IUpdater::generalError, this,
                [this](const QString& text) { alert(UPDATE_ERROR_TITLE, text); });
        connect(_updater.get(), &IUpdater::statusReport, this, &SystemTrayService::onStatusReport);
        connect(_updater.get(), &IUpdater::beforeInstall, this, [this] {
            dispatchEvent(SystemTrayServiceEvent(SystemTrayServiceEvent::PREPARING_UPDATE));
        });
        // Comes after the connections, so that a signal raised during the call, such as
        // initialized, is not missed.
        _updater->initialize();
    }
    buildMenu();
    if (_trayIcon) {
        // QSystemTrayIcon does not take ownership of the menu; _menu keeps it.
        _trayIcon->setContextMenu(_menu.get());
        _trayIcon->show();
    }
}

SystemTrayService::~SystemTrayService()
{
    dispose();
}

void SystemTrayService::buildMenu()
{
    _menu = std::make_unique<QMenu>();
    _mniShowHide = _menu->addAction(SHOW_WINDOW);
    connect(_mniShowHide, &QAction::triggered, this, [this] { unDock(); });
    connect(_menu->addAction(CHECK_FOR_UPDATES), &QAction::triggered, this,
            &SystemTrayService::checkForUpdates);
    _menu->addSeparator();
    connect(_menu->addAction(VERSION_INFORMATION), &QAction::triggered, this,
            &SystemTrayService::showApplicationVersion);
    _menu->addSeparator();
    connect(_menu->addAction(RESTART), &QAction::triggered, this, [this] {
        dispatchEvent(SystemTrayServiceEvent(SystemTrayServiceEvent::CLICKED_RESTART));
    });
    _menu->addSeparator();
    connect(_menu->addAction(EXIT), &QAction::triggered, this, [this] {
        dispatchEvent(SystemTrayServiceEvent(SystemTrayServiceEvent::CLICKED_EXIT));
    });
    connect(_menu.get(), &QMenu::aboutToShow, this, &SystemTrayService::onMenuAboutToShow);
}

void SystemTrayService::onMenuAboutToShow()
{
    _mniShowHide->disconnect(this);
    if (!_nativeWindow)
        return; // the window is gone: the entry stays without an action
    // A minimized window is out of sight too: offer to show it.
    if (_nativeWindow->isVisible() && !_nativeWindow->isMinimized()) {
        _mniShowHide->setText(HIDE_WINDOW);
        connect(_mniShowHide, &QAction::triggered, this, &SystemTrayService::onDock);
    } else {
        _mniShowHide->setText(SHOW_WINDOW);
        connect(_mniShowHide, &QAction::triggered, this, [this] { unDock(); });
    }
}

void SystemTrayService::onDock()
{
    if (!_nativeWindow)
        return;
    _nativeWindow->minimize();
    _nativeWindow->hide();
}

void SystemTrayService::unDock(const Event*)
{
    if (!_nativeWindow)
        return;
    _nativeWindow->show();
    // Every time: a window the user resized comes back at this size.
    _nativeWindow->resize(UNDOCK_WIDTH, UNDOCK_HEIGHT);
    // Showing keeps a docked window minimized: bring it back in front of the user.
    _nativeWindow->activate();
}

void SystemTrayService::showNotification(const QString& title, const QString& message)
{
    if (_notifier)
        _notifier->notify(title, message, [this] { unDock(); });
}

void SystemTrayService::showTrayMessage(const QString& title, const QString& message)
{
    if (_trayIcon)
        _trayIcon->showMessage(title, message, _icon);
}

void SystemTrayService::checkForUpdates()
{
    if (!_updater)
        return;
    if (_nativeWindow && !_nativeWindow->isVisible())
        _nativeWindow->show();
    // Subscribing twice counts once; only a status report ends the subscription.
    _awaitingStatusReport = true;
    _updater->checkNow(true);
}

void SystemTrayService::onStatusReport(bool updateAvailable)
{
    // Automatic checks report here too but stay silent; after checkForUpdates the first report of
    // either kind is shown and clears the flag.
    if (!_awaitingStatusReport)
        return;
    _awaitingStatusReport = false;
    if (updateAvailable)
        alert(UPDATE_AVAILABLE_TITLE, UPDATE_AVAILABLE_TEXT);
    else
        alert(NO_UPDATE_TITLE, NO_UPDATE_TEXT);
}

void SystemTrayService::showApplicationVersion()
{
    // The version comes from the updater, so without one nothing is shown.
    if (_updater)
        alert(VERSION_TITLE, _updater->currentVersion().toString());
}

void SystemTrayService::alert(const QString& title, const QString& text)
{
    AlertRequest request;
    request.title = title;
    request.text = text;
    _alerts.showAlert(request);
}

void SystemTrayService::dispose()
{
    // The notifier is cleared but kept, so a pointer from notifier() stays valid.
    if (_notifier)
        _notifier->clear();
    if (_trayIcon) {
        _trayIcon->hide();
        // The icon lets go of the menu before either is deleted.
        _trayIcon->setContextMenu(nullptr);
        _trayIcon.reset();
    }
    if (_menu) {
        _menu->clear();
        // clear() deletes the action, which the menu owns, so the pointer must not be kept.
        _mniShowHide = nullptr;
        _menu.reset();
    }
    if (_updater) {
        // Disconnected first, so that signals raised while cancelling no longer reach this object.
        _updater->disconnect(this);
        _updater->cancel();
        _updater.reset();
    }
    _awaitingStatusReport = false;
    // Docking and undocking do nothing from here on; the null checks above let dispose run twice.
    _nativeWindow = nullptr;
}
