#pragma once

#include "WebApiTlsFiles.h"

#include <QHostAddress>
#include <QString>

#include <optional>

// A private certificate authority and a server certificate signed by it, made with the
// openssl command line. Made fresh at every start, so no key is ever committed.
namespace WebApiCertificates {

// Writes ca.pem, server.pem and server.key (and the CA's key) into folder. The server
// certificate names the address, 127.0.0.1 and localhost.
std::optional<WebApiTlsFiles> generate(const QString& folder, const QHostAddress& address,
                                       QString* error);

} // namespace WebApiCertificates
