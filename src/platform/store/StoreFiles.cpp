#include "StoreFiles.h"

#include "StoreLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace StoreFiles {

QString path(const QString& folder, const QString& name, const QString& extension)
{
    if (name.isEmpty())
        throw std::invalid_argument("a store needs a name");
    // '.' and '~' are encoded too, so "." and ".." cannot come out.
    const QByteArray encoded = QUrl::toPercentEncoding(name, {}, ".~");
    return QDir(folder).filePath(QString::fromLatin1(encoded) + extension);
}

bool writeAtomically(const QString& path, const QByteArray& data,
                     QFileDevice::Permissions permissions, QString* error,
                     const std::function<void()>& beforeCommit)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(u"cannot create the folder %1"_s.arg(folder));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (permissions && !file.setPermissions(permissions))
        return fail(file.errorString());
    if (file.write(data) != data.size())
        return fail(file.errorString());
    if (beforeCommit)
        beforeCommit();
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

QString setAside(const QString& path)
{
    QString target = path + u".corrupt"_s;
    for (int n = 2; QFile::exists(target); ++n)
        target = path + u".corrupt-"_s + QString::number(n);
    if (!QFile::rename(path, target)) {
        qCWarning(lcStore) << "could not keep the unreadable file" << path << "aside";
        return {};
    }
    return target;
}

} // namespace StoreFiles
