#pragma once

#include "RtmpMessage.h"

#include <optional>

// Protocol control messages, types 1, 2, 3, 5 and 6 (RTMP specification, section 5.4).
// They travel on chunk stream 2, message stream 0.
class ProtocolControl
{
public:
    static constexpr quint32 CHUNK_STREAM_ID = 2;

    enum class LimitType : quint8
    {
        Hard = 0,
        Soft = 1,
        Dynamic = 2
    };

    struct PeerBandwidth
    {
        quint32 window = 0;
        LimitType limit = LimitType::Hard;
        bool operator==(const PeerBandwidth&) const = default;
    };

    static RtmpMessage setChunkSize(quint32 size);
    static RtmpMessage abort(quint32 chunkStreamId);
    static RtmpMessage acknowledgement(quint32 sequenceNumber);
    static RtmpMessage windowAckSize(quint32 window);
    static RtmpMessage setPeerBandwidth(quint32 window, LimitType limit);

    // The U32 of types 1, 2, 3 and 5 (bit 31 of a chunk size cleared); none when too short.
    static std::optional<quint32> readValue(const RtmpMessage& message);
    static std::optional<PeerBandwidth> readPeerBandwidth(const RtmpMessage& message);
};
