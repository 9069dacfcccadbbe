/*
 * Holds the state of one stream id and receives the live events meant for it. The application sets
 * mode, name and attachment, while the overrides send through the session, which is kept by
 * reference and so has to outlive the stream.
 */
#pragma once

#include "sandbox/media/ILiveStreamPlayer.h"

#include <QString>

#include <memory>

class ServerSession;

// One stream id of a client connection: idle, playing or publishing under a name.
class ServerStream final : public ILiveStreamPlayer
{
public:
    enum class Mode
    {
        Idle,
        Playing,
        Publishing
    };

    // What an application keeps for a stream (a recording being paced).
    class Attachment
    {
    public:
        // Virtual because the stream deletes a derived attachment through this base.
        virtual ~Attachment() = default;
    };

    ServerStream(ServerSession& session, quint32 id) : _session(session), _id(id) {}

    ServerSession& session() const { return _session; }
    quint32 id() const { return _id; }
    Mode mode() const { return _mode; }
    QString name() const { return _name; }
    // Going idle clears the name, even when one is passed. Attachment, buffer length and the audio
    // switch stay as they were.
    void setMode(Mode mode, const QString& name = {})
    {
        _mode = mode;
        _name = mode == Mode::Idle ? QString() : name;
    }
    quint32 bufferLengthMs() const { return _bufferLengthMs; }
    void setBufferLengthMs(quint32 ms) { _bufferLengthMs = ms; }
    bool receivesAudio() const { return _receiveAudio; }
    void setReceiveAudio(bool on) { _receiveAudio = on; }

    Attachment* attachment() const { return _attachment.get(); }
    // Takes ownership; the attachment held before is destroyed, and null just removes it.
    void setAttachment(std::unique_ptr<Attachment> attachment)
    {
        _attachment = std::move(attachment);
    }

    void livePublishStarted(const QString& name) override;
    void livePublishStopped(const QString& name) override;
    void liveAudio(quint32 timestampMs, const QByteArray& body) override;
    void liveData(quint32 timestampMs, const QByteArray& amf0Body) override;

private:
    ServerSession& _session;
    quint32 _id;
    Mode _mode = Mode::Idle;
    QString _name;
    quint32 _bufferLengthMs = 0;
    bool _receiveAudio = true;
    std::unique_ptr<Attachment> _attachment;
};
