/*
 * Serves an update descriptor, a generated package and user pictures over HTTPS from memory.
 * start() makes a signing key pair, writes out the public key, publishes a first version and opens
 * the server. publish() replaces package, hash and signature together, and the request handler
 * reads the current members, so a command given to execute() shows in the next answer. The fault
 * commands change one part and leave the others, until publish() makes them agree again.
 */
#include "SandboxContentHost.h"
#include "UserPictureArt.h"

#include "sandbox/webapi/WebApiHttpServer.h"

#include "platform/app/UpdateDescriptor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

using namespace Qt::Literals::StringLiterals;

namespace {

// Used both for the URL in the descriptor and for matching requests, so the two cannot drift
// apart.
const QString PACKAGE_PREFIX = u"/packages/"_s;
const QString OK = u"ok"_s;

QStringList failed(const QString& why)
{
    return {u"error: "_s + why};
}

std::optional<QSslKey> readKey(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray pem = file.readAll();
    // The kind of key is not known beforehand. QSslKey is null when the PEM does not fit the
    // algorithm, so RSA is tried first and then elliptic curve.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
        QSslKey key(pem, algorithm);
        if (!key.isNull())
            return key;
    }
    return std::nullopt;
}

} // namespace

SandboxContentHost::SandboxContentHost() = default;

SandboxContentHost::~SandboxContentHost()
{
    stop();
}

bool SandboxContentHost::start(const QHostAddress& address, quint16 port, const WebApiTlsFiles& tls,
                               const QString& folder, const QString& version, QString* error)
{
    // Every start makes a new pair, so a receiver must use the key file of the current run. The
    // keys must exist before publish(), which signs with the secret one.
    _keys = UpdateSignature::generateKeyPair();
    _keyFile = QDir(folder).filePath(u"update-key.txt"_s);
    QFile key(_keyFile);
    if (!QDir().mkpath(folder) || !key.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        key.write(_keys.publicKey.toBase64() + '\n') < 0) {
        *error = u"cannot write the update key to %1"_s.arg(_keyFile);
        return false;
    }
    // Closing flushes the key to disk before anything else is started.
    key.close();
    publish(version);

    const auto certificates = QSslCertificate::fromPath(tls.certificate, QSsl::Pem);
    const std::optional<QSslKey> privateKey = readKey(tls.privateKey);
    if (certificates.isEmpty() || !privateKey) {
        *error = u"cannot read the certificate %1"_s.arg(tls.certificate);
        return false;
    }
    _server = std::make_unique<WebApiHttpServer>(
        [this](const QHttpServerRequest& request, QTcpSocket*, QHttpServerResponder&& responder) {
            const QString path = request.url().path();
            if (path == DESCRIPTOR_PATH) {
                if (!_reachable)
                    return responder.write(QHttpServerResponder::StatusCode::ServiceUnavailable);
                return responder.write(descriptorXml(), "application/xml");
            }
            // Only the file name of the current version matches; after a publish() the previous
            // package's URL is no longer served.
            if (path == PACKAGE_PREFIX + u"tessavo_%1_amd64.deb"_s.arg(_version))
                return responder.write(_package, "application/vnd.debian.binary-package");
            // Whatever path is left is tried as a picture name before the answer becomes 404.
            if (const auto png = picture(path))
                return responder.write(*png, "image/png");
            responder.write(QHttpServerResponder::StatusCode::NotFound);
        });
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(certificates);
    configuration.setPrivateKey(*privateKey);
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    _server->sslSetup(configuration);
    // Keeps the port really bound, which baseUrl() needs when 0 was asked for. A result of 0 means
    // that listening failed.
    _port = _server->listen(address, port);
    if (_port == 0) {
        *error = u"cannot listen on %1:%2 (--content-port chooses another; 0 takes a free one)"_s
                     .arg(address.toString())
                     .arg(port);
        _server.reset();
        return false;
    }
    _address = address;
    return true;
}

std::optional<QByteArray> SandboxContentHost::picture(const QString& path) const
{
    // Drops the leading slash, so "/a.png" is looked up as "a.png". The bare "/" leaves nothing
    // and skips the lookup.
    const QString fileName = path.mid(1);
    const auto owner =
        _pictureOwner && !fileName.isEmpty() ? _pictureOwner(fileName) : std::nullopt;
    if (!owner)
        return std::nullopt;
    return UserPictureArt::png(*owner);
}

void SandboxContentHost::stop()
{
    _server.reset();
}

QUrl SandboxContentHost::baseUrl() const
{
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(_address.toString());
    url.setPort(_port);
    return url;
}

void SandboxContentHost::publish(const QString& version)
{
    _version = version;
    // A small stand-in package: the updater checks size, SHA-256 and signature of any bytes.
    _package = "tessavo test package " + version.toUtf8() + "\n" + QByteArray(4096, 'x');
    // Hash and signature are both made from the finished package bytes, so any change to _package
    // after this makes them wrong.
    _sha256 = QCryptographicHash::hash(_package, QCryptographicHash::Sha256);
    _signature = UpdateSignature::sign(_package, _keys.secretKey);
    // Also ends any fault set earlier through execute().
    _reachable = true;
    _fault.clear();
}

QByteArray SandboxContentHost::descriptorXml() const
{
    // Built afresh for each request, with the stored hash and signature. After "corrupt" they
    // therefore still describe the package as it was published.
    UpdateDescriptor descriptor;
    descriptor.version = QVersionNumber::fromString(_version);
    QUrl url = baseUrl();
    url.setPath(PACKAGE_PREFIX + u"tessavo_%1_amd64.deb"_s.arg(_version));
    descriptor.url = url;
    descriptor.size = _package.size();
    descriptor.sha256 = _sha256;
    descriptor.signature = _signature;
    descriptor.notes = u"Test release %1 of the sandbox."_s.arg(_version);
    return descriptor.toXml();
}

QStringList SandboxContentHost::helpText()
{
    return {
        u"update publish <version>             offer a newer, signed package"_s,
        u"update corrupt|badsig|unreachable    a package that does not match, a wrong signature, no descriptor"_s,
        u"update status                        what the content host offers"_s,
    };
}

QStringList SandboxContentHost::execute(const QStringList& words)
{
    // The subcommand is the second word; a missing one reads as empty and ends in the usage error.
    const QString what = words.value(1).toLower();
    if (what == u"publish"_s) {
        if (words.size() != 3 || !UpdateDescriptor::parseVersion(words[2]))
            return failed(u"usage: update publish <version, e.g. 1.2.0>"_s);
        publish(words[2]);
        return {u"publishing version %1"_s.arg(_version), OK};
    }
    if (what == u"corrupt"_s) {
        // Flips the lowest bit of the middle byte. The size stays right while hash and signature,
        // left as they were, no longer fit.
        _package[_package.size() / 2] ^= 0x01;
        _fault = u"corrupt package"_s;
    } else if (what == u"badsig"_s) {
        // Signs with a throwaway key pair, so size and hash can still match while the check
        // against the published key fails.
        _signature = UpdateSignature::sign(_package, UpdateSignature::generateKeyPair().secretKey);
        _fault = u"bad signature"_s;
    } else if (what == u"unreachable"_s) {
        // Only the descriptor answers 503; the package and pictures are still served.
        _reachable = false;
        _fault = u"descriptor unreachable"_s;
    } else if (what != u"status"_s) {
        return failed(u"usage: update publish <version>|corrupt|badsig|unreachable|status"_s);
    }
    // Reached by "status" and by the three faults. _fault names the latest fault only, though
    // earlier ones stay in effect until the next publish().
    return {u"content host %1 offers version %2%3"_s.arg(
                baseUrl().toString(), _version,
                _fault.isEmpty() ? QString() : u" ("_s + _fault + u")"_s),
            OK};
}
