/*
 * Decides the run's mode by testing Qt's current application name.
 */
#include "Globals.h"

#include <QCoreApplication>

bool Globals::isRemote()
{
    return isRemote(QCoreApplication::applicationName());
}
