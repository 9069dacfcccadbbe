#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

// The built tessavo-receiver program: TESSAVO_RECEIVER_PROGRAM, or the one in the build tree
// above the test; empty when there is none.
inline QString receiverProgram()
{
    const QString given = qEnvironmentVariable("TESSAVO_RECEIVER_PROGRAM");
    if (!given.isEmpty())
        return given;
    QDir dir(QCoreApplication::applicationDirPath());
    for (int level = 0; level < 6; ++level) {
        const QString candidate = dir.filePath("apps/tessavo-receiver/tessavo-receiver");
        if (QFileInfo(candidate).isExecutable())
            return candidate;
        if (!dir.cdUp())
            break;
    }
    return {};
}
