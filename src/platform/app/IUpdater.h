#pragma once

#include <QObject>
#include <QVersionNumber>

// The application's update framework as the tray service sees it, so the service is tested
// with a fake one.
class IUpdater : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IUpdater() override = default;

    // Reports initialized() or generalError() soon after; then checks periodically.
    virtual void initialize() = 0;
    // Fetches the descriptor; a manual check also reports a descriptor it cannot fetch in
    // the framework's own error dialog.
    virtual void checkNow(bool manual) = 0;
    // Stops whatever is under way (nothing half-downloaded stays) and the periodic check.
    virtual void cancel() = 0;
    virtual QVersionNumber currentVersion() const = 0;

signals:
    void initialized();
    // Only until initialized; later errors go to the framework's own error dialog.
    void generalError(const QString& text);
    // After every descriptor that was read: whether it offers a newer version.
    void statusReport(bool updateAvailable);
    // The downloaded, verified package is about to be installed.
    void beforeInstall();
};
