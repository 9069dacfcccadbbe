// Splits an aggregate message. Every part must be what the bytes say at its place, and the
// parts must join into an aggregate that splits into the same parts: a round trip that changed
// a part and changed it back alike would hide a fault from a self-comparison alone.
#include "platform/rtmp/AggregateMessage.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t TAG_HEADER = 11;
constexpr size_t BACK_POINTER = 4;

quint32 u24(const uint8_t* p)
{
    return (quint32(p[0]) << 16) | (quint32(p[1]) << 8) | quint32(p[2]);
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The part as the tag at `pos` of the aggregate's body describes it.
void checkAgainstBytes(const RtmpMessage& part, const RtmpMessage& aggregate, const uint8_t* data,
                       size_t pos, quint32 firstTimestamp)
{
    const uint8_t* tag = data + pos;
    const quint32 length = u24(tag + 1);
    const quint32 timestamp = u24(tag + 4) | (quint32(tag[7]) << 24);
    check(part.typeId == tag[0]);
    check(part.streamId == aggregate.streamId);
    check(part.timestamp == aggregate.timestamp + (timestamp - firstTimestamp));
    check(part.body ==
          QByteArray(reinterpret_cast<const char*>(tag + TAG_HEADER), qsizetype(length)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RtmpMessage aggregate;
    aggregate.typeId = RtmpMessage::Aggregate;
    aggregate.streamId = 1;
    aggregate.timestamp = 1000;
    aggregate.body = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parts = AggregateMessage::split(aggregate);
    if (!parts || parts->isEmpty())
        return 0;

    // Each part sits where the one before it ends, and together they take the whole body.
    size_t pos = 0;
    const quint32 first = size >= TAG_HEADER ? u24(data + 4) | (quint32(data[7]) << 24) : 0;
    for (const RtmpMessage& part : *parts) {
        check(pos + TAG_HEADER <= size);
        check(pos + TAG_HEADER + u24(data + pos + 1) <= size);
        checkAgainstBytes(part, aggregate, data, pos, first);
        pos += TAG_HEADER + size_t(part.body.size()) + BACK_POINTER;
    }
    check(pos >= size);

    const RtmpMessage joined = AggregateMessage::join(*parts, aggregate.streamId);
    check(joined.typeId == RtmpMessage::Aggregate);
    check(joined.streamId == aggregate.streamId);
    check(joined.timestamp == parts->first().timestamp);
    // The joined tags carry each part whole: its own timestamp, the stream, a back-pointer.
    const auto* out = reinterpret_cast<const uint8_t*>(joined.body.constData());
    size_t at = 0;
    for (const RtmpMessage& part : *parts) {
        const size_t length = size_t(part.body.size());
        check(at + TAG_HEADER + length + BACK_POINTER <= size_t(joined.body.size()));
        check(out[at] == part.typeId && u24(out + at + 1) == length);
        check((u24(out + at + 4) | (quint32(out[at + 7]) << 24)) == part.timestamp);
        check(u24(out + at + 8) == aggregate.streamId);
        check(joined.body.mid(qsizetype(at + TAG_HEADER), qsizetype(length)) == part.body);
        const uint8_t* back = out + at + TAG_HEADER + length;
        check(((quint32(u24(back)) << 8) | back[3]) == TAG_HEADER + length);
        at += TAG_HEADER + length + BACK_POINTER;
    }
    check(at == size_t(joined.body.size()));
    const auto again = AggregateMessage::split(joined);
    check(again.has_value() && again->size() == parts->size());
    for (qsizetype i = 0; i < parts->size(); ++i) {
        const RtmpMessage& before = parts->at(i);
        const RtmpMessage& after = again->at(i);
        check(after.typeId == before.typeId);
        check(after.streamId == before.streamId);
        check(after.timestamp == before.timestamp);
        check(after.body == before.body);
    }
    return 0;
}
