/*
 * Keeps named items in memory and writes the whole map, encrypted, to one file after each change.
 * The constructor first obtains a key, then loads the file; without a key it skips loading, and
 * save() refuses to write, so the store works in memory alone. Loading decrypts and then decodes,
 * and a file that fails either step is set aside while the store starts empty. Changes reach
 * memory before save() runs, so an item set is readable even when its write fails.
 */
#include "EncryptedLocalStore.h"

#include "SecretService.h"
#include "StoreFiles.h"
#include "StoreLog.h"

#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

// File layout: "TSVE", a version byte, a 24-byte nonce, then the XChaCha20-Poly1305
// encryption of a CBOR map of item names to bytes; the first five bytes are authenticated
// with it. A fresh nonce is drawn at every write.
namespace {

const QByteArray MAGIC = QByteArrayLiteral("TSVE");
constexpr char FORMAT_VERSION = 1;
// Four bytes of MAGIC and the version byte. This is also the length of the authenticated data, so
// it must match what header() returns.
constexpr qsizetype HEADER_SIZE = 5;
constexpr qsizetype KEY_SIZE = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr qsizetype NONCE_SIZE = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype TAG_SIZE = crypto_aead_xchacha20poly1305_ietf_ABYTES;

QByteArray header()
{
    return MAGIC + QByteArray(1, FORMAT_VERSION);
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytes(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

void wipe(QByteArray& data)
{
    // sodium_memzero is not optimised away, as a memset just before the clear could be.
    if (!data.isEmpty())
        sodium_memzero(data.data(), size_t(data.size()));
    data.clear();
}

// The CBOR map inside a store file, decrypted; nothing when the file is not one of ours or
// was not written with this key.
std::optional<QByteArray> decrypt(const QByteArray& content, const QByteArray& key,
                                  QString* problem)
{
    // Signed on purpose of the check below: a 10-byte file gives -19 and is refused before
    // anything is read past its end.
    const qsizetype cipherSize = content.size() - HEADER_SIZE - NONCE_SIZE;
    if (!content.startsWith(MAGIC) || cipherSize < TAG_SIZE) {
        *problem = u"not an encrypted store file"_s;
        return std::nullopt;
    }
    // Tested before decryption, so that another version is reported as such and not as a failed
    // authentication.
    if (content.at(MAGIC.size()) != FORMAT_VERSION) {
        *problem = u"an unknown version of the file"_s;
        return std::nullopt;
    }
    QByteArray plain(cipherSize - TAG_SIZE, Qt::Uninitialized);
    unsigned long long plainSize = 0;
    const auto* nonce = bytes(content) + HEADER_SIZE;
    const auto* cipher = nonce + NONCE_SIZE;
    // The first five bytes go in as additional data, so a change to them fails here just like a
    // change to the ciphertext.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(bytes(plain), &plainSize, nullptr, cipher,
                                                   static_cast<size_t>(cipherSize), bytes(content),
                                                   HEADER_SIZE, nonce, bytes(key)) != 0) {
        wipe(plain);
        *problem = u"it fails authentication (altered, or made with another key)"_s;
        return std::nullopt;
    }
    return plain;
}

// Item names to bytes; nothing when anything else is in the map.
std::optional<QMap<QString, QByteArray>> itemsOf(const QByteArray& cbor, QString* problem)
{
    QCborParserError parseError;
    const QCborValue root = QCborValue::fromCbor(cbor, &parseError);
    if (parseError.error != QCborError::NoError || !root.isMap()) {
        *problem = u"its content cannot be decoded"_s;
        return std::nullopt;
    }
    QMap<QString, QByteArray> items;
    const QCborMap map = root.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // One entry of another type rejects the whole file, so a partly understood map is never
        // loaded and later saved over the rest.
        if (!it.key().isString() || !it.value().isByteArray()) {
            *problem = u"its content cannot be decoded"_s;
            return std::nullopt;
        }
        items.insert(it.key().toString(), it.value().toByteArray());
    }
    return items;
}

std::optional<QMap<QString, QByteArray>> decode(const QByteArray& content, const QByteArray& key,
                                                QString* problem)
{
    // problem is filled by whichever of the two steps fails.
    std::optional<QByteArray> plain = decrypt(content, key, problem);
    if (!plain)
        return std::nullopt;
    auto items = itemsOf(*plain, problem);
    wipe(*plain);
    return items;
}

} // namespace

EncryptedLocalStore::EncryptedLocalStore(const QString& folder, const QString& name,
                                         const EncryptedLocalStoreOptions& options)
    : _name(name), _path(filePath(folder, name)), _keyPath(keyFilePath(folder, name))
{
    // sodium_init() returns 1 when the library is already set up, so creating several stores is
    // fine; a negative result alone is failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
    if (obtainKey(folder, options))
        load();
}

// Nothing is saved here: a change whose write failed is not tried again.
EncryptedLocalStore::~EncryptedLocalStore()
{
    wipe(_key);
    for (auto& value : _items)
        wipe(value);
}

QString EncryptedLocalStore::filePath(const QString& folder, const QString& name)
{
    return StoreFiles::path(folder, name, u".secure"_s);
}

QString EncryptedLocalStore::keyFilePath(const QString& folder, const QString& name)
{
    return StoreFiles::path(folder, name, u".key"_s);
}

// An absent item gives nullopt, an item stored empty gives an empty array.
std::optional<QByteArray> EncryptedLocalStore::getItem(const QString& name) const
{
    auto it = _items.constFind(name);
    if (it == _items.constEnd())
        return std::nullopt;
    return *it;
}

bool EncryptedLocalStore::setItem(const QString& name, const QByteArray& data)
{
    _items.insert(name, data);
    return save();
}

bool EncryptedLocalStore::removeItem(const QString& name)
{
    auto it = _items.find(name);
    // Removing an absent item counts as success and writes nothing.
    if (it == _items.end())
        return true;
    wipe(*it);
    _items.erase(it);
    return save();
}

bool EncryptedLocalStore::clear()
{
    for (auto& value : _items)
        wipe(value);
    _items.clear();
    // The file is not deleted but replaced by one that holds an empty map.
    return save();
}

// A key file already in the profile wins: the data next to it was written with it. Else
// the secret service, when one answers; else a new key file.
bool EncryptedLocalStore::obtainKey(const QString& folder,
                                    const EncryptedLocalStoreOptions& options)
{
    QFile keyFile(_keyPath);
    if (keyFile.exists()) {
        // A key that cannot be read now may be readable later: it is not replaced, or the
        // data it locks would be lost.
        if (!keyFile.open(QIODevice::ReadOnly)) {
            qCCritical(lcStore).noquote()
                << "store" << _name << "has no key: the key file" << _keyPath
                << u"cannot be read (%1);"_s.arg(keyFile.errorString())
                << "items last for this run only";
            return false;
        }
        _key = keyFile.readAll();
        keyFile.close();
        // The file holds the raw key bytes and nothing else; even one trailing newline makes it
        // unusable.
        if (_key.size() == KEY_SIZE)
            return true;
        // Control goes on below to find or make another key. If the data file was written with a
        // different one, load() then fails to authenticate it and sets it aside too.
        wipe(_key);
        qCCritical(lcStore) << "the key file of store" << _name << "is unreadable; kept as"
                            << StoreFiles::setAside(_keyPath);
    }

    if (options.useSecretService) {
        // The absolute folder is part of the account, so stores of the same name in different
        // folders have separate keys. A moved folder therefore looks up another account.
        const QString account = u"%1 store key (%2)"_s.arg(_name, QDir(folder).absolutePath());
        QByteArray stored;
        const SecretService::Result found = SecretService::read(
            options.secretServiceName, account, options.secretServiceWaitMs, &stored);
        if (found == SecretService::Result::Ok && stored.size() == KEY_SIZE) {
            _key = stored;
            wipe(stored);
            _keyInSecretService = true;
            return true;
        }
        wipe(stored);
        // When the service is unavailable, no write is tried and a key file is made. That file
        // then wins on later runs, even if the service answers again.
        if (found != SecretService::Result::Unavailable) {
            if (found == SecretService::Result::Ok)
                qCCritical(lcStore) << "the secret service holds no usable key for store" << _name;
            QByteArray fresh(KEY_SIZE, Qt::Uninitialized);
            crypto_aead_xchacha20poly1305_ietf_keygen(bytes(fresh));
            // The new key is adopted only once the service has stored it; otherwise the next run
            // could not decrypt what this one wrote. If the write fails, the key file is the
            // fallback.
            if (SecretService::write(options.secretServiceName, account, fresh,
                                     options.secretServiceWaitMs) == SecretService::Result::Ok) {
                _key = fresh;
                wipe(fresh);
                _keyInSecretService = true;
                return true;
            }
            wipe(fresh);
        }
    }
    return makeKeyFile();
}

bool EncryptedLocalStore::makeKeyFile()
{
    QByteArray fresh(KEY_SIZE, Qt::Uninitialized);
    crypto_aead_xchacha20poly1305_ietf_keygen(bytes(fresh));
    QString error;
    // Written before _key is set, for the same reason. On failure _key stays empty, which is what
    // makes save() refuse.
    if (!StoreFiles::writeAtomically(_keyPath, fresh, StoreFiles::OWNER_ONLY, &error)) {
        wipe(fresh);
        qCCritical(lcStore) << "no key for store" << _name << ": the key file" << _keyPath
                            << "cannot be written:" << error << "- items last for this run only";
        return false;
    }
    _key = fresh;
    wipe(fresh);
    return true;
}

void EncryptedLocalStore::load()
{
    QFile file(_path);
    // A missing file is the normal first run: no items and no message.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Not damage: the file stays as it is and is never written over.
        _fileUnreadable = true;
        qCCritical(lcStore).noquote() << "store" << _name << "opened with no items:" << _path
                                      << u"cannot be read (%1);"_s.arg(file.errorString())
                                      << "it is left as it is and items last for this run only";
        return;
    }
    QString problem;
    if (auto items = decode(file.readAll(), _key, &problem)) {
        _items = std::move(*items);
        return;
    }
    // Unlike the case above, _fileUnreadable stays false, so the next save() writes a new file at
    // _path.
    qCCritical(lcStore).noquote() << "store" << _name << "opened with no items:" << _path
                                  << u"is unreadable (%1), kept as"_s.arg(problem)
                                  << StoreFiles::setAside(_path);
}

bool EncryptedLocalStore::save()
{
    // The size test stands for having no key. The flag protects a file that could not be opened
    // and may still hold good items.
    if (_key.size() != KEY_SIZE || _fileUnreadable)
        return false;
    QCborMap map;
    for (auto it = _items.cbegin(); it != _items.cend(); ++it)
        map.insert(it.key(), it.value());
    QByteArray plain = map.toCborValue().toCbor();

    QByteArray content = header();
    // Growing keeps the header in front. An empty map is one byte of CBOR, so its file has 5 + 24
    // + 1 + 16 = 46 bytes.
    content.resize(HEADER_SIZE + NONCE_SIZE + plain.size() + TAG_SIZE);
    // Taken after the resize, which may move the buffer.
    auto* nonce = bytes(content) + HEADER_SIZE;
    // Repeating a nonce under one key would break the encryption; 24 random bytes make that
    // negligible without keeping a counter.
    randombytes_buf(nonce, NONCE_SIZE);
    unsigned long long cipherSize = 0;
    // Ciphertext and tag land right behind the nonce and fill the rest of content exactly.
    // decrypt() relies on this order and on the same additional data.
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + NONCE_SIZE, &cipherSize, bytes(plain),
                                               static_cast<size_t>(plain.size()), bytes(content),
                                               HEADER_SIZE, nullptr, nonce, bytes(_key));
    wipe(plain);

    QString error;
    const bool written =
        StoreFiles::writeAtomically(_path, content, StoreFiles::OWNER_ONLY, &error);
    return _writeReport.note(written, _name, _path, error);
}
