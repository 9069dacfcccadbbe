#pragma once

#include "platform/rtmp/AmfValue.h"

#include <QByteArray>
#include <QString>

class ServerSession;
class ServerStream;
struct RtmpCommand;
struct SharedObjectMessage;

// One application of the media server ("Pendrake", "cfx/st"): what a connected client's
// streams and shared-object messages do.
class RtmpApplication
{
public:
    virtual ~RtmpApplication() = default;

    virtual QString name() const = 0;
    // A client connected; false refuses it.
    virtual bool accept(ServerSession& session) = 0;
    // The client went; everything it held goes with it.
    virtual void sessionEnded(ServerSession& session) = 0;

    virtual void play(ServerStream& stream, const QString& name) = 0;
    virtual void publish(ServerStream& stream, const QString& name, const QString& type) = 0;
    // closeStream, deleteStream, a new play or publish on the same stream, or the end.
    virtual void stop(ServerStream& stream) = 0;
    virtual void audio(ServerStream& stream, quint32 timestamp, const QByteArray& body) = 0;
    // "onMetaData" of a publisher, in its AMF0 form.
    virtual void metaData(ServerStream& stream, const QByteArray& amf0Body) = 0;
    virtual void sharedObject(ServerSession& session, const SharedObjectMessage& message) = 0;

    // Milliseconds without a message after which a client is dropped; 0: never.
    virtual qint64 idleTimeoutMs() const { return 0; }
    // Whether the client is busy although it sends nothing (a recording plays).
    virtual bool isBusy(const ServerSession&) const { return false; }
    // The length in seconds that "getStreamLength" answers.
    virtual double streamLength(const QString&) const { return 0; }
};
