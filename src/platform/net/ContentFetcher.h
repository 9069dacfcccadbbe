#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

// Fetches small files (the users' pictures) from the content-delivery host. Only https, or
// plain http to this machine, is fetched; a body larger than the cap is cut off and fails, so
// a hostile or broken host cannot make us read without end.
class ContentFetcher : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 DEFAULT_MAX_BYTES = 2 * 1024 * 1024;
    static constexpr int TIMEOUT_MS = 15000;

    // The bytes, or the reason they could not be had; called once, later, on this thread.
    using Completion = std::function<void(const QByteArray& body, const QString& error)>;

    // caFile: a PEM file of authorities trusted besides the system's; empty for none.
    explicit ContentFetcher(const QString& caFile = {}, qint64 maxBytes = DEFAULT_MAX_BYTES,
                            QObject* parent = nullptr);
    ~ContentFetcher() override;

    // Whether a URL may be fetched: https anywhere, http only on loopback.
    static bool isSafe(const QUrl& url);

    void get(const QUrl& url, Completion done);
    qint64 maxBytes() const { return _maxBytes; }

private:
    // The configuration of the requests; the system's authorities join at the first.
    const QSslConfiguration& ssl();

    std::unique_ptr<QNetworkAccessManager> _network;
    QSslConfiguration _ssl;
    // The CA file's, until they join the system's.
    QList<QSslCertificate> _authorities;
    const qint64 _maxBytes;
};
