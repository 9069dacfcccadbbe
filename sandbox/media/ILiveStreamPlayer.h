#pragma once

#include <QByteArray>
#include <QString>

// A stream of a client session that plays a live stream by name.
class ILiveStreamPlayer
{
public:
    virtual ~ILiveStreamPlayer() = default;

    // A publisher began on the name the player waits for.
    virtual void livePublishStarted(const QString& name) = 0;
    virtual void livePublishStopped(const QString& name) = 0;
    // body: the audio message payload as the publisher sent it.
    virtual void liveAudio(quint32 timestampMs, const QByteArray& body) = 0;
    // An AMF0 data message ("onMetaData", ...) in its AMF0 form.
    virtual void liveData(quint32 timestampMs, const QByteArray& amf0Body) = 0;
};
