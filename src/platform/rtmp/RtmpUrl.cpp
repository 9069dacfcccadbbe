/*
 * Splits an rtmp or rtmpt address into scheme, host, port and application path, and joins those
 * parts again into the address for the connect command. Both ways take the default port from
 * isTunnel().
 */
#include "RtmpUrl.h"

#include <QUrl>

std::optional<RtmpUrl> RtmpUrl::parse(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    RtmpUrl result;
    result.scheme = url.scheme().toLower();
    if (result.scheme != QLatin1String("rtmp") && result.scheme != QLatin1String("rtmpt"))
        return std::nullopt;
    result.host = url.host();
    if (result.host.isEmpty())
        return std::nullopt;
    const quint16 defaultPort = result.isTunnel() ? RTMPT_PORT : RTMP_PORT;
    const int port = url.port(defaultPort);
    if (port <= 0 || port > 65535)
        return std::nullopt;
    result.port = quint16(port);
    // The outer slashes come off before the query goes on, so /live/one/?k=1 gives live/one?k=1.
    QString path = url.path(QUrl::FullyEncoded);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty())
        return std::nullopt;
    if (url.hasQuery())
        path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    result.app = path;
    return result;
}

QString RtmpUrl::tcUrl() const
{
    const quint16 defaultPort = isTunnel() ? RTMPT_PORT : RTMP_PORT;
    // QUrl::host() gives an IPv6 address without its brackets. They go back on here, or its colons
    // would run into the port: ::1 becomes [::1].
    QString hostPart =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    if (port != defaultPort)
        hostPart += QLatin1Char(':') + QString::number(port);
    return scheme + QStringLiteral("://") + hostPart + QLatin1Char('/') + app;
}
