/*
 * Runs a dbus-daemon as a child process, reads the address it prints on its standard output and
 * opens client connections there. start() must have succeeded before connect(), which uses the
 * stored address.
 */
#include "PrivateSessionBus.h"

PrivateSessionBus::~PrivateSessionBus()
{
    if (_daemon.state() == QProcess::NotRunning)
        return;
    _daemon.terminate();
    _daemon.waitForFinished();
}

bool PrivateSessionBus::start()
{
    _daemon.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (!_daemon.waitForStarted()) {
        _error = QStringLiteral("dbus-daemon is needed (scripts/install-deps)");
        return false;
    }
    if (!_daemon.waitForReadyRead(10000)) {
        _error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    _address = QString::fromUtf8(_daemon.readLine()).trimmed();
    if (_address.isEmpty())
        _error = QStringLiteral("dbus-daemon gave an empty address");
    return !_address.isEmpty();
}

QDBusConnection PrivateSessionBus::connect(const QString& name)
{
    // QtDBus keeps connections by name, so the counter keeps two calls with "a" apart, as "a1" and
    // "a2".
    return QDBusConnection::connectToBus(_address, name + QString::number(++_connections));
}
