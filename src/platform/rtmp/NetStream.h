#pragma once

#include "INetStream.h"

#include <QPointer>

#include <memory>
#include <optional>

class IAudioPlayback;
class INetConnection;
class NetConnection;
class StreamPublisher;
struct RtmpCommand;
struct RtmpMessage;
struct UserControl;

// A live stream on a NetConnection, created on the server at the first play or publish.
// A stream that plays or publishes when its connection's session ends does so again, on a
// new server stream, when the connection connects again; close() ends that.
class NetStream final : public INetStream
{
    Q_OBJECT
public:
    static constexpr quint32 COMMAND_CHUNK_STREAM = 8;
    // The start argument of play: the live stream if there is one, else a recorded one.
    static constexpr double PLAY_START_MS = -2000;

    explicit NetStream(INetConnection* connection, QObject* parent = nullptr);
    ~NetStream() override;

    void play(const QString& name) override;
    void publish(const QString& name, const QString& type = QStringLiteral("live")) override;
    void close() override;

    void setBufferTime(double seconds) override;
    double bufferTime() const override { return _bufferTime; }
    void receiveAudio(bool on) override;
    void setVolume(double volume) override;
    void setReliableAudio(bool reliable) override;
    void setUseHardwareDecoder(bool preferred) override { _hardwareDecoder = preferred; }
    void setUseJitterBuffer(bool on) override;
    void attachAudio(IAudioTagSource* source) override;
    double liveDelay() const override;
    double bufferLength() const override;
    void setCallHandler(CallHandler handler) override { _callHandler = std::move(handler); }

    // What plays the received audio; it gets the stream's settings at once.
    void setAudioPlayback(std::unique_ptr<IAudioPlayback> playback);
    IAudioPlayback* audioPlayback() const { return _playback.get(); }
    bool prefersHardwareDecoder() const { return _hardwareDecoder; }
    // 0 until the server has created the stream.
    quint32 streamId() const { return _streamId; }
    bool isPublishing() const { return _mode == Mode::Publish; }
    // The name last played or published; empty before.
    const QString& name() const { return _name; }

signals:
    // Every audio message received while audio is on, whether or not a playback is set.
    void audioMessage(quint32 timestampMs, const QByteArray& body);

private:
    enum class Mode
    {
        Idle,
        Play,
        Publish
    };

    void start(Mode mode, const QString& name, const QString& type);
    void requestStream();
    void onStreamCreated(quint32 id);
    void begin();
    void onSessionStarted();
    void onSessionEnded();
    void onMessage(const RtmpMessage& message);
    void onStatus(const RtmpCommand& command);
    void onControl(const UserControl& event);
    void sendBufferLength();
    void reportStatus(const QString& code, const QVariantMap& info);
    void reportFailure(const QString& description);

    QPointer<NetConnection> _connection;
    std::unique_ptr<IAudioPlayback> _playback;
    std::unique_ptr<StreamPublisher> _publisher;
    CallHandler _callHandler;
    Mode _mode = Mode::Idle;
    QString _name;
    QString _publishType;
    quint32 _streamId = 0;
    bool _creating = false;
    quint64 _generation = 0; // which createStream answer is still wanted
    double _bufferTime = 0;
    double _volume = 1;
    bool _receiveAudio = true;
    bool _reliable = true;
    bool _jitterBuffer = false;
    bool _hardwareDecoder = false;
};
