#pragma once

#include <QString>

// PEM files the sandbox web API serves HTTPS with; the client trusts caCertificate.
struct WebApiTlsFiles
{
    QString caCertificate;
    QString certificate;
    QString privateKey;

    bool isComplete() const
    {
        return !caCertificate.isEmpty() && !certificate.isEmpty() && !privateKey.isEmpty();
    }
};
