#include "SingleInstance.h"

#include "Relaunch.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace {
const QByteArray ACTIVATE = "activate\n";
const QByteArray ACTIVATED = "ok\n";
} // namespace

SingleInstance::SingleInstance(const QString& program, const QString& profile, QString folder,
                               QObject* parent)
    : QObject(parent)
{
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // Profile folders are long and may hold any character; socket names must stay short.
    const QByteArray key =
        QCryptographicHash::hash((program + u'\n' + profile).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(20);
    _base = QDir(folder).filePath(program + u'-' + QString::fromLatin1(key));
}

SingleInstance::~SingleInstance()
{
    if (_server)
        _server->close();
}

QString SingleInstance::lockFile() const
{
    return _base + u".lock"_s;
}

SingleInstance::Role SingleInstance::claim(int waitMs)
{
    if (_lock && _lock->isLocked())
        return Role::First;
    _lock = std::make_unique<QLockFile>(lockFile());
    // A copy that ended without unlocking leaves a lock naming a dead process; QLockFile
    // takes such a lock over, so a crash never blocks the next start.
    _lock->setStaleLockTime(0);
    // A copy started by a restart waits for the copy that started it to end.
    const bool relaunched = qEnvironmentVariableIsSet(Relaunch::RELAUNCH_OF);
    qunsetenv(Relaunch::RELAUNCH_OF);
    if (_lock->tryLock(relaunched ? RELAUNCH_WAIT_MS : 0))
        return listenAsFirst();
    // Another copy holds the lock: it comes forward, or it was ending and has gone meanwhile.
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (askFirstToActivate(deadline))
            return Role::Second;
        if (_lock->tryLock(0))
            return listenAsFirst();
        if (deadline.hasExpired())
            break;
        QThread::msleep(50);
    }
    qint64 pid = 0;
    QString host, app;
    const QString holder = _lock->getLockInfo(&pid, &host, &app) && pid > 0
                               ? u"another copy (process %1)"_s.arg(pid)
                               : u"another copy"_s;
    _error = u"%1 runs on this profile but does not answer; its lock is %2"_s.arg(
        holder, QDir::toNativeSeparators(lockFile()));
    return Role::Failed;
}

SingleInstance::Role SingleInstance::listenAsFirst()
{
    if (listen())
        return Role::First;
    _lock->unlock();
    return Role::Failed;
}

bool SingleInstance::listen()
{
    const QString name = _base + u".socket"_s;
    // We hold the lock, so a socket file left there belongs to a copy that is gone.
    QLocalServer::removeServer(name);
    _server = std::make_unique<QLocalServer>();
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(name)) {
        _error = u"cannot listen on %1: %2"_s.arg(name, _server->errorString());
        _server.reset();
        return false;
    }
    connect(_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine(64) == ACTIVATE) {
                    socket->write(ACTIVATED);
                    emit activationRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::askFirstToActivate(const QDeadlineTimer& deadline)
{
    // Short tries, so that a copy that has ended is taken over soon.
    const auto wait = [&deadline] {
        return int(qBound<qint64>(1, deadline.remainingTime(), qint64(ASK_TRY_MS)));
    };
    QLocalSocket socket;
    socket.connectToServer(_base + u".socket"_s);
    if (!socket.waitForConnected(wait()))
        return false;
    socket.write(ACTIVATE);
    socket.flush();
    while (!socket.canReadLine() && socket.waitForReadyRead(wait()))
        ;
    return socket.readLine(64) == ACTIVATED;
}
