// Decodes a message body as AMF0 values; whatever decodes must survive a write and a
// second read, and the second write must give the same bytes (the first one may normalise:
// integers become numbers, sealed members plain ones).
#include "platform/rtmp/Amf0Reader.h"
#include "platform/rtmp/Amf0Writer.h"

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray encodeAll(const QList<AmfValue>& values, bool& ok)
{
    QByteArray out;
    Amf0Writer writer(out);
    for (const AmfValue& v : values)
        writer.write(v);
    ok = writer.ok();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    Amf0Reader reader(input);
    QList<AmfValue> values;
    reader.readAll(values);
    if (values.isEmpty())
        return 0;
    for (const AmfValue& v : values) {
        (void)v.toString();
        (void)v.toVariant();
    }

    bool ok = false;
    const QByteArray first = encodeAll(values, ok);
    if (!ok)
        return 0;
    Amf0Reader again(first);
    QList<AmfValue> reread;
    if (!again.readAll(reread) || reread.size() != values.size())
        std::abort();
    const QByteArray second = encodeAll(reread, ok);
    if (!ok || second != first)
        std::abort();
    return 0;
}
