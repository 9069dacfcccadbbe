/*
 * Translates commands and data messages to and from message bodies. Both encoders feed one helper
 * that takes the values in two groups: head is written as AMF0 in either mode, while rest may
 * switch to AMF3 value by value. decode reads the body as one flat list and assigns name,
 * transaction id, command object and arguments by position.
 */
#include "CommandCodec.h"

#include "Amf0Reader.h"
#include "Amf0Writer.h"
#include "RtmpLog.h"

namespace {

bool staysAmf0(const AmfValue& value)
{
    switch (value.type()) {
    case AmfValue::Type::Undefined:
    case AmfValue::Type::Null:
    case AmfValue::Type::Bool:
    case AmfValue::Type::Integer:
    case AmfValue::Type::Double:
    case AmfValue::Type::String:
        return true;
    default:
        return false;
    }
}

void writeValue(Amf0Writer& writer, const AmfValue& value, bool amf3)
{
    if (amf3 && !staysAmf0(value))
        writer.writeAmf3(value);
    else
        writer.write(value);
}

RtmpMessage encode(quint8 amf0Type, quint8 amf3Type, bool amf3, quint32 streamId, quint32 timestamp,
                   const QList<AmfValue>& head, const QList<AmfValue>& rest)
{
    RtmpMessage message;
    message.typeId = amf3 ? amf3Type : amf0Type;
    message.streamId = streamId;
    message.timestamp = timestamp;
    // The leading byte has to be in the body before the first value; decode skips one byte for the
    // same message types.
    if (amf3)
        message.body.append('\0');
    Amf0Writer writer(message.body);
    for (const AmfValue& value : head)
        writer.write(value);
    for (const AmfValue& value : rest)
        writeValue(writer, value, amf3);
    // An error does not stop the message from being returned; the log line is the only sign of it.
    if (!writer.ok())
        qCWarning(lcRtmp) << "command partly encoded:" << writer.error();
    return message;
}

} // namespace

RtmpMessage CommandCodec::encodeCommand(const RtmpCommand& command, bool amf3, quint32 streamId)
{
    // The command object goes into rest so that it can switch to AMF3, while the name and
    // transaction id stay in AMF0.
    QList<AmfValue> rest{command.commandObject};
    rest += command.arguments;
    return encode(RtmpMessage::CommandAmf0, RtmpMessage::CommandAmf3, amf3, streamId, 0,
                  {AmfValue::string(command.name), AmfValue::number(command.transactionId)}, rest);
}

RtmpMessage CommandCodec::encodeData(const QString& name, const QList<AmfValue>& values, bool amf3,
                                     quint32 streamId, quint32 timestamp)
{
    return encode(RtmpMessage::DataAmf0, RtmpMessage::DataAmf3, amf3, streamId, timestamp,
                  {AmfValue::string(name)}, values);
}

std::optional<RtmpCommand> CommandCodec::decode(const RtmpMessage& message, QString* error,
                                                const AmfLimits& limits)
{
    const auto fail = [error](const QString& text) -> std::optional<RtmpCommand> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    const bool command = isCommand(message.typeId);
    if (!command && !isData(message.typeId))
        return fail(QStringLiteral("message type %1 is not a command").arg(message.typeId));
    Amf0Reader reader(message.body, limits);
    // The leading byte of the AMF3 forms is not checked: servers write 0 and skip it.
    if ((message.typeId == RtmpMessage::CommandAmf3 || message.typeId == RtmpMessage::DataAmf3) &&
        !reader.skip(1))
        return fail(QStringLiteral("empty AMF3 message"));
    QList<AmfValue> values;
    // The whole body must parse before a field is used, so a bad value late in the arguments
    // rejects the command.
    if (!reader.readAll(values))
        return fail(reader.error().toString());
    if (values.isEmpty() || !values[0].isString())
        return fail(QStringLiteral("a command without a name"));
    RtmpCommand out;
    out.name = values[0].asString();
    // A data message has no transaction id or command object, so everything after the name is an
    // argument.
    if (!command) {
        out.commandObject = AmfValue::undefined();
        out.arguments = values.mid(1);
        return out;
    }
    if (values.size() >= 2) {
        if (!values[1].isNumber())
            return fail(QStringLiteral("command %1 without a transaction id").arg(out.name));
        out.transactionId = values[1].asNumber();
    }
    // A command may stop early: with the name alone, transactionId keeps its default, the object
    // becomes null and mid(3) gives an empty list.
    out.commandObject = values.size() >= 3 ? values[2] : AmfValue::null();
    out.arguments = values.mid(3);
    return out;
}
