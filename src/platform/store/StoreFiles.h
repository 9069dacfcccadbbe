#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

// File handling that both stores share.
namespace StoreFiles {

// "<name><extension>" in the folder; the name is percent-encoded down to letters, digits,
// "-" and "_", so no store name can reach outside the folder. An empty name is refused.
QString path(const QString& folder, const QString& name, const QString& extension);

// Writes through QSaveFile: the old file stays whole until the new one has been written.
// beforeCommit, when set, runs between the write and the rename.
bool writeAtomically(const QString& path, const QByteArray& data,
                     QFileDevice::Permissions permissions, QString* error = nullptr,
                     const std::function<void()>& beforeCommit = {});

// Renames an unreadable file to "<path>.corrupt" (or ".corrupt-2", ...), so that the next
// write does not destroy what may still be recovered. Gives the new path, or empty.
QString setAside(const QString& path);

// Logs a store's failed writes once per spell of failures (a full disk fails every write
// until space comes back), and the first success after one.
class WriteReport
{
public:
    // Passes written through.
    bool note(bool written, const QString& store, const QString& path, const QString& error);

private:
    bool _failing = false;
};

constexpr QFileDevice::Permissions OWNER_ONLY = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace StoreFiles
