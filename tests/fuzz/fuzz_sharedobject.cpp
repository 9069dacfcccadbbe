// Decodes a shared-object message as a server would send it. The first byte chooses type 16
// (odd) or 19 (even). Whatever decodes must encode, in the form it came in, to a message that
// decodes again.
#include "platform/rtmp/SharedObjectMessage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    RtmpMessage message;
    const bool amf3 = data[0] & 1;
    message.typeId = amf3 ? RtmpMessage::SharedObjectAmf3 : RtmpMessage::SharedObjectAmf0;
    message.body = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    SharedObjectValueForm form = SharedObjectValueForm::Amf0;
    const auto decoded = SharedObjectMessage::fromMessage(message, nullptr, {}, &form);
    if (!decoded)
        return 0;
    const RtmpMessage again = decoded->toMessage(amf3, form);
    if (!SharedObjectMessage::fromMessage(again))
        std::abort();
    return 0;
}
