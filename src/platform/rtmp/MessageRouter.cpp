/*
 * Tests the message type first and the stream id second, so User Control, aggregate and
 * shared-object messages are handled the same on any stream. Of the rest, stream traffic is passed
 * on undecoded, and connection commands and data are decoded here. Routes are called directly, so
 * their effects, even the end of the session, happen before route() returns.
 */
#include "MessageRouter.h"

#include "AggregateMessage.h"
#include "CommandCodec.h"
#include "RtmpLog.h"
#include "SharedObjectMessage.h"
#include "UserControl.h"

void MessageRouter::route(const RtmpMessage& message) const
{
    switch (message.typeId) {
    case RtmpMessage::UserControl:
        // Pings are answered by the session.
        if (const auto event = UserControl::fromMessage(message)) {
            if (event->event != UserControl::PingRequest &&
                event->event != UserControl::PingResponse)
                _routes.streamControl(*event);
        }
        return;
    case RtmpMessage::Aggregate:
        if (const auto parts = AggregateMessage::split(message)) {
            for (const RtmpMessage& part : *parts) {
                if (!_routes.stillOpen())
                    return;
                route(part);
            }
        } else {
            qCWarning(lcRtmp) << "broken aggregate message dropped";
        }
        return;
    case RtmpMessage::SharedObjectAmf0:
    case RtmpMessage::SharedObjectAmf3: {
        QString error;
        if (const auto decoded = SharedObjectMessage::fromMessage(message, &error))
            _routes.sharedObject(*decoded);
        else
            qCWarning(lcRtmp) << "shared-object message dropped:" << error;
        return;
    }
    default:
        break;
    }
    // Audio and video go this way even on stream 0: the connection, not the router, knows which
    // stream is playing and can readdress them.
    if (message.streamId != 0 || message.typeId == RtmpMessage::Audio ||
        message.typeId == RtmpMessage::Video) {
        _routes.stream(message);
        return;
    }
    if (CommandCodec::isCommand(message.typeId) || CommandCodec::isData(message.typeId)) {
        QString error;
        if (const auto command = CommandCodec::decode(message, &error))
            _routes.command(*command);
        else
            qCWarning(lcRtmp) << "command dropped:" << error;
        return;
    }
    qCDebug(lcRtmp) << "ignored" << message;
}
