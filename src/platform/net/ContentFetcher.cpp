/*
 * An address that passes isSafe() becomes one network request, whose body gathers in a shared
 * buffer until one of three reply signals ends it. All three end it through the same complete
 * closure, which hands over the bytes or an error and lets only its first call through.
 * Authorities from the CA file are joined to the system's by ssl() at the first such request,
 * while the constructor only starts the reading of the system's list.
 */
#include "ContentFetcher.h"

#include "TrustedAuthorities.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

ContentFetcher::ContentFetcher(const QString& caFile, qint64 maxBytes, QObject* parent)
    : QObject(parent), _network(std::make_unique<QNetworkAccessManager>()),
      _ssl(QSslConfiguration::defaultConfiguration()), _maxBytes(maxBytes)
{
    _ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!caFile.isEmpty()) {
        _authorities = QSslCertificate::fromPath(caFile, QSsl::Pem,
                                                 QSslCertificate::PatternSyntax::FixedString);
        if (!_authorities.isEmpty())
            TrustedAuthorities::preload();
    }
}

// The exchange empties _authorities, so the lists are joined once and later calls return the
// stored configuration. That first call may block until the system's list has been read.
const QSslConfiguration& ContentFetcher::ssl()
{
    // The system's authorities stay trusted; setting a list turns off their loading.
    if (!_authorities.isEmpty())
        _ssl.setCaCertificates(TrustedAuthorities::system() + std::exchange(_authorities, {}));
    return _ssl;
}

ContentFetcher::~ContentFetcher() = default;

bool ContentFetcher::isSafe(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https"_s)
        return true;
    if (url.scheme() != u"http"_s)
        return false;
    // Host names are not looked up: one that is no literal address gives a null QHostAddress,
    // which is not loopback.
    return url.host() == u"localhost"_s || QHostAddress(url.host()).isLoopback();
}

void ContentFetcher::get(const QUrl& url, Completion done)
{
    if (!isSafe(url)) {
        // Queued, so that done never runs before get() has returned.
        QMetaObject::invokeMethod(
            this, [done, url] { done({}, u"not fetched over an insecure link: "_s + url.host()); },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setSslConfiguration(ssl());
    request.setTransferTimeout(TIMEOUT_MS);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = _network->get(request);
    auto body = std::make_shared<QByteArray>();
    auto finished = std::make_shared<bool>(false);
    // The flag is set before abort(), which can itself emit finished and would otherwise report a
    // second result.
    auto complete = [this, reply, body, finished, done](const QString& error) {
        if (*finished)
            return;
        *finished = true;
        const QByteArray bytes = error.isEmpty() ? *body : QByteArray();
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        done(bytes, error);
    };
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, body, complete] {
        // Read no more than one byte over the cap: that byte is enough to know it is too big.
        body->append(reply->read(_maxBytes + 1 - body->size()));
        // With a cap of 100 and 90 bytes held, at most 11 more are read, and a size of 101 ends
        // the fetch.
        if (body->size() > _maxBytes)
            complete(u"larger than %1 bytes"_s.arg(_maxBytes));
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, complete] {
        // A missing length header reads as 0 and passes, which leaves the limit to the count of
        // bytes received.
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length > _maxBytes)
            complete(u"announced %1 bytes, more than %2"_s.arg(length).arg(_maxBytes));
    });
    connect(reply, &QNetworkReply::finished, this, [reply, body, complete, this] {
        // Takes what is still unread in the reply before the result is judged.
        body->append(reply->read(_maxBytes + 1 - body->size()));
        if (reply->error() != QNetworkReply::NoError)
            complete(reply->errorString());
        else if (body->size() > _maxBytes)
            complete(u"larger than %1 bytes"_s.arg(_maxBytes));
        else
            complete({});
    });
}
