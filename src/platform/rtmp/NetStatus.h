/*
 * Names the connection and stream status codes and builds the maps that travel with them. info()
 * makes a map for a status raised locally, and normalized() brings a received code to the spelling
 * used here, so later comparisons can be exact.
 */
#pragma once

#include <QString>
#include <QVariantMap>

// Status codes and their information objects, as connections and streams report them.
namespace NetStatus {

inline constexpr char CONNECT_SUCCESS[] = "NetConnection.Connect.Success";
inline constexpr char CONNECT_CLOSED[] = "NetConnection.Connect.Closed";
inline constexpr char CONNECT_FAILED[] = "NetConnection.Connect.Failed";
inline constexpr char CONNECT_REJECTED[] = "NetConnection.Connect.Rejected";
inline constexpr char CONNECT_IDLE_TIME_OUT[] = "NetConnection.Connect.IdleTimeOut";
inline constexpr char CONNECT_NETWORK_CHANGE[] = "NetConnection.Connect.NetworkChange";
inline constexpr char CALL_FAILED[] = "NetConnection.Call.Failed";
inline constexpr char STREAM_FAILED[] = "NetStream.Failed";

// An empty description adds no key, so a reader can test for its presence.
inline QVariantMap info(const QString& code, const QString& level, const QString& description = {})
{
    QVariantMap map{{QStringLiteral("code"), code}, {QStringLiteral("level"), level}};
    if (!description.isEmpty())
        map.insert(QStringLiteral("description"), description);
    return map;
}

// Servers spell some codes differently ("IdleTimeout"); give the standard spelling.
inline QString normalized(const QString& code)
{
    // The comparison ignores case only for this one code; any other code comes back exactly as
    // given, whatever its case.
    if (code.compare(QLatin1String(CONNECT_IDLE_TIME_OUT), Qt::CaseInsensitive) == 0)
        return QLatin1String(CONNECT_IDLE_TIME_OUT);
    return code;
}

} // namespace NetStatus
