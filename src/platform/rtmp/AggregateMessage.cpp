/*
 * Converts between one aggregate RTMP message and the messages packed in its body. Each part is a
 * header, its payload and a back-pointer; split steps over the back-pointer without checking it.
 * An empty body splits into an empty list, which is distinct from the nullopt for a cut-off part.
 */
#include "AggregateMessage.h"

#include "WireBytes.h"

namespace {
// Type 1, length 3, low timestamp bits 3, top timestamp byte 1 and stream id 3 bytes make 11.
constexpr qsizetype TAG_HEADER = 11;
constexpr qsizetype BACK_POINTER = 4;
} // namespace

std::optional<QList<RtmpMessage>> AggregateMessage::split(const RtmpMessage& aggregate)
{
    const QByteArrayView in(aggregate.body);
    QList<RtmpMessage> parts;
    qsizetype pos = 0;
    quint32 first = 0;
    while (pos < in.size()) {
        if (in.size() - pos < TAG_HEADER)
            return std::nullopt;
        const quint32 length = WireBytes::u24(in, pos + 1);
        // The top byte comes last: 00 00 10 01 is 0x01000010.
        const quint32 timestamp =
            WireBytes::u24(in, pos + 4) | (quint32(WireBytes::u8(in, pos + 7)) << 24);
        if (in.size() - pos - TAG_HEADER < qsizetype(length))
            return std::nullopt;
        if (parts.isEmpty())
            first = timestamp;
        RtmpMessage part;
        part.typeId = WireBytes::u8(in, pos);
        part.streamId = aggregate.streamId;
        // Parts stamped 500 and 540 in an aggregate at 1000 become 1000 and 1040. Unsigned
        // arithmetic keeps this right when the timestamps wrap past 32 bits.
        part.timestamp = aggregate.timestamp + (timestamp - first);
        part.body = aggregate.body.mid(pos + TAG_HEADER, length);
        parts << part;
        // The back-pointer after each part may be missing at the very end.
        pos += TAG_HEADER + length + BACK_POINTER;
    }
    return parts;
}

RtmpMessage AggregateMessage::join(const QList<RtmpMessage>& parts, quint32 streamId)
{
    RtmpMessage aggregate;
    aggregate.typeId = RtmpMessage::Aggregate;
    aggregate.streamId = streamId;
    aggregate.timestamp = parts.isEmpty() ? 0 : parts.first().timestamp;
    for (const RtmpMessage& part : parts) {
        WireBytes::appendU8(aggregate.body, part.typeId);
        WireBytes::appendU24(aggregate.body, quint32(part.body.size()));
        WireBytes::appendU24(aggregate.body, part.timestamp & 0xFFFFFF);
        WireBytes::appendU8(aggregate.body, part.timestamp >> 24);
        WireBytes::appendU24(aggregate.body, streamId);
        aggregate.body += part.body;
        // Counts header and payload but not itself: a 20-byte body gives 31.
        WireBytes::appendU32(aggregate.body, quint32(TAG_HEADER + part.body.size()));
    }
    return aggregate;
}
