/*
 * Makes or reuses a small certificate chain by running openssl in one folder. prepare builds the
 * extension text from the address and returns early when the kept files are still good and
 * server.ext holds the same text. Otherwise it writes server.ext and runs up to three commands:
 * the authority, the signing request and the signature, the last of which reads what the earlier
 * steps left in the folder. A step that stops the work puts its reason in error, so error must not
 * be null.
 */
#include "WebApiCertificates.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int OPENSSL_TIMEOUT_MS = 60000;

// Blocks the caller until openssl ends, at most 60 seconds after its start. The callers pass bare
// file names, so they resolve only with folder as the working directory.
bool runOpenssl(const QStringList& arguments, const QString& folder, QString* error)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    // readAll below then also returns what openssl writes to its error output, which is where it
    // explains a failure.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(u"openssl"_s, arguments);
    if (!openssl.waitForStarted()) {
        *error = u"cannot run openssl: "_s + openssl.errorString();
        return false;
    }
    // After a timeout the process still runs; the QProcess destructor kills it on return.
    if (!openssl.waitForFinished(OPENSSL_TIMEOUT_MS) ||
        openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        *error = u"openssl %1 failed: %2"_s.arg(
            arguments.value(0), QString::fromLocal8Bit(openssl.readAll()).trimmed());
        return false;
    }
    return true;
}

// Without "-nodes" openssl would ask for a passphrase to encrypt the new key.
QStringList ecKey()
{
    return {u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s};
}

// A certificate that exists and is good for another day.
bool stillGood(const QString& file)
{
    // A missing or unreadable file gives an empty list, so it counts as not good, as does a file
    // with several certificates.
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(file, QSsl::Pem);
    return certificates.size() == 1 &&
           certificates.first().expiryDate() > QDateTime::currentDateTime().addDays(1);
}

// A failed read gives an empty array, which never equals the extension text, so prepare then makes
// a new server certificate.
QByteArray readAll(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

} // namespace

std::optional<WebApiTlsFiles>
WebApiCertificates::prepare(const QString& folder, const QHostAddress& address, QString* error)
{
    QDir dir(folder);
    if (!dir.mkpath(u"."_s)) {
        *error = u"cannot create the certificate folder "_s + folder;
        return std::nullopt;
    }

    // The order is fixed because the joined text is compared byte for byte with server.ext; the
    // same address must give the same text.
    QStringList names{u"IP:127.0.0.1"_s, u"DNS:localhost"_s};
    if (!address.isNull() && address != QHostAddress(QHostAddress::LocalHost) &&
        address != QHostAddress(QHostAddress::Any) &&
        address != QHostAddress(QHostAddress::AnyIPv4))
        names.prepend(u"IP:"_s + address.toString());
    const QByteArray extensionsText = "basicConstraints=critical,CA:FALSE\n"
                                      "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                      "extendedKeyUsage=serverAuth\n"
                                      "subjectAltName=" +
                                      names.join(u',').toLatin1() + '\n';
    const WebApiTlsFiles files{dir.absoluteFilePath(u"ca.pem"_s),
                               dir.absoluteFilePath(u"server.pem"_s),
                               dir.absoluteFilePath(u"server.key"_s)};

    // A kept authority stays trusted by every receiver that trusts it now; the server
    // certificate is kept too while it names the same addresses.
    const bool keepAuthority =
        stillGood(files.caCertificate) && QFileInfo::exists(dir.filePath(u"ca.key"_s));
    // The authority is part of this test because a server certificate signed by a replaced one
    // would no longer verify.
    if (keepAuthority && stillGood(files.certificate) && QFileInfo::exists(files.privateKey) &&
        readAll(dir.filePath(u"server.ext"_s)) == extensionsText)
        return files;

    QFile extensions(dir.filePath(u"server.ext"_s));
    if (!extensions.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        extensions.write(extensionsText) < 0) {
        *error = u"cannot write "_s + extensions.fileName();
        return std::nullopt;
    }
    extensions.close();

    QStringList ca{u"req"_s, u"-x509"_s};
    ca << ecKey() << QStringList{u"-keyout"_s, u"ca.key"_s,
                                 u"-out"_s,    u"ca.pem"_s,
                                 u"-days"_s,   u"3650"_s,
                                 u"-subj"_s,   u"/CN=Tessavo Sandbox CA"_s,
                                 u"-addext"_s, u"basicConstraints=critical,CA:TRUE"_s,
                                 u"-addext"_s, u"keyUsage=critical,keyCertSign,cRLSign"_s};
    QStringList request{u"req"_s, u"-new"_s};
    request << ecKey()
            << QStringList{u"-keyout"_s,    u"server.key"_s, u"-out"_s,
                           u"server.csr"_s, u"-subj"_s,      u"/CN=Tessavo Sandbox Web API"_s};
    // The names come from "-extfile" here, since the request itself carries none. With 365 days
    // and the one-day margin of stillGood, a certificate is reused for about 364 days, then signed
    // anew by the kept authority.
    const QStringList sign{
        u"x509"_s,       u"-req"_s,   u"-in"_s,    u"server.csr"_s,      u"-CA"_s,
        u"ca.pem"_s,     u"-CAkey"_s, u"ca.key"_s, u"-CAcreateserial"_s, u"-out"_s,
        u"server.pem"_s, u"-days"_s,  u"365"_s,    u"-extfile"_s,        u"server.ext"_s};
    // The order matters: signing needs ca.key and server.csr. A kept authority skips the first
    // command, and the first failure stops the rest.
    if ((!keepAuthority && !runOpenssl(ca, folder, error)) || !runOpenssl(request, folder, error) ||
        !runOpenssl(sign, folder, error))
        return std::nullopt;

    for (const QString& key : {u"ca.key"_s, u"server.key"_s})
        QFile::setPermissions(dir.filePath(key), QFile::ReadOwner | QFile::WriteOwner);
    return files;
}
