/*
 * Tries the running test's own folder and then up to five parents, returning the first candidate
 * that is an executable file.
 */
#include "BuiltProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString builtProgram(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath());
    for (int level = 0; level < 6; ++level) {
        const QString candidate = dir.filePath(QStringLiteral("apps/%1/%1").arg(name));
        if (QFileInfo(candidate).isExecutable())
            return candidate;
        if (!dir.cdUp())
            break;
    }
    return {};
}
