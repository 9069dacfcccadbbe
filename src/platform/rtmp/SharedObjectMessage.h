#pragma once

#include "AmfLimits.h"
#include "AmfValue.h"
#include "RtmpMessage.h"

#include <QDebug>
#include <QList>
#include <QString>

#include <optional>

// One event of a shared-object message (RTMP specification, section 7.1.3).
struct SharedObjectEvent
{
    enum Type : quint8
    {
        Use = 1,
        Release = 2,
        RequestChange = 3,
        Change = 4,
        Success = 5,
        SendMessage = 6,
        Status = 7,
        Clear = 8,
        Remove = 9,
        RequestRemove = 10,
        UseSuccess = 11
    };

    quint8 type = Use;
    // The property of RequestChange, Change, Success, Remove and RequestRemove; the handler of
    // SendMessage; the code of Status.
    QString key;
    // RequestChange and Change.
    AmfValue value;
    // The level of Status.
    QString level;
    // The arguments of SendMessage.
    QList<AmfValue> arguments;

    static SharedObjectEvent use() { return {Use, {}, {}, {}, {}}; }
    static SharedObjectEvent release() { return {Release, {}, {}, {}, {}}; }
    static SharedObjectEvent requestChange(const QString& key, const AmfValue& value)
    {
        return {RequestChange, key, value, {}, {}};
    }
    static SharedObjectEvent change(const QString& key, const AmfValue& value)
    {
        return {Change, key, value, {}, {}};
    }
    static SharedObjectEvent success(const QString& key) { return {Success, key, {}, {}, {}}; }
    static SharedObjectEvent remove(const QString& key) { return {Remove, key, {}, {}, {}}; }
    static SharedObjectEvent requestRemove(const QString& key)
    {
        return {RequestRemove, key, {}, {}, {}};
    }
    static SharedObjectEvent clear() { return {Clear, {}, {}, {}, {}}; }
    static SharedObjectEvent useSuccess() { return {UseSuccess, {}, {}, {}, {}}; }
    static SharedObjectEvent status(const QString& code, const QString& level)
    {
        return {Status, code, {}, level, {}};
    }

    bool operator==(const SharedObjectEvent&) const = default;
    QString toString() const;
};

// How the values of shared-object events are written: AMF0; AMF3 after the AMF0 switch
// marker (0x11); or AMF3 with no marker, as some clients write values in type 16 messages.
enum class SharedObjectValueForm
{
    Amf0,
    Amf3Switched,
    Amf3Bare
};

// A shared-object message: the object's name, version and persistence, and its events.
// Type 19 carries AMF0 values; type 16 starts with one byte more and carries values switched
// to AMF3. Either may hold either kind of value, and the decoder takes both; in type 16 it
// also takes AMF3 values without the switch marker.
struct SharedObjectMessage
{
    QString name;
    quint32 version = 0;
    bool persistent = false;
    QList<SharedObjectEvent> events;

    // Type 16 with switched values, or type 19 with AMF0 values.
    RtmpMessage toMessage(bool amf3) const;
    // Type 16 or 19, with the values in the given form.
    RtmpMessage toMessage(bool amf3, SharedObjectValueForm form) const;
    // Several key/value pairs packed in one change event come back as one event each;
    // events of unknown types are skipped. form, when given, is set to the form of the last
    // event that carried values (left alone when none did).
    static std::optional<SharedObjectMessage> fromMessage(const RtmpMessage& message,
                                                          QString* error = nullptr,
                                                          const AmfLimits& limits = AmfLimits{},
                                                          SharedObjectValueForm* form = nullptr);

    bool operator==(const SharedObjectMessage&) const = default;
    QString toString() const;
};

inline QDebug operator<<(QDebug debug, const SharedObjectMessage& message)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << message.toString();
    return debug;
}
