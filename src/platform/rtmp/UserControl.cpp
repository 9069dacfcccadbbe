/*
 * Converts a control event to and from its body: a U16 event, a U32 value and, for
 * SetBufferLength, a second U32.
 */
#include "UserControl.h"

#include "WireBytes.h"

RtmpMessage UserControl::toMessage() const
{
    RtmpMessage message;
    message.typeId = RtmpMessage::UserControl;
    WireBytes::appendU16(message.body, event);
    WireBytes::appendU32(message.body, value);
    // setBufferLength(1, 3000) gives ten bytes: 00 03, 00 00 00 01, 00 00 0B B8.
    if (event == SetBufferLength)
        WireBytes::appendU32(message.body, bufferLengthMs);
    return message;
}

std::optional<UserControl> UserControl::fromMessage(const RtmpMessage& message)
{
    const QByteArray& body = message.body;
    if (message.typeId != RtmpMessage::UserControl || body.size() < 2)
        return std::nullopt;
    UserControl control;
    control.event = WireBytes::u16(body, 0);
    // With fewer than six bytes, events up to 7 are refused, while higher ones pass with value 0.
    if (body.size() >= 6)
        control.value = WireBytes::u32(body, 2);
    else if (control.event <= PingResponse)
        return std::nullopt;
    if (control.event == SetBufferLength) {
        if (body.size() < 10)
            return std::nullopt;
        control.bufferLengthMs = WireBytes::u32(body, 6);
    }
    return control;
}

QString UserControl::toString() const
{
    return QStringLiteral("UserControl(event %1, value %2, buffer %3 ms)")
        .arg(event)
        .arg(value)
        .arg(bufferLengthMs);
}
