/*
 * Builds and takes apart the texts of the channel protocol: addresses, shared names, property
 * values, commands, stream names and lists. The functions keep no state, and parseCommand and
 * splitList read what command and joinList write.
 */
#include "ChannelProtocol.h"

using namespace Qt::Literals::StringLiterals;

namespace ChannelProtocol {

QString controlConnectionUrl(const QString& regionHost)
{
    return u"rtmp://"_s + regionHost + u'/' + CONTROL_APPLICATION;
}

QString recordingsUrl(const QString& recordingsHost)
{
    return u"rtmp://"_s + recordingsHost + u'/' + RECORDINGS_APPLICATION;
}

QString activeChannelName(const QString& clientId)
{
    return ACTIVE_CHANNEL_PREFIX + clientId;
}

QString channelControlName(const QString& clientId)
{
    return CHANNEL_CONTROL_PREFIX + clientId;
}

QString remoteControlName(const QString& clientId)
{
    return REMOTE_CONTROL_PREFIX + clientId;
}

QString keepAlivePropertyName(const QString& userId)
{
    return PROPERTY_KEEP_ALIVE_PREFIX + userId;
}

QString receiverKeepAliveValue(qint64 unixMs, int frequencySeconds, int timeoutSeconds)
{
    return u"%1 %2 %3"_s.arg(unixMs).arg(frequencySeconds).arg(timeoutSeconds);
}

QString command(const QString& keyword, const QString& userId)
{
    return userId.isEmpty() ? keyword : keyword + u' ' + userId;
}

// A missing field gives an empty text, so a bare keyword has an empty second part; fields after
// the second are dropped.
Command parseCommand(const QString& value)
{
    const QStringList fields = value.split(u' ');
    return Command{fields.value(0), fields.value(1)};
}

QString streamSuffix(const QString& clientId, const QString& userId)
{
    return u'-' + clientId + u'-' + userId;
}

QString liveStreamName(const QString& clientId, const QString& userId)
{
    return LIVE_STREAM_PREFIX + clientId + u'-' + userId;
}

QString cueStreamName(const QString& clientId, const QString& userId)
{
    return CUE_STREAM_PREFIX + clientId + u'-' + userId;
}

bool isValidCueStreamName(const QString& name, const QString& clientId)
{
    // The hyphens on both sides keep client 12 from matching a name with -123- in it.
    return name.contains(u'-' + clientId + u'-') && !name.contains(u"null"_s);
}

// Keeps the last five fields of five or more, the last of four, the last two of three, and shorter
// names whole: a-b-c-d gives d, a-b-c gives b-c.
QString cueStreamUserPart(const QString& name)
{
    const QStringList fields = name.split(u'-');
    const qsizetype n = fields.size();
    qsizetype kept = n;
    if (n >= 5)
        kept = 5;
    else if (n == 4)
        kept = 1;
    else if (n == 3)
        kept = 2;
    return fields.sliced(n - kept).join(u'-');
}

QStringList splitList(const QString& value)
{
    // Splitting an empty text would give one empty entry, not an empty list.
    return value.isEmpty() ? QStringList() : value.split(LIST_SEPARATOR);
}

QString joinList(const QStringList& entries)
{
    return entries.join(LIST_SEPARATOR);
}

} // namespace ChannelProtocol
