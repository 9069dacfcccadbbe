// Decodes a command or data message. The first byte chooses the type (15, 17, 18 or 20).
// Whatever decodes must encode to a message that decodes again.
#include "platform/rtmp/CommandCodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static constexpr quint8 TYPES[] = {RtmpMessage::DataAmf3, RtmpMessage::CommandAmf3,
                                       RtmpMessage::DataAmf0, RtmpMessage::CommandAmf0};
    RtmpMessage message;
    message.typeId = TYPES[data[0] & 3];
    message.body = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const auto decoded = CommandCodec::decode(message);
    if (!decoded)
        return 0;
    const bool amf3 =
        message.typeId == RtmpMessage::DataAmf3 || message.typeId == RtmpMessage::CommandAmf3;
    const RtmpMessage again =
        CommandCodec::isCommand(message.typeId)
            ? CommandCodec::encodeCommand(*decoded, amf3)
            : CommandCodec::encodeData(decoded->name, decoded->arguments, amf3);
    if (!CommandCodec::decode(again))
        std::abort();
    return 0;
}
