#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A session bus of the test's own: a dbus-daemon that lives as long as this object.
class PrivateSessionBus
{
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // False, with error() saying why, when the daemon does not start.
    bool start();
    const QString& error() const { return _error; }
    const QString& address() const { return _address; }
    // A fresh connection to the bus; each call gets a name of its own.
    QDBusConnection connect(const QString& name);

private:
    QProcess _daemon;
    QString _address;
    QString _error;
    int _connections = 0;
};
