#pragma once

#include "WebApiTlsFiles.h"

#include <QHostAddress>
#include <QString>

#include <optional>

// A private certificate authority and a server certificate signed by it, made with the
// openssl command line, kept in a folder of the profile so that a receiver that trusts the
// authority still does after a restart. Made on the machine, so no key is ever committed.
namespace WebApiCertificates {

// Uses ca.pem, server.pem and server.key (and the CA's key) in folder, or makes those that
// are missing, expired or name other addresses. The server certificate names the address,
// 127.0.0.1 and localhost. The paths given back are absolute.
std::optional<WebApiTlsFiles> prepare(const QString& folder, const QHostAddress& address,
                                      QString* error);

} // namespace WebApiCertificates
