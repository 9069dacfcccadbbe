/*
 * Builds and reads the bodies of protocol control messages. The builders share controlMessage(),
 * and the readers return no value when a body is too short, so callers must test the result before
 * use.
 */
#include "ProtocolControl.h"

#include "WireBytes.h"

namespace {

// The message keeps its default stream id and timestamp of 0; the body is the four-byte value.
RtmpMessage controlMessage(quint8 type, quint32 value)
{
    RtmpMessage message;
    message.typeId = type;
    WireBytes::appendU32(message.body, value);
    return message;
}

} // namespace

RtmpMessage ProtocolControl::setChunkSize(quint32 size)
{
    // The top bit is cleared on writing, as readValue() does on reading: 0x80001000 goes out as
    // 0x1000.
    return controlMessage(RtmpMessage::SetChunkSize, size & 0x7FFFFFFF);
}

RtmpMessage ProtocolControl::abort(quint32 chunkStreamId)
{
    return controlMessage(RtmpMessage::Abort, chunkStreamId);
}

RtmpMessage ProtocolControl::acknowledgement(quint32 sequenceNumber)
{
    return controlMessage(RtmpMessage::Acknowledgement, sequenceNumber);
}

RtmpMessage ProtocolControl::windowAckSize(quint32 window)
{
    return controlMessage(RtmpMessage::WindowAckSize, window);
}

RtmpMessage ProtocolControl::setPeerBandwidth(quint32 window, LimitType limit)
{
    RtmpMessage message = controlMessage(RtmpMessage::SetPeerBandwidth, window);
    WireBytes::appendU8(message.body, quint8(limit));
    return message;
}

std::optional<quint32> ProtocolControl::readValue(const RtmpMessage& message)
{
    // Bytes beyond the first four are ignored.
    if (message.body.size() < 4)
        return std::nullopt;
    const quint32 value = WireBytes::u32(message.body, 0);
    return message.typeId == RtmpMessage::SetChunkSize ? value & 0x7FFFFFFF : value;
}

std::optional<ProtocolControl::PeerBandwidth>
ProtocolControl::readPeerBandwidth(const RtmpMessage& message)
{
    if (message.body.size() < 5)
        return std::nullopt;
    const quint8 limit = WireBytes::u8(message.body, 4);
    // Checked before the cast, so that LimitType holds only its three named values, 0 to 2.
    if (limit > 2)
        return std::nullopt;
    return PeerBandwidth{WireBytes::u32(message.body, 0), LimitType(limit)};
}
