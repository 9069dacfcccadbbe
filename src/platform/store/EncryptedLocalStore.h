#pragma once

#include "StoreFiles.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct EncryptedLocalStoreOptions
{
    // Whether the key may live in the OS secret store (through QtKeychain). Without it, or
    // when no secret service answers in time, the key goes to a 0600 file in the profile.
    bool useSecretService = true;
    // How long to wait for the secret service; none answering must not hold up the start.
    int secretServiceWaitMs = 1500;
    QString secretServiceName = QStringLiteral("Tessavo");
};

// Items of bytes named by text, kept in one file per store in the profile folder,
// encrypted and authenticated with libsodium (XChaCha20-Poly1305). Nothing of an item
// reaches the disk in the clear.
//
// A file that cannot be decrypted (tampered, truncated, or made with another key) opens as
// an empty store with a logged error and is renamed aside, never overwritten. A data or key
// file that cannot be opened at all (permissions) is an error, not damage: it is left in
// place, the reason is logged, and items last for this run only.
class EncryptedLocalStore
{
public:
    EncryptedLocalStore(const QString& folder, const QString& name,
                        const EncryptedLocalStoreOptions& options = {});
    ~EncryptedLocalStore();
    EncryptedLocalStore(const EncryptedLocalStore&) = delete;
    EncryptedLocalStore& operator=(const EncryptedLocalStore&) = delete;

    static QString filePath(const QString& folder, const QString& name);
    static QString keyFilePath(const QString& folder, const QString& name);

    bool contains(const QString& name) const { return _items.contains(name); }
    std::optional<QByteArray> getItem(const QString& name) const;
    QStringList itemNames() const { return _items.keys(); }

    // Each change writes the whole file at once; false when it could not be written (the
    // change stays for this run).
    bool setItem(const QString& name, const QByteArray& data);
    bool removeItem(const QString& name);
    // Removes every item.
    bool clear();

    // Whether the key came from the OS secret store rather than the key file.
    bool keyInSecretService() const { return _keyInSecretService; }

private:
    bool obtainKey(const QString& folder, const EncryptedLocalStoreOptions& options);
    bool makeKeyFile();
    void load();
    bool save();

    QString _name;
    QString _path;
    QString _keyPath;
    QByteArray _key;
    bool _keyInSecretService = false;
    bool _fileUnreadable = false;
    StoreFiles::WriteReport _writeReport;
    QMap<QString, QByteArray> _items;
};
