/*
 * Finds the programs of this build for tests that start them. A path given by the environment wins
 * and is returned unchecked; otherwise the search climbs from the test's own folder.
 */
#include "BuiltProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// "tessavo-receiver" -> TESSAVO_RECEIVER_PROGRAM
QString environmentName(const QString& name)
{
    QString stem = name;
    stem.remove(QStringLiteral("tessavo-"));
    return QStringLiteral("TESSAVO_%1_PROGRAM").arg(stem.toUpper().replace(u'-', u'_'));
}

QString foundInBuildTree(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath());
    // Six folders are tried at most, the test's own included.
    for (int level = 0; level < 6; ++level) {
        const QString candidate = dir.filePath(QStringLiteral("apps/%1/%1").arg(name));
        if (QFileInfo(candidate).isExecutable())
            return candidate;
        if (!dir.cdUp())
            break;
    }
    return {};
}

} // namespace

QString builtProgram(const QString& name)
{
    const QString given = qEnvironmentVariable(qPrintable(environmentName(name)));
    return given.isEmpty() ? foundInBuildTree(name) : given;
}

QString builtProgramsFolder()
{
    const QString sandbox = foundInBuildTree(QStringLiteral("tessavo-sandbox"));
    if (sandbox.isEmpty())
        return {};
    // From apps/tessavo-sandbox/tessavo-sandbox, dir() gives apps/tessavo-sandbox and cdUp() gives
    // apps.
    QDir apps = QFileInfo(sandbox).dir();
    apps.cdUp();
    return apps.path();
}
