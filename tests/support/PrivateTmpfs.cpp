/*
 * Moves the process into a mount namespace of its own and mounts a tmpfs on a folder there. The
 * steps build on each other: unshare, map the ids, make the mounts private, mount. The first one
 * to fail ends the work, and its errno becomes the returned text.
 */
#include "PrivateTmpfs.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString lastError(const char* what)
{
    return QString::fromLatin1(what) + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
}

bool writeProcFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

} // namespace

QString PrivateTmpfs::mount(const QString& folder, const QByteArray& options)
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (::unshare(CLONE_NEWNS | (uid == 0 ? 0 : CLONE_NEWUSER)) != 0)
        return lastError("unshare");
    // The kernel takes an unprivileged gid_map only after setgroups is denied. For uid 1000 the
    // map reads "0 1000 1": root inside is 1000 outside.
    if (uid != 0 && (!writeProcFile("/proc/self/setgroups", "deny") ||
                     !writeProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
                     !writeProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1")))
        return lastError("mapping the user into its namespace");
    // Shared mounts would pass the new tmpfs on to other namespaces.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return lastError("making the mounts private");
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0)
        return lastError("mounting a tmpfs");
    return {};
}

void PrivateTmpfs::unmount(const QString& folder)
{
    ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}
