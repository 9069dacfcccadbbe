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
};
