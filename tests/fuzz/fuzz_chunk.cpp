// Feeds bytes to the chunk stream reader the way a socket would, in pieces. The first byte
// chooses the piece size (low 7 bits, 0 = all at once) and the extended timestamp mode (top bit).
#include "platform/rtmp/ChunkReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype piece = data[0] & 0x7F;
    ChunkReader::Limits limits;
    limits.maxMessageSize = 64 * 1024;
    limits.maxPendingBytes = 256 * 1024;
    ChunkReader reader(limits);
    reader.setExtendedTimestampMode((data[0] & 0x80) ? ChunkReader::ExtendedTimestampMode::Detect
                                                     : ChunkReader::ExtendedTimestampMode::Always);
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    QByteArray pending;
    qsizetype fed = 0;
    int idle = 0;
    while (fed < input.size()) {
        const qsizetype take = piece == 0 ? input.size() - fed : qMin(piece, input.size() - fed);
        pending.append(input.constData() + fed, take);
        fed += take;
        for (;;) {
            RtmpMessage message;
            const ParseResult result = reader.read(pending, message);
            if (result.consumed < 0 || result.consumed > pending.size())
                std::abort();
            pending.remove(0, result.consumed);
            if (result.status == ParseStatus::Bad)
                return 0;
            if (result.status == ParseStatus::Incomplete)
                break;
            // A message is never made of nothing: a reader that stops consuming would spin.
            idle = result.consumed == 0 ? idle + 1 : 0;
            if (idle > 16)
                std::abort();
        }
    }
    return 0;
}
