/*
 * Reads a password from a file's first line and tells from the mode bits whether others could read
 * it too.
 */
#include "PasswordFile.h"

#include <QFile>
#include <QFileDevice>

using namespace Qt::Literals::StringLiterals;

std::optional<QString> readPasswordFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"cannot read the password file %1: %2"_s.arg(path, file.errorString());
        return std::nullopt;
    }
    QByteArray line = file.readLine(4096);
    // Line breaks of either kind go, so "secret\r\n" gives "secret"; spaces stay part of the
    // password.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        *error = u"the password file %1 is empty"_s.arg(path);
        return std::nullopt;
    }
    return QString::fromUtf8(line);
}

bool passwordFileOthersCanRead(const QString& path)
{
    return QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther);
}
