#pragma once

#include <QString>

#include <optional>

// "rtmp://host[:port]/app[/instance]" or "rtmpt://...": where to connect and what to ask for.
struct RtmpUrl
{
    static constexpr quint16 RTMP_PORT = 1935;
    static constexpr quint16 RTMPT_PORT = 80;

    QString scheme; // "rtmp" or "rtmpt"
    QString host;
    quint16 port = RTMP_PORT;
    // The application path as the connect command names it: no leading slash, query kept.
    QString app;

    // None for another scheme, a missing host or application, or a bad port.
    static std::optional<RtmpUrl> parse(const QString& text);
    bool isTunnel() const { return scheme == QLatin1String("rtmpt"); }
    // The address named in the connect command; the port only when it is not the default.
    QString tcUrl() const;
    bool operator==(const RtmpUrl&) const = default;
};
