/*
 * Runs one external command at a time to install a package file and reports the outcome through a
 * callback. Starting returns without waiting; the process's signals later lead to a shared
 * finishing step, which makes room for the next installation and calls back if the context still
 * exists. The process pointer doubles as the mark that an installation is under way.
 */
#include "PackageInstaller.h"

#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

PackageInstaller::PackageInstaller(QStringList command) : _command(std::move(command)) {}

PackageInstaller::~PackageInstaller()
{
    // Disconnecting first keeps the finishing step, which uses this object, from running during
    // the wait.
    if (_process) {
        // Stopping the package installer half way would leave a half-installed package.
        _process->disconnect();
        _process->waitForFinished(INSTALL_WAIT_MS);
    }
}

QStringList PackageInstaller::systemCommand(QString* problem)
{
    const QString apt = QStandardPaths::findExecutable(u"apt-get"_s);
    if (apt.isEmpty()) {
        *problem = u"this system has no apt-get to install the package with"_s;
        return {};
    }
    // apt-get resolves the package's dependencies, which dpkg alone would leave broken.
    const QStringList install{apt, u"install"_s, u"--yes"_s, u"--no-install-recommends"_s};
    if (geteuid() == 0)
        return install;
    const QString pkexec = QStandardPaths::findExecutable(u"pkexec"_s);
    if (pkexec.isEmpty()) {
        *problem = u"installing needs administrator rights, and this system has no pkexec to "
                   u"ask for them"_s;
        return {};
    }
    return QStringList{pkexec} + install;
}

void PackageInstaller::install(const QString& packageFile, const QObject* context, Done done)
{
    if (_command.isEmpty() || _process) {
        done(false,
             _command.isEmpty() ? u"no package installer"_s : u"an installation is under way"_s);
        return;
    }
    _process = std::make_unique<QProcess>();
    _process->setProcessChannelMode(QProcess::MergedChannels);
    QProcess* process = _process.get();
    // Releasing the pointer lets a new installation start, even from within done. The guarded
    // context pointer turns null when its object is destroyed, and then done is skipped.
    auto finish = [this, context = QPointer<const QObject>(context), done](bool ok,
                                                                           const QString& error) {
        // The process goes after its own signal has returned.
        _process.release()->deleteLater();
        if (context)
            done(ok, error);
    };
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, finish](QProcess::ProcessError error) {
                         // A process that never started emits no finished signal, so it is
                         // reported here. A crash emits both signals and is left to the handler
                         // below, so that the finishing step runs once.
                         if (error == QProcess::FailedToStart)
                             finish(false, u"cannot start the package installer: "_s +
                                               process->errorString());
                     });
    QObject::connect(
        process, &QProcess::finished, process,
        [process, finish](int code, QProcess::ExitStatus status) {
            if (status == QProcess::NormalExit && code == 0)
                return finish(true, {});
            // Both output channels are merged, so this includes error output; the last 400
            // characters are kept, as the end usually tells why it failed.
            const QString output = QString::fromLocal8Bit(process->readAll()).trimmed().right(400);
            finish(false, u"the package installer ended with status %1%2"_s.arg(code).arg(
                              output.isEmpty() ? QString() : u": "_s + output));
        });
    process->start(_command.first(), _command.mid(1) << packageFile);
}
