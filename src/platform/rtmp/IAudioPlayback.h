#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// What plays the audio of a stream: fed with the audio messages as they arrive.
class IAudioPlayback
{
public:
    virtual ~IAudioPlayback() = default;

    // body: the whole audio message payload (FLV audio header byte, then data).
    virtual void pushAudio(quint32 timestampMs, const QByteArray& body) = 0;
    virtual void setBufferTime(double seconds) = 0;
    virtual void setReceiveAudio(bool on) = 0;
    virtual void setVolume(double volume) = 0;
    virtual void setJitterBuffer(bool on) = 0;
    virtual void setReliable(bool reliable) = 0;
    // Seconds of received audio not yet heard, in the device too; the silence a device is
    // fed between arrivals is none of it, so this is 0 once no audio comes.
    virtual double liveDelay() const = 0;
    // Seconds of audio waiting in the buffer.
    virtual double bufferLength() const = 0;
    virtual void stop() = 0;
    // Peak level of the audio being played, 0 to 100; -1 before any plays.
    virtual double activityLevel() const { return -1; }

    // Receives the buffer's own status codes ("NetStream.Buffer.Empty", "NetStream.Buffer.Full"),
    // which the stream reports beside the server's.
    using StatusHandler = std::function<void(const QString& code)>;
    virtual void setStatusHandler(StatusHandler handler) { static_cast<void>(handler); }
};
