/*
 * Keeps one access key in the store. obtain() returns the stored key while it is well formed, and
 * otherwise falls through to renew(), which makes, stores and returns a new one.
 */
#include "WebControlToken.h"

#include "platform/store/EncryptedLocalStore.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <array>

QString WebControlToken::obtain(EncryptedLocalStore& store)
{
    if (const auto stored = store.getItem(STORE_ITEM)) {
        const QString token = QString::fromLatin1(*stored);
        if (wellFormed(token))
            return token;
    }
    return renew(store);
}

QString WebControlToken::renew(EncryptedLocalStore& store)
{
    // 24 bytes fill six 32-bit words. Base64 turns each 3 bytes into 4 characters, so the key has
    // 32 and needs no padding.
    std::array<quint32, RANDOM_BYTES / 4> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), RANDOM_BYTES);
    const QByteArray token =
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    store.setItem(STORE_ITEM, token);
    return QString::fromLatin1(token);
}

bool WebControlToken::wellFormed(const QString& token)
{
    if (token.size() < RANDOM_BYTES)
        return false;
    for (const QChar c : token) {
        // isLetterOrNumber() also accepts letters beyond ASCII, which the Base64 URL alphabet
        // lacks; the bound of 128 rejects them.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_')
            return false;
    }
    return true;
}
