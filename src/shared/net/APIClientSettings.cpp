/*
 * Takes the client's settings from the program's and judges the base address.
 */
#include "APIClientSettings.h"

#include "platform/app/AppSettings.h"

#include <QHostAddress>

using namespace Qt::Literals::StringLiterals;

APIClientSettings APIClientSettings::from(const AppSettings& settings)
{
    return {settings.apiBase(), settings.caFile()};
}

bool APIClientSettings::isSafe() const
{
    if (baseUrl.scheme() == u"https"_s)
        return true;
    if (baseUrl.scheme() != u"http"_s)
        return false;
    const QString host = baseUrl.host();
    return host == u"localhost"_s || QHostAddress(host).isLoopback();
}
