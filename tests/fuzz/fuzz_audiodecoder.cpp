// Feeds audio message bodies to the decoder as a stream player would. The input is a run of
// bodies, each after one byte giving its length.
#include "platform/audio/AudioDecoder.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioDecoder decoder(48000, 2);
    std::vector<qint16> out;
    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        ++at;
        // A body of exactly its size, so that reading past it is caught.
        const std::vector<char> body(data + at, data + at + length);
        decoder.decode(QByteArrayView(body.data(), qsizetype(length)), out);
        at += length;
        if (out.size() > 1 << 20)
            out.clear();
    }
    return 0;
}
