/*
 * Starts a detached second copy and only then asks this one to leave, so a failed start leaves the
 * running program as it was.
 */
#include "Relaunch.h"

#include <QCoreApplication>
#include <QProcess>

bool Relaunch::start(QStringList command)
{
    // The first argument is dropped because the program's own path takes its place.
    if (command.isEmpty())
        command = QStringList{QCoreApplication::applicationFilePath()} +
                  QCoreApplication::arguments().mid(1);
    if (command.first().isEmpty())
        return false;
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    // Starting from the full system environment keeps the new copy's other variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(RELAUNCH_OF),
                       QString::number(QCoreApplication::applicationPid()));
    process.setProcessEnvironment(environment);
    return process.startDetached();
}

bool Relaunch::now(QStringList command)
{
    if (!start(std::move(command)))
        return false;
    QCoreApplication::exit(0);
    return true;
}
