// Splits an aggregate message. Whatever splits must join into an aggregate that splits into
// the same parts.
#include "platform/rtmp/AggregateMessage.h"

#include <cstdint>
#include <cstdlib>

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
    const RtmpMessage joined = AggregateMessage::join(*parts, aggregate.streamId);
    const auto again = AggregateMessage::split(joined);
    if (!again || *again != *parts)
        std::abort();
    return 0;
}
