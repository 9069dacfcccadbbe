#pragma once

#include "sandbox/webapi/WebApiTlsFiles.h"

#include "platform/app/UpdateSignature.h"

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class WebApiHttpServer;

// The content-delivery host over HTTPS: the users' pictures (made up for every seed user whose
// record names one), the update descriptor and a small signed test package, signed with a key
// made fresh at every start (its public half is written for the receiver's updateKeyFile
// setting). Console commands publish a newer version or a fault.
class SandboxContentHost
{
public:
    static inline const QString DESCRIPTOR_PATH =
        QStringLiteral("/versioning/RODEvazuver/version.xml");

    // The user named by a picture file (the record's "Image"); none: 404.
    using PictureOwner = std::function<std::optional<QString>(const QString& fileName)>;

    SandboxContentHost();
    ~SandboxContentHost();

    // Before start or at any time: who owns which picture.
    void setPictureOwner(PictureOwner owner) { _pictureOwner = std::move(owner); }

    // Listens on the address (port 0: a free one) with the web API's certificate and writes
    // the public key into folder. Publishes version as the current one (no update).
    bool start(const QHostAddress& address, quint16 port, const WebApiTlsFiles& tls,
               const QString& folder, const QString& version, QString* error);
    void stop();

    QUrl baseUrl() const;
    QString publicKeyFile() const { return _keyFile; }

    //   update publish <version>   a newer, correctly signed package
    //   update corrupt             the package's bytes no longer match its SHA-256
    //   update badsig              the package signed with another key
    //   update unreachable         the descriptor answers 503
    //   update status
    QStringList execute(const QStringList& words);
    static QStringList helpText();

    void publish(const QString& version);

private:
    QByteArray descriptorXml() const;
    std::optional<QByteArray> picture(const QString& path) const;

    std::unique_ptr<WebApiHttpServer> _server;
    QHostAddress _address;
    quint16 _port = 0;
    UpdateSignature::KeyPair _keys;
    QString _keyFile;
    QString _version;
    QByteArray _package;
    QByteArray _signature;
    QByteArray _sha256;
    PictureOwner _pictureOwner;
    bool _reachable = true;
    QString _fault; // what the last fault command changed, for status
};
