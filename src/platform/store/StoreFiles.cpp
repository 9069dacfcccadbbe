#include "StoreFiles.h"

#include "StoreLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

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
    // Unbuffered, so a full disk shows at write() and not in a flush that commit() would
    // overlook; the temporary file goes with the QSaveFile unless it is committed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    if (permissions && !file.setPermissions(permissions))
        return fail(file.errorString());
    if (file.write(data) != data.size() || !file.flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    // Blocks that the file system only allocates on sync fail here rather than after the
    // rename.
    if (::fsync(file.handle()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return fail(why);
    }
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

bool WriteReport::note(bool written, const QString& store, const QString& path,
                       const QString& error)
{
    if (!written && !_failing)
        qCCritical(lcStore).noquote()
            << "store" << store << "could not be written to" << path << u"(%1);"_s.arg(error)
            << "the file keeps its last content and changes last for this run until a write "
               "succeeds";
    else if (written && _failing)
        qCInfo(lcStore).noquote() << "store" << store << "is written again";
    _failing = !written;
    return written;
}

} // namespace StoreFiles
