#pragma once

#include <QString>
#include <QStringList>

// Names and values that receivers, remotes and field clients share on the media server:
// applications, shared objects and their properties, commands, stream names, status texts.
// <clientId> is the Id of the logged-in account's client, <userId> the Id of a field user.
namespace ChannelProtocol {

// Applications on the media server.
inline const QString CONTROL_APPLICATION = QStringLiteral("Pendrake");
inline const QString RECORDINGS_APPLICATION = QStringLiteral("cfx/st");

// Shared objects, named by prefix and <clientId>.
inline const QString ACTIVE_CHANNEL_PREFIX = QStringLiteral("Tessavo-activeChannel-");
inline const QString CHANNEL_CONTROL_PREFIX = QStringLiteral("Tessavo-channelControl-");
inline const QString REMOTE_CONTROL_PREFIX = QStringLiteral("Tessavo-remoteControl-");

// Properties of the active-channel object.
inline const QString PROPERTY_ACTIVE_INCOMING = QStringLiteral("strActiveIncoming");
inline const QString PROPERTY_ACTIVE_OUTGOING = QStringLiteral("colActiveOutgoing");
inline const QString PROPERTY_ACTIVITY_LEVEL = QStringLiteral("orvActivityLevel");
inline const QString PROPERTY_LATENCY = QStringLiteral("latency");

// Properties of the channel-control object.
inline const QString PROPERTY_CHANNEL_CONTROL = QStringLiteral("strChannelControl");
inline const QString PROPERTY_CONNECTED_USERS = QStringLiteral("colConnectedUsers");
inline const QString PROPERTY_KEEP_ALIVE_RECEIVER = QStringLiteral("keepalive-rcvr");
// Followed by <userId>: the field client's own keep-alive.
inline const QString PROPERTY_KEEP_ALIVE_PREFIX = QStringLiteral("keepalive ");
inline const QString PROPERTY_MESSAGE_FROM_RECEIVER = QStringLiteral("message-from-receiver");
inline const QString PROPERTY_RECEIVER_ACTIVITY_LEVEL = QStringLiteral("receiverActivityLevel");

// Properties and values of the remote-control object.
inline const QString PROPERTY_PLAYBACK_CONTROL = QStringLiteral("strPlaybackControl");
inline const QString PROPERTY_STATUS = QStringLiteral("strStatus");
inline const QString PLAYBACK_PLAY = QStringLiteral("PLAY");
inline const QString PLAYBACK_STOP = QStringLiteral("STOP");
inline const QString PLAYBACK_COMPLETE = QStringLiteral("COMPLETE");
// Between the keyword and the file name: "PLAY: interview.mp4".
inline const QString PLAYBACK_SEPARATOR = QStringLiteral(": ");
inline const QString STATUS_RECEIVER_IDLE = QStringLiteral("RECEIVER_IDLE");

// Commands in "strChannelControl": the keyword, then for all but OPEN a space and <userId>.
inline const QString COMMAND_AUTH = QStringLiteral("AUTH");
inline const QString COMMAND_ALLOWED = QStringLiteral("ALLOWED");
inline const QString COMMAND_ACK = QStringLiteral("ACK");
inline const QString COMMAND_REMOVE = QStringLiteral("REMOVE");
inline const QString COMMAND_OPEN = QStringLiteral("OPEN");

// Streams on the control connection, followed by "<clientId>-<userId>".
inline const QString LIVE_STREAM_PREFIX = QStringLiteral("Tessavo-Live-");
inline const QString CUE_STREAM_PREFIX = QStringLiteral("Tessavo-NewsroomCue-");

// Joins the ids of "colConnectedUsers" and the names of "colActiveOutgoing".
inline const QString LIST_SEPARATOR = QStringLiteral(",");

// Status texts of a connection.
inline const QString STATUS_WAITING = QStringLiteral("Waiting for incoming connection...");
inline const QString STATUS_RECONNECTING =
    QStringLiteral("Disconnected! Attempting automatic reconnect...");
inline const QString STATUS_ACCEPTING = QStringLiteral("Accepting incoming connection...");
inline const QString STATUS_ALLOWING = QStringLiteral("Allowing client connection...");
inline const QString STATUS_STREAMING = QStringLiteral("Connected & Streaming!");

// "rtmp://<region host>/Pendrake"
QString controlConnectionUrl(const QString& regionHost);
// "rtmp://<recordings host>/cfx/st"
QString recordingsUrl(const QString& recordingsHost);

QString activeChannelName(const QString& clientId);
QString channelControlName(const QString& clientId);
QString remoteControlName(const QString& clientId);

// "keepalive <userId>"
QString keepAlivePropertyName(const QString& userId);
// "<time> <frequency> <timeout>": Unix milliseconds, then whole seconds.
QString receiverKeepAliveValue(qint64 unixMs, int frequencySeconds, int timeoutSeconds);

// "AUTH 57"; OPEN alone when the id is empty.
QString command(const QString& keyword, const QString& userId = {});

struct Command
{
    QString keyword;
    QString userId; // empty when the command names nobody
    bool operator==(const Command&) const = default;
};
// Splits at single spaces: the first field is the keyword, the second the id.
Command parseCommand(const QString& value);

// "-<clientId>-<userId>": how the names of one user's streams end.
QString streamSuffix(const QString& clientId, const QString& userId);
// "Tessavo-Live-<clientId>-<userId>"
QString liveStreamName(const QString& clientId, const QString& userId);
// "Tessavo-NewsroomCue-<clientId>-<userId>"
QString cueStreamName(const QString& clientId, const QString& userId);
// A cue stream name is published only when it holds "-<clientId>-" and no "null".
bool isValidCueStreamName(const QString& name, const QString& clientId);
// The user part of a cue stream name: of n dash-separated fields, the last five when n >= 5,
// the last one when n is 4, the last two when n is 3, all when n is 1 or 2.
QString cueStreamUserPart(const QString& name);

// A list property's entries; the empty text is the empty list.
QStringList splitList(const QString& value);
QString joinList(const QStringList& entries);

} // namespace ChannelProtocol
