/*
 * Holds a message between the chunk layer and the code that interprets it, and sorts out the types
 * that concern the session itself.
 */
#pragma once

#include <QByteArray>
#include <QDebug>
#include <QString>

// One RTMP message as the chunk stream carries it.
struct RtmpMessage
{
    // Message type ids (RTMP specification, sections 5.4 and 7.1).
    enum Type : quint8
    {
        SetChunkSize = 1,
        Abort = 2,
        Acknowledgement = 3,
        UserControl = 4,
        WindowAckSize = 5,
        SetPeerBandwidth = 6,
        Audio = 8,
        Video = 9,
        DataAmf3 = 15,
        SharedObjectAmf3 = 16,
        CommandAmf3 = 17,
        DataAmf0 = 18,
        SharedObjectAmf0 = 19,
        CommandAmf0 = 20,
        Aggregate = 22
    };

    // A plain number, not the enum, so a type without a name here, such as 7, can still be held.
    quint8 typeId = 0;
    quint32 streamId = 0;
    quint32 timestamp = 0;
    QByteArray body;

    bool isProtocolControl() const
    {
        // UserControl is left out on purpose: RtmpSession answers pings but still passes those
        // messages on, whereas protocol control stays inside the session.
        return typeId == SetChunkSize || typeId == Abort || typeId == Acknowledgement ||
               typeId == WindowAckSize || typeId == SetPeerBandwidth;
    }

    bool operator==(const RtmpMessage&) const = default;

    QString toString() const
    {
        // Shows at most the first 32 bytes of the body, which keeps log lines short for large
        // messages.
        return QStringLiteral("RtmpMessage(type %1, stream %2, time %3, %4 bytes: %5)")
            .arg(typeId)
            .arg(streamId)
            .arg(timestamp)
            .arg(body.size())
            .arg(QString::fromLatin1(body.left(32).toHex(' ')));
    }
};

inline QDebug operator<<(QDebug debug, const RtmpMessage& message)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << message.toString();
    return debug;
}
