#pragma once

#include "RtmpMessage.h"

#include <QString>

#include <optional>

// One User Control event, message type 4 (RTMP specification, section 6.2).
struct UserControl
{
    enum Event : quint16
    {
        StreamBegin = 0,
        StreamEof = 1,
        StreamDry = 2,
        SetBufferLength = 3,
        StreamIsRecorded = 4,
        PingRequest = 6,
        PingResponse = 7,
        BufferEmpty = 31,
        BufferReady = 32
    };

    quint16 event = StreamBegin;
    // The stream id, or the timestamp of a ping.
    quint32 value = 0;
    // SetBufferLength only.
    quint32 bufferLengthMs = 0;

    static UserControl streamBegin(quint32 streamId) { return {StreamBegin, streamId, 0}; }
    static UserControl streamEof(quint32 streamId) { return {StreamEof, streamId, 0}; }
    static UserControl streamDry(quint32 streamId) { return {StreamDry, streamId, 0}; }
    static UserControl setBufferLength(quint32 streamId, quint32 ms)
    {
        return {SetBufferLength, streamId, ms};
    }
    static UserControl pingRequest(quint32 timestamp) { return {PingRequest, timestamp, 0}; }
    static UserControl pingResponse(quint32 timestamp) { return {PingResponse, timestamp, 0}; }

    RtmpMessage toMessage() const;
    // None for a body too short for its event; unknown events are read with their first U32.
    static std::optional<UserControl> fromMessage(const RtmpMessage& message);

    bool operator==(const UserControl&) const = default;
    QString toString() const;
};
