/*
 * Wraps libsodium's multi-part signing calls for Qt types. verify feeds a device through a signing
 * state in 64 KiB chunks, once per key until one matches, while sign does the same for bytes
 * already in memory. Everything that calls into libsodium first goes through sodiumReady, and a
 * failed start shows up as false or as empty results.
 */
#include "UpdateSignature.h"

#include <QIODevice>

#include <sodium.h>

namespace {

bool sodiumReady()
{
    // sodium_init gives 0 the first time, 1 when already done and -1 on failure, so only a
    // negative value means not ready. The static keeps that first answer for the life of the
    // process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

} // namespace

std::optional<QByteArray> UpdateSignature::parsePublicKey(const QByteArray& text)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != PUBLIC_KEY_BYTES)
        return std::nullopt;
    return decoded.decoded;
}

bool UpdateSignature::verify(QIODevice& data, const QByteArray& signature,
                             const QList<QByteArray>& publicKeys)
{
    if (!sodiumReady() || signature.size() != SIGNATURE_BYTES)
        return false;
    // The final step consumes the signing state, so another key needs a new state and a second
    // pass over the data from this position. The device must therefore be seekable.
    const qint64 start = data.pos();
    for (const QByteArray& key : publicKeys) {
        if (key.size() != PUBLIC_KEY_BYTES || !data.seek(start))
            continue;
        crypto_sign_state state;
        crypto_sign_init(&state);
        QByteArray chunk;
        bool readOk = true;
        while (!data.atEnd()) {
            chunk = data.read(64 * 1024);
            // An empty read before the end is a read error. Without the break the loop would spin
            // forever, and readOk keeps a partial read from being verified.
            if (chunk.isEmpty()) {
                readOk = false;
                break;
            }
            crypto_sign_update(&state, bytes(chunk), static_cast<unsigned long long>(chunk.size()));
        }
        // The signature buffer is not changed; libsodium takes it as non-const.
        QByteArray copy = signature;
        if (readOk && crypto_sign_final_verify(
                          &state, reinterpret_cast<unsigned char*>(copy.data()), bytes(key)) == 0)
            return true;
    }
    return false;
}

UpdateSignature::KeyPair UpdateSignature::generateKeyPair()
{
    KeyPair pair;
    if (!sodiumReady())
        return pair;
    pair.publicKey.resize(PUBLIC_KEY_BYTES);
    pair.secretKey.resize(SECRET_KEY_BYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char*>(pair.secretKey.data()));
    return pair;
}

QByteArray UpdateSignature::sign(const QByteArray& data, const QByteArray& secretKey)
{
    if (!sodiumReady() || secretKey.size() != SECRET_KEY_BYTES)
        return {};
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, bytes(data), static_cast<unsigned long long>(data.size()));
    QByteArray signature(SIGNATURE_BYTES, Qt::Uninitialized);
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             bytes(secretKey));
    return signature;
}
