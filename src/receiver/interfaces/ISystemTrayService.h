#pragma once

#include "shared/interfaces/IEventDispatcher.h"

#include <QString>

class Event;
class INotifier;

// The tray icon and menu, notifications, version and updates. Raises the
// SystemTrayServiceEvent types "clickedExit", "clickedRestart" and "preparingUpdate".
class ISystemTrayService : public virtual IEventDispatcher
{
public:
    ~ISystemTrayService() override = default;

    // A pop-up notification; clicking it shows the main window.
    virtual void showNotification(const QString& title, const QString& message) = 0;
    // Shows the main window at 600 x 500; the event is ignored.
    virtual void unDock(const Event* event = nullptr) = 0;
    // Tears the service down; a second call only clears the notifications again.
    virtual void dispose() = 0;
    // A manual update check that ends in a result alert.
    virtual void checkForUpdates() = 0;
    // The "Application Version" alert.
    virtual void showApplicationVersion() = 0;
    // The desktop's notifications behind showNotification(), for other notices of the window;
    // null when there are none.
    virtual INotifier* notifier() const { return nullptr; }
};
