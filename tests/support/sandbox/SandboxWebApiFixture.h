#pragma once

#include "sandbox/webapi/SandboxWebApi.h"
#include "shared/net/APIClientSettings.h"

#include <QHostAddress>
#include <QString>

// An in-process sandbox web API on a free loopback port, serving the committed seed over
// HTTPS with a certificate authority made for this run.
class SandboxWebApiFixture
{
public:
    // Accounts of the committed seed.
    static inline const QString PRIMARY_USERNAME = QStringLiteral("newsroom");
    static inline const QString PRIMARY_PASSWORD = QStringLiteral("sandbox-newsroom");
    static inline const QString PRIMARY_ID = QStringLiteral("6a1f00000000000000000201");
    static inline const QString SECOND_USERNAME = QStringLiteral("studio2");
    static inline const QString SECOND_PASSWORD = QStringLiteral("sandbox-studio2");
    static inline const QString REPORTER_USERNAME = QStringLiteral("ada");
    static inline const QString REPORTER_PASSWORD = QStringLiteral("sandbox-ada");
    static inline const QString REPORTER_ID = QStringLiteral("6a1f00000000000000000401");
    static inline const QString REPORTER_LEGACY_ID = QStringLiteral("57");
    static inline const QString CLIENT_ID = QStringLiteral("6a1f00000000000000000101");
    static inline const QString REGION_ID = QStringLiteral("6a1f00000000000000000301");

    // The seed file committed with the sandbox.
    static QString seedFile();

    // False with the reason in api().errorString().
    bool start(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));

    SandboxWebApi& api() { return _api; }
    // Settings that make the web API client talk to this sandbox and trust its CA.
    APIClientSettings clientSettings() const;

private:
    SandboxWebApi _api;
};
