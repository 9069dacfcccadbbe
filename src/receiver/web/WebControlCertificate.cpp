/*
 * Supplies the control page's key and self-signed certificate, made with OpenSSL and handed on as
 * Qt objects. obtain first tries the PEM texts in the store and turns to make when they are
 * missing, unreadable, near their end or lack an address that is asked for. make works on
 * OpenSSL's types, held by the owning pointers below, and gives back PEM, which obtain parses into
 * the members. The fingerprint is read from those members, so obtain has to come first.
 */
#include "WebControlCertificate.h"

#include "platform/store/EncryptedLocalStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMultiMap>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The free function is part of the deleter's type, so every early return releases its handles and
// the pointers carry no extra state.
template <typename T, void (*Free)(T*)> struct Deleter
{
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;
using Number = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
// BIO_free returns an int and so does not fit Deleter's void function parameter; this wrapper
// drops the result.
void freeBio(BIO* bio)
{
    BIO_free(bio);
}
using Bio = std::unique_ptr<BIO, Deleter<BIO, freeBio>>;

// ERR_get_error takes the oldest entry off the thread's error queue, so calling this twice for one
// failure does not give the same text twice.
QString lastError(const QString& step)
{
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return u"%1: %2"_s.arg(step, QString::fromLatin1(text));
}

// Lets write fill a memory BIO, then copies the bytes out before the BIO is freed, since
// BIO_get_mem_data only points into it. An empty result means failure.
QByteArray pem(const std::function<int(BIO*)>& write)
{
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, qsizetype(size));
}

// The certificate stands as both issuer and subject because it signs itself. X509_add_ext stores a
// copy, so the Extension here still frees its own.
bool addExtension(X509* certificate, int nid, const QByteArray& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.constData()));
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

} // namespace

bool WebControlCertificate::obtain(EncryptedLocalStore& store, const QList<QHostAddress>& addresses,
                                   QString* error)
{
    const auto certificatePem = store.getItem(CERTIFICATE_ITEM);
    const auto keyPem = store.getItem(KEY_ITEM);
    if (certificatePem && keyPem) {
        _certificate = QSslCertificate(*certificatePem, QSsl::Pem);
        _key = QSslKey(*keyPem, QSsl::Ec, QSsl::Pem);
        // The margin replaces a certificate before it can run out in use: with 29 days left it is
        // made anew. One that names more addresses than are asked for is kept.
        if (!_certificate.isNull() && !_key.isNull() &&
            _certificate.expiryDate() > QDateTime::currentDateTimeUtc().addDays(30) &&
            names(addresses))
            return true;
    }
    QByteArray newCertificate;
    QByteArray newKey;
    if (!make(addresses, &newCertificate, &newKey, error))
        return false;
    // Parsed from the same PEM that goes to the store, so a text that Qt cannot read is found here
    // and is not stored.
    _certificate = QSslCertificate(newCertificate, QSsl::Pem);
    _key = QSslKey(newKey, QSsl::Ec, QSsl::Pem);
    if (_certificate.isNull() || _key.isNull()) {
        *error = u"the new certificate cannot be read back"_s;
        return false;
    }
    // Kept for the next start; without the store this run's certificate still serves.
    store.setItem(CERTIFICATE_ITEM, newCertificate);
    store.setItem(KEY_ITEM, newKey);
    return true;
}

QString WebControlCertificate::fingerprint() const
{
    if (_certificate.isNull())
        return {};
    // The 32 bytes of the digest become 64 digits and 31 colons, 95 characters.
    return QString::fromLatin1(_certificate.digest(QCryptographicHash::Sha256).toHex(':'))
        .toUpper();
}

bool WebControlCertificate::make(const QList<QHostAddress>& addresses, QByteArray* certificatePem,
                                 QByteArray* keyPem, QString* error)
{
    Key key(EVP_EC_gen("P-256"));
    if (!key) {
        *error = lastError(u"key"_s);
        return false;
    }
    Certificate certificate(X509_new());
    Number serial(BN_new());
    // X.509 counts versions from zero, so 2 means version 3, which extensions need. The serial's
    // 120 random bits take 15 bytes, within the 20 that the standard allows, and make a repeated
    // serial unlikely.
    if (!certificate || !serial || X509_set_version(certificate.get(), 2) != 1 ||
        BN_rand(serial.get(), 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get()))) {
        *error = lastError(u"certificate"_s);
        return false;
    }
    // An hour back, for clocks a little behind.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    // The product is 315,360,000 seconds, ten years of 365 days, and fits even a 32-bit long.
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Tessavo Receiver"), -1, -1,
                               0);
    // The name is copied, so this must come after its entry is added. An issuer equal to the
    // subject is what a self-signed certificate needs.
    X509_set_issuer_name(certificate.get(), name);

    QByteArray alternatives = "DNS:localhost";
    for (const QHostAddress& address : addresses) {
        // The scope of a link-local address names an interface of this machine only and cannot be
        // part of an IP entry, so it is taken off a copy.
        QHostAddress plain = address;
        plain.setScopeId({});
        alternatives += ",IP:" + plain.toString().toLatin1();
    }
    if (!addExtension(certificate.get(), NID_subject_alt_name, alternatives) ||
        !addExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(certificate.get(), NID_ext_key_usage, "serverAuth")) {
        *error = lastError(u"certificate extensions"_s);
        return false;
    }
    // Signing comes last, because the signature covers the fields and extensions set above.
    // X509_sign returns the signature's size, and 0 on failure.
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) {
        *error = lastError(u"signature"_s);
        return false;
    }
    *certificatePem = pem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); });
    *keyPem = pem([&](BIO* bio) {
        // With no cipher and no passphrase the key's PEM is plain text, so its secrecy rests on
        // where the caller keeps it.
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    if (certificatePem->isEmpty() || keyPem->isEmpty()) {
        *error = lastError(u"PEM"_s);
        return false;
    }
    return true;
}

// Takes the scope off as make does, or a link-local address would not match its own entry. An
// empty list is satisfied by any certificate.
bool WebControlCertificate::names(const QList<QHostAddress>& addresses) const
{
    const QList<QString> named =
        _certificate.subjectAlternativeNames().values(QSsl::IpAddressEntry);
    for (const QHostAddress& address : addresses) {
        QHostAddress plain = address;
        plain.setScopeId({});
        bool found = false;
        // Addresses are compared parsed, not as texts, so two spellings of one v6 address match.
        for (const QString& entry : named)
            found = found || QHostAddress(entry) == plain;
        if (!found)
            return false;
    }
    return true;
}
