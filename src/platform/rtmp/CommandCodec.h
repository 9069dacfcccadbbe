#pragma once

#include "AmfLimits.h"
#include "RtmpCommand.h"
#include "RtmpMessage.h"

#include <optional>

// Commands (types 20 and 17) and data messages (18 and 15) to and from message bodies.
// The AMF3 forms start with one byte and are AMF0 value streams in which a value may switch
// to AMF3. We leave strings, numbers, booleans and null in AMF0, which every server reads,
// and switch objects, arrays and the AMF3-only kinds.
class CommandCodec
{
public:
    static RtmpMessage encodeCommand(const RtmpCommand& command, bool amf3, quint32 streamId = 0);
    static RtmpMessage encodeData(const QString& name, const QList<AmfValue>& values, bool amf3,
                                  quint32 streamId = 0, quint32 timestamp = 0);

    // Reads types 15, 17, 18 and 20; none with a reason for anything else or bad bytes.
    // A data message comes back with transaction 0 and an undefined command object.
    static std::optional<RtmpCommand> decode(const RtmpMessage& message, QString* error = nullptr,
                                             const AmfLimits& limits = AmfLimits{});

    static bool isCommand(quint8 typeId)
    {
        return typeId == RtmpMessage::CommandAmf0 || typeId == RtmpMessage::CommandAmf3;
    }
    static bool isData(quint8 typeId)
    {
        return typeId == RtmpMessage::DataAmf0 || typeId == RtmpMessage::DataAmf3;
    }
};
