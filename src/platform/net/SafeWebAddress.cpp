/*
 * Accepts https whatever the host, and http only for localhost or a literal loopback address such
 * as 127.0.0.1.
 */
#include "SafeWebAddress.h"

#include <QHostAddress>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

bool SafeWebAddress::isSafe(const QUrl& url)
{
    if (url.scheme() == u"https"_s)
        return true;
    if (url.scheme() != u"http"_s)
        return false;
    const QString host = url.host();
    return host == u"localhost"_s || QHostAddress(host).isLoopback();
}
