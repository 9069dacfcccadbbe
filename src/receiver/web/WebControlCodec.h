#pragma once

#include "WebControlRequest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <variant>

// The JSON text of the control page's WebSocket. From the page: {"action": ..., "id": ...}
// with the actions below. To the page: "state" (rows, status line, lost-audio warning),
// "meters" and "error" messages, each an object whose "type" names it.
class WebControlCodec
{
public:
    // Longer messages are refused unread: a request is a few dozen bytes.
    static constexpr qsizetype MAX_REQUEST_BYTES = 1024;

    static inline const QString ON_AIR = QStringLiteral("on-air");
    static inline const QString CUE_ON = QStringLiteral("cue-on");
    static inline const QString CUE_OFF = QStringLiteral("cue-off");
    static inline const QString MUTE = QStringLiteral("mute");
    static inline const QString UNMUTE = QStringLiteral("unmute");
    static inline const QString REMOVE = QStringLiteral("remove");

    static inline const QString TYPE_STATE = QStringLiteral("state");
    static inline const QString TYPE_METERS = QStringLiteral("meters");
    static inline const QString TYPE_ERROR = QStringLiteral("error");

    // The request, or why it is none.
    using Decoded = std::variant<WebControlRequest, QString>;
    static Decoded decode(QByteArrayView text);
    static QString actionName(WebControlRequest::Action action);

    // state: the object that WebControlState builds; "type" is added.
    static QByteArray encodeState(QJsonObject state);
    // Levels from 0 to 100; a NaN incoming level (the reporter gives none) goes as null.
    static QByteArray encodeMeters(double incoming, double outgoing);
    static QByteArray encodeError(const QString& text);
};
