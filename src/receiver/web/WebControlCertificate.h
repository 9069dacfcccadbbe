#pragma once

#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

class EncryptedLocalStore;

// The control page's own TLS certificate: a self-signed one that the receiver makes (an EC
// P-256 key, ten years) and keeps, key and all, in the profile's encrypted store, so a browser
// that trusted it once keeps trusting it. Made anew when it does not name an address that the
// page is served on.
class WebControlCertificate
{
public:
    static inline const QString CERTIFICATE_ITEM = QStringLiteral("webControlCertificate");
    static inline const QString KEY_ITEM = QStringLiteral("webControlKey");

    // The kept certificate, or a new one naming the addresses. False, with the reason, when
    // none could be made.
    bool obtain(EncryptedLocalStore& store, const QList<QHostAddress>& addresses, QString* error);

    const QSslCertificate& certificate() const { return _certificate; }
    const QSslKey& key() const { return _key; }
    // SHA-256 of the certificate, as pairs of hex digits joined by colons.
    QString fingerprint() const;

    // A new self-signed certificate and its key, both PEM. False, with the reason, on failure.
    static bool make(const QList<QHostAddress>& addresses, QByteArray* certificatePem,
                     QByteArray* keyPem, QString* error);

private:
    bool names(const QList<QHostAddress>& addresses) const;

    QSslCertificate _certificate;
    QSslKey _key;
};
