// Decodes a body as a run of AMF3 values; every value that decodes must be written back to
// bytes that decode to the same value, and writing that gives the same bytes again.
#include "platform/rtmp/Amf3Reader.h"
#include "platform/rtmp/Amf3Writer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    Amf3Reader reader(input);
    while (!reader.atEnd()) {
        const AmfReadResult result = reader.read();
        if (!result.ok())
            break;
        (void)result.value.toString();
        (void)result.value.toVariant();

        QByteArray bytes;
        Amf3Writer writer(bytes);
        writer.write(result.value);
        if (!writer.ok())
            continue;
        Amf3Reader again(bytes);
        const AmfReadResult reread = again.read();
        if (!reread.ok() || !again.atEnd() || !(reread.value == result.value))
            std::abort();
        if (Amf3Writer::encode(reread.value) != bytes)
            std::abort();
    }
    return 0;
}
