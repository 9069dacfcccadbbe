/*
 * Serves the source tree's seed through the web API; clientSettings() reads the running server's
 * address, so start() comes first.
 */
#include "SandboxWebApiFixture.h"

#ifndef TESSAVO_SOURCE_DIR
#error "TESSAVO_SOURCE_DIR names the source tree"
#endif

QString SandboxWebApiFixture::seedFile()
{
    return QStringLiteral(TESSAVO_SOURCE_DIR "/sandbox/webapi-seed.json");
}

bool SandboxWebApiFixture::start(const QHostAddress& address)
{
    // Port 0 lets the system pick a free port.
    return _api.start(address, 0, seedFile());
}

APIClientSettings SandboxWebApiFixture::clientSettings() const
{
    return {_api.baseUrl(), _api.caCertificateFile()};
}
