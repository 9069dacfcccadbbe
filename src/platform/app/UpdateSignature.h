#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QIODevice;

// Ed25519ph signatures of update packages (libsodium's multi-part crypto_sign), so a package
// is checked as it streams from disk, never held whole in memory.
namespace UpdateSignature {

constexpr int PUBLIC_KEY_BYTES = 32;
constexpr int SECRET_KEY_BYTES = 64;
constexpr int SIGNATURE_BYTES = 64;

// The public key built into the programs (set at build time).
QByteArray builtInPublicKey();
// A public key as base64 text (one line, as the sandbox writes it); none for anything else.
std::optional<QByteArray> parsePublicKey(const QByteArray& text);

// Whether any of the keys signed what the device gives from its current position to its end.
bool verify(QIODevice& data, const QByteArray& signature, const QList<QByteArray>& publicKeys);

// For the sandbox and tests: a fresh key pair and the signature of some bytes.
struct KeyPair
{
    QByteArray publicKey;
    QByteArray secretKey;
};
KeyPair generateKeyPair();
QByteArray sign(const QByteArray& data, const QByteArray& secretKey);

} // namespace UpdateSignature
