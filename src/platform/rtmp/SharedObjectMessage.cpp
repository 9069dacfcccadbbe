#include "SharedObjectMessage.h"

#include "Amf0Reader.h"
#include "Amf0Writer.h"
#include "RtmpLog.h"
#include "WireBytes.h"

namespace {

constexpr quint32 PERSISTENT_FLAG = 2;

void appendKey(QByteArray& out, const QString& key)
{
    const QByteArray utf8 = key.toUtf8().left(0xFFFF);
    WireBytes::appendU16(out, quint32(utf8.size()));
    out += utf8;
}

QByteArray eventData(const SharedObjectEvent& event, bool amf3)
{
    QByteArray data;
    Amf0Writer writer(data);
    const auto value = [&](const AmfValue& v) {
        if (amf3)
            writer.writeAmf3(v);
        else
            writer.write(v);
    };
    switch (event.type) {
    case SharedObjectEvent::RequestChange:
    case SharedObjectEvent::Change:
        appendKey(data, event.key);
        value(event.value);
        break;
    case SharedObjectEvent::Success:
    case SharedObjectEvent::Remove:
    case SharedObjectEvent::RequestRemove:
        appendKey(data, event.key);
        break;
    case SharedObjectEvent::Status:
        appendKey(data, event.key);
        appendKey(data, event.level);
        break;
    case SharedObjectEvent::SendMessage:
        writer.write(AmfValue::string(event.key));
        for (const AmfValue& argument : event.arguments)
            value(argument);
        break;
    default:
        break;
    }
    if (!writer.ok())
        qCWarning(lcRtmp) << "shared-object value partly encoded:" << writer.error();
    return data;
}

// Reads the events of one message; a bad event ends the message with an error.
bool readEvent(quint8 type, QByteArrayView data, QList<SharedObjectEvent>& out,
               const AmfLimits& limits, QString& error)
{
    const QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    Amf0Reader reader(bytes, limits);
    const auto key = [&](QString& text) {
        const AmfReadResult r = reader.readUtf8();
        if (!r.ok()) {
            error = r.error.toString();
            return false;
        }
        text = r.value.asString();
        return true;
    };
    SharedObjectEvent event;
    event.type = type;
    switch (type) {
    case SharedObjectEvent::RequestChange:
    case SharedObjectEvent::Change:
        // Some servers pack several properties into one event.
        do {
            if (!key(event.key))
                return false;
            const AmfReadResult r = reader.read();
            if (!r.ok()) {
                error = r.error.toString();
                return false;
            }
            event.value = r.value;
            out << event;
        } while (!reader.atEnd());
        return true;
    case SharedObjectEvent::Success:
    case SharedObjectEvent::Remove:
    case SharedObjectEvent::RequestRemove:
        if (!key(event.key))
            return false;
        break;
    case SharedObjectEvent::Status:
        if (!key(event.key) || !key(event.level))
            return false;
        break;
    case SharedObjectEvent::SendMessage: {
        QList<AmfValue> values;
        if (!reader.readAll(values)) {
            error = reader.error().toString();
            return false;
        }
        if (values.isEmpty() || !values[0].isString()) {
            error = QStringLiteral("a shared-object message without a handler name");
            return false;
        }
        event.key = values[0].asString();
        event.arguments = values.mid(1);
        break;
    }
    case SharedObjectEvent::Use:
    case SharedObjectEvent::Release:
    case SharedObjectEvent::Clear:
    case SharedObjectEvent::UseSuccess:
        break;
    default:
        return true; // unknown events are skipped
    }
    out << event;
    return true;
}

} // namespace

QString SharedObjectEvent::toString() const
{
    QString text = QStringLiteral("event %1").arg(type);
    if (!key.isEmpty())
        text += QStringLiteral(" %1").arg(key);
    if (!value.isUndefined())
        text += QStringLiteral(" = %1").arg(value.toString());
    if (!level.isEmpty())
        text += QStringLiteral(" (%1)").arg(level);
    for (const AmfValue& a : arguments)
        text += QStringLiteral(" %1").arg(a.toString());
    return text;
}

QString SharedObjectMessage::toString() const
{
    QStringList parts;
    for (const SharedObjectEvent& e : events)
        parts << e.toString();
    return QStringLiteral("SharedObject(%1 v%2%3: %4)")
        .arg(name)
        .arg(version)
        .arg(persistent ? QStringLiteral(" persistent") : QString())
        .arg(parts.join(QStringLiteral("; ")));
}

RtmpMessage SharedObjectMessage::toMessage(bool amf3) const
{
    RtmpMessage message;
    message.typeId = amf3 ? RtmpMessage::SharedObjectAmf3 : RtmpMessage::SharedObjectAmf0;
    QByteArray& body = message.body;
    if (amf3)
        body.append('\0');
    appendKey(body, name);
    WireBytes::appendU32(body, version);
    WireBytes::appendU32(body, persistent ? PERSISTENT_FLAG : 0);
    WireBytes::appendU32(body, 0);
    for (const SharedObjectEvent& event : events) {
        const QByteArray data = eventData(event, amf3);
        WireBytes::appendU8(body, event.type);
        WireBytes::appendU32(body, quint32(data.size()));
        body += data;
    }
    return message;
}

std::optional<SharedObjectMessage> SharedObjectMessage::fromMessage(const RtmpMessage& message,
                                                                    QString* error,
                                                                    const AmfLimits& limits)
{
    QString reason;
    const auto fail = [&](const QString& text) -> std::optional<SharedObjectMessage> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    if (message.typeId != RtmpMessage::SharedObjectAmf0 &&
        message.typeId != RtmpMessage::SharedObjectAmf3)
        return fail(
            QStringLiteral("message type %1 is not a shared-object message").arg(message.typeId));
    QByteArrayView in(message.body);
    if (message.typeId == RtmpMessage::SharedObjectAmf3) {
        if (in.isEmpty())
            return fail(QStringLiteral("empty shared-object message"));
        in = in.sliced(1);
    }
    if (in.size() < 2)
        return fail(QStringLiteral("shared-object message without a name"));
    const qsizetype nameSize = WireBytes::u16(in, 0);
    if (in.size() < 2 + nameSize + 12)
        return fail(QStringLiteral("shared-object header cut short"));
    SharedObjectMessage out;
    out.name = QString::fromUtf8(in.sliced(2, nameSize));
    qsizetype pos = 2 + nameSize;
    out.version = WireBytes::u32(in, pos);
    out.persistent = WireBytes::u32(in, pos + 4) == PERSISTENT_FLAG;
    pos += 12;
    while (pos < in.size()) {
        if (in.size() - pos < 5)
            return fail(QStringLiteral("shared-object event header cut short"));
        const quint8 type = WireBytes::u8(in, pos);
        const quint32 length = WireBytes::u32(in, pos + 1);
        pos += 5;
        if (quint64(length) > quint64(in.size() - pos))
            return fail(
                QStringLiteral("shared-object event of %1 bytes runs past the end").arg(length));
        if (out.events.size() >= limits.maxValues)
            return fail(QStringLiteral("too many shared-object events"));
        if (!readEvent(type, in.sliced(pos, length), out.events, limits, reason))
            return fail(QStringLiteral("shared-object event %1: %2").arg(type).arg(reason));
        pos += length;
    }
    return out;
}
