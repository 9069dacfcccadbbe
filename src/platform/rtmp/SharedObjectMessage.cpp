/*
 * Turns shared-object messages into RTMP message bodies, parses such bodies back, and formats both
 * messages and events as text. Writing goes from toMessage to eventData, which encodes the data of
 * one event in the chosen value form. Reading goes from fromMessage, which checks the header and
 * walks the length-framed events, to readEvent, which takes the values as AMF0. When that fails on
 * a value-carrying event of a type 16 message, readBareAmf3Event gets the same bytes for a second
 * attempt. Errors travel back as text, and one bad event fails the whole message.
 */
#include "SharedObjectMessage.h"

#include "Amf0Marker.h"
#include "Amf0Reader.h"
#include "Amf0Writer.h"
#include "Amf3Reader.h"
#include "Amf3Writer.h"
#include "AmfCursor.h"
#include "RtmpLog.h"
#include "WireBytes.h"

namespace {

constexpr quint32 PERSISTENT_FLAG = 2;

// Cuts the text at 65535 UTF-8 bytes, not characters, because the length in front is a U16 and
// must match the bytes that follow.
void appendKey(QByteArray& out, const QString& key)
{
    const QByteArray utf8 = key.toUtf8().left(0xFFFF);
    WireBytes::appendU16(out, quint32(utf8.size()));
    out += utf8;
}

// Builds the data of one event without its type and length, which toMessage puts in front. Events
// such as Use and Clear have no data and give an empty array.
QByteArray eventData(const SharedObjectEvent& event, SharedObjectValueForm form)
{
    QByteArray data;
    Amf0Writer writer(data);
    QString bareError;
    // Both writers append to the same buffer, so a value lands right behind the key or the
    // previous argument whichever form is chosen.
    const auto value = [&](const AmfValue& v) {
        switch (form) {
        case SharedObjectValueForm::Amf0:
            writer.write(v);
            break;
        case SharedObjectValueForm::Amf3Switched:
            writer.writeAmf3(v);
            break;
        case SharedObjectValueForm::Amf3Bare: {
            // A fresh writer for each value keeps every value a serialization of its own, matching
            // the fresh reader that readBareAmf3Event makes for each one.
            Amf3Writer amf3(data);
            amf3.write(v);
            // This writer is gone after the value, so its error is saved here; the first one is
            // kept for the log.
            if (!amf3.ok() && bareError.isEmpty())
                bareError = amf3.error();
            break;
        }
        }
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
        // The handler is an AMF0 string in every form; only the arguments follow the form.
        writer.write(AmfValue::string(event.key));
        for (const AmfValue& argument : event.arguments)
            value(argument);
        break;
    default:
        break;
    }
    // A failed value is only logged. The data is still returned and toMessage frames it with its
    // actual size, so a reader can find the events after it.
    if (!writer.ok())
        qCWarning(lcRtmp) << "shared-object value partly encoded:" << writer.error();
    if (!bareError.isEmpty())
        qCWarning(lcRtmp) << "shared-object value partly encoded:" << bareError;
    return data;
}

// The values of a change or message event read as AMF3 without switch markers: keys are
// still U16-length texts, each value is one AMF3 serialization of its own.
bool readBareAmf3Event(quint8 type, const QByteArray& bytes, QList<SharedObjectEvent>& out,
                       const AmfLimits& limits, QString& error)
{
    AmfCursor cursor(bytes, limits);
    const auto fail = [&] {
        error = cursor.error().toString();
        return false;
    };
    QList<SharedObjectEvent> events;
    SharedObjectEvent event;
    event.type = type;
    if (type == SharedObjectEvent::SendMessage) {
        QList<AmfValue> values;
        // The handler comes as an AMF0 string (an AMF3 one from older writers; an AMF3
        // value starting with the AMF0 string marker would be "false", never a name).
        if (!bytes.isEmpty() && quint8(bytes[0]) == quint8(Amf0Marker::String)) {
            // Takes the marker, length and text off the cursor, so that the loop below starts at
            // the first argument. The handler becomes values[0], the same place an AMF3 one would
            // land.
            quint8 marker = 0;
            quint16 size = 0;
            QString handler;
            if (!cursor.readU8(marker) || !cursor.readU16(size) ||
                !cursor.readUtf8(size, handler, QStringLiteral("handler")))
                return fail();
            values << AmfValue::string(handler);
        }
        while (!cursor.atEnd()) {
            const AmfReadResult r = Amf3Reader(cursor).read();
            if (!r.ok())
                return fail();
            values << r.value;
        }
        // Empty data ends here too, since the loop above then reads nothing.
        if (values.isEmpty() || !values[0].isString()) {
            error = QStringLiteral("a shared-object message without a handler name");
            return false;
        }
        event.key = values[0].asString();
        event.arguments = values.mid(1);
        out << event;
        return true;
    }
    // Runs at least once, so empty data fails on the missing key instead of passing as an event
    // without pairs. One event object serves all rounds because each overwrites both key and
    // value.
    do {
        quint16 size = 0;
        if (!cursor.readU16(size) || !cursor.readUtf8(size, event.key, QStringLiteral("key")))
            return fail();
        const AmfReadResult r = Amf3Reader(cursor).read();
        if (!r.ok())
            return fail();
        event.value = r.value;
        events << event;
    } while (!cursor.atEnd());
    out << events;
    return true;
}

// Decides both whether a failed read may be tried again as bare AMF3 and whether an event can tell
// the caller its value form.
bool carriesValues(quint8 type)
{
    return type == SharedObjectEvent::RequestChange || type == SharedObjectEvent::Change ||
           type == SharedObjectEvent::SendMessage;
}

// Whether the first value of an event read as AMF0 was switched to AMF3; none when the event
// holds no value (a message with no arguments says nothing of its writer's form).
std::optional<SharedObjectValueForm> valueFormAt(quint8 type, QByteArrayView data)
{
    qsizetype at = 0;
    if (type == SharedObjectEvent::SendMessage) {
        // After the handler name, an AMF0 string (marker and U16 length).
        if (data.size() < 3)
            return std::nullopt;
        // With the handler "hi" the data starts 02 00 02 68 69, so the first argument is at 3 + 2
        // = 5. If the data ends there, the message has no arguments and gives no form.
        at = 3 + WireBytes::u16(data, 1);
    } else {
        if (data.size() < 2)
            return std::nullopt;
        // With the key "abc", two length bytes and three text bytes put the value at 2 + 3 = 5.
        at = 2 + WireBytes::u16(data, 0);
    }
    if (at >= data.size())
        return std::nullopt;
    return quint8(data[at]) == quint8(Amf0Marker::SwitchToAmf3)
               ? SharedObjectValueForm::Amf3Switched
               : SharedObjectValueForm::Amf0;
}

// Reads the events of one message; a bad event ends the message with an error.
bool readEvent(quint8 type, QByteArrayView data, QList<SharedObjectEvent>& out,
               const AmfLimits& limits, QString& error)
{
    // Borrows the bytes of the message body without copying them, so neither this array nor the
    // reader may outlive the view.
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
    case SharedObjectEvent::Change: {
        // Some servers pack several properties into one event.
        QList<SharedObjectEvent> pairs;
        do {
            if (!key(event.key))
                return false;
            const AmfReadResult r = reader.read();
            if (!r.ok()) {
                error = r.error.toString();
                return false;
            }
            event.value = r.value;
            pairs << event;
        } while (!reader.atEnd());
        // The pairs are handed over only once all of them have parsed. Otherwise a failure at a
        // later pair would leave the earlier ones in out, and the bare AMF3 attempt would add them
        // a second time.
        out << pairs;
        return true;
    }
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

// Leaves out the fields that are not set, so one format serves all event types: a Status with key
// "code" and level "error" gives "event 7 code (error)".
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
    return toMessage(amf3,
                     amf3 ? SharedObjectValueForm::Amf3Switched : SharedObjectValueForm::Amf0);
}

// The header is the name, the version, the persistence flag and four zero bytes; type 16 puts one
// zero byte before it. In type 19, an object named "a" with a single Use takes 3 + 12 bytes of
// header and 5 of event, 20 in all.
RtmpMessage SharedObjectMessage::toMessage(bool amf3, SharedObjectValueForm form) const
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
        // Encoded into its own buffer first, because the size has to be written before the data.
        const QByteArray data = eventData(event, form);
        WireBytes::appendU8(body, event.type);
        WireBytes::appendU32(body, quint32(data.size()));
        body += data;
    }
    return message;
}

// The error text is written only on failure and left untouched on success. form is updated while
// the events are walked, so it may already have changed when a later event makes the call fail.
std::optional<SharedObjectMessage> SharedObjectMessage::fromMessage(const RtmpMessage& message,
                                                                    QString* error,
                                                                    const AmfLimits& limits,
                                                                    SharedObjectValueForm* form)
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
    // The 12 bytes are the version, the persistence flag and four more that are skipped unread.
    // Checking them together with the name makes the fixed reads below stay within the body.
    if (in.size() < 2 + nameSize + 12)
        return fail(QStringLiteral("shared-object header cut short"));
    SharedObjectMessage out;
    out.name = QString::fromUtf8(in.sliced(2, nameSize));
    qsizetype pos = 2 + nameSize;
    out.version = WireBytes::u32(in, pos);
    out.persistent = WireBytes::u32(in, pos + 4) == PERSISTENT_FLAG;
    pos += 12;
    while (pos < in.size()) {
        // Each event starts with one type byte and a four-byte length.
        if (in.size() - pos < 5)
            return fail(QStringLiteral("shared-object event header cut short"));
        const quint8 type = WireBytes::u8(in, pos);
        const quint32 length = WireBytes::u32(in, pos + 1);
        pos += 5;
        // Compares the length with what is left instead of adding it to pos, in 64 bits, so that
        // even a length of 0xFFFFFFFF is rejected without any overflow.
        if (quint64(length) > quint64(in.size() - pos))
            return fail(
                QStringLiteral("shared-object event of %1 bytes runs past the end").arg(length));
        // Counts the events kept so far, with each pair of a packed change event counted as one;
        // skipped unknown events do not count.
        if (out.events.size() >= limits.maxValues)
            return fail(QStringLiteral("too many shared-object events"));
        const QByteArrayView data = in.sliced(pos, length);
        const bool amf3Message = message.typeId == RtmpMessage::SharedObjectAmf3;
        if (readEvent(type, data, out.events, limits, reason)) {
            // A message without arguments yields no form, and value_or then keeps what an earlier
            // event set.
            if (form && carriesValues(type))
                *form = valueFormAt(type, data).value_or(*form);
        } else {
            // A value that is not AMF0 may be AMF3 without its marker: some clients write
            // type 16 that way.
            QString bareReason;
            // The order of the tests matters: the bytes are copied and read again only for a type
            // 16 event that carries values. If that fails too, the error reported is the one from
            // the AMF0 reading, and bareReason is dropped.
            if (!amf3Message || !carriesValues(type) ||
                !readBareAmf3Event(type, data.toByteArray(), out.events, limits, bareReason))
                return fail(QStringLiteral("shared-object event %1: %2").arg(type).arg(reason));
            if (form)
                *form = SharedObjectValueForm::Amf3Bare;
        }
        // Advances by the declared length, not by what the reader used, so unknown events and
        // unread trailing bytes are stepped over and the next event header is found.
        pos += length;
    }
    return out;
}
