/*
 * Starts a detached copy of the program with this process's id in its environment, and ends this
 * one only if that start succeeded.
 */
#include "Relaunch.h"

#include <QCoreApplication>
#include <QProcess>

bool Relaunch::now(QStringList command)
{
    if (command.isEmpty())
        command = QCoreApplication::arguments();
    if (command.isEmpty())
        return false;
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(RELAUNCH_OF),
                       QString::number(QCoreApplication::applicationPid()));
    process.setProcessEnvironment(environment);
    if (!process.startDetached())
        return false;
    // Only asks the event loop to end; control still returns to the caller.
    QCoreApplication::exit(0);
    return true;
}
