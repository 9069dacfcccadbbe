#pragma once

#include "IAudioTagSource.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>

struct RtmpMessage;

// Sends the tags of an attached audio source as audio messages of one published stream.
// The source is asked for tags (addTagConsumer) while a source is attached and the stream
// publishes; timestamps are moved so that each publish starts at 0 and never go back. An AAC
// source's sequence header goes out at the start of each publish, also when the source sent it
// before the server accepted the publish: without it nobody can decode the stream.
class StreamPublisher final : public QObject
{
    Q_OBJECT
public:
    static constexpr quint32 AUDIO_CHUNK_STREAM = 4;
    using Sender = std::function<void(const RtmpMessage& message)>;

    explicit StreamPublisher(Sender sender, QObject* parent = nullptr);
    ~StreamPublisher() override;

    void attach(IAudioTagSource* source);
    IAudioTagSource* source() const { return _source; }
    // Publishing on stream id, or (0) not.
    void setStream(quint32 streamId);
    // Tags go out only once the server has accepted the publish.
    void setAccepted(bool accepted) { _accepted = accepted; }

private:
    void updateConsumer();
    void onTag(quint32 timestampMs, const QByteArray& body);
    void sendAudio(quint32 timestamp, const QByteArray& body);

    Sender _send;
    QPointer<IAudioTagSource> _source;
    bool _consuming = false;
    bool _accepted = false;
    quint32 _streamId = 0;
    bool _haveFirst = false;
    quint32 _first = 0;
    quint32 _last = 0;
    QByteArray _aacSequenceHeader;
};
