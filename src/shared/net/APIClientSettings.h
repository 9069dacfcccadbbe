#pragma once

#include <QString>
#include <QUrl>

// Where the web API client sends its requests and whom it trusts besides the system's
// certificate authorities.
struct APIClientSettings
{
    // The web API's HTTPS origin, optionally with a path prefix.
    QUrl baseUrl;
    // A PEM file of certificate authorities trusted by this client only (a private one, as
    // the sandbox uses); empty for the system's alone.
    QString caCertificateFile;
    // A request not wholly answered this long after it was sent ends as "failed", however
    // its bytes come (none, or a trickle), measured on the client's clock.
    int requestTimeoutMs = 30000;

    // Plain http is only for a web API on this machine: elsewhere the sign-in's password and
    // the token would cross the network in the clear.
    bool isSafe() const;
};
