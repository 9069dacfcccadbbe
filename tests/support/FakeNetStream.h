/*
 * Declares a stream that moves no media: play and publish change flags and inform the server, and
 * the settings are plain fields. The interface's setters pair with getters for tests, while delay
 * and buffer length run the other way, set by a test and read through the interface.
 */
#pragma once

#include "platform/rtmp/IAudioTagSource.h"
#include "platform/rtmp/INetStream.h"

#include <QPointer>

class FakeMediaServer;
class FakeNetConnection;

// A stream on a FakeNetConnection. It keeps every setting it was given so tests can read them;
// live delay and buffer length are set by tests. Status reports come through the server's queue.
class FakeNetStream final : public INetStream
{
    Q_OBJECT
public:
    FakeNetStream(FakeMediaServer& server, FakeNetConnection* connection);
    ~FakeNetStream() override;

    void play(const QString& name) override;
    void publish(const QString& name, const QString& type = QStringLiteral("live")) override;
    void close() override;

    void setBufferTime(double seconds) override { _bufferTime = seconds; }
    double bufferTime() const override { return _bufferTime; }
    void receiveAudio(bool on) override { _receiveAudio = on; }
    void setVolume(double volume) override { _volume = volume; }
    void setReliableAudio(bool reliable) override { _reliableAudio = reliable; }
    void setUseHardwareDecoder(bool preferred) override { _hardwareDecoder = preferred; }
    void setUseJitterBuffer(bool on) override { _jitterBuffer = on; }
    // Stores the source without registering as a tag consumer on it and without taking ownership.
    void attachAudio(IAudioTagSource* source) override { _audio = source; }
    double liveDelay() const override { return _liveDelay; }
    double bufferLength() const override { return _bufferLength; }
    void setCallHandler(CallHandler handler) override { _callHandler = std::move(handler); }

    // For tests.
    FakeNetConnection* connection() const { return _connection; }
    QString playName() const { return _playName; }
    // Counts every play() call, including those that fail for want of a connection.
    int playCount() const { return _playCount; }
    QString publishName() const { return _publishName; }
    QString publishType() const { return _publishType; }
    bool isPlaying() const { return _playing; }
    bool isPublishing() const { return _publishing; }
    // True from close() until the next play() or publish(). A stop by the server does not set it,
    // so a test can tell the two apart.
    bool isClosed() const { return _closed; }
    bool receivesAudio() const { return _receiveAudio; }
    double volume() const { return _volume; }
    bool reliableAudio() const { return _reliableAudio; }
    bool hardwareDecoder() const { return _hardwareDecoder; }
    bool jitterBuffer() const { return _jitterBuffer; }
    IAudioTagSource* audio() const { return _audio; }
    bool hasCallHandler() const { return static_cast<bool>(_callHandler); }
    void setLiveDelay(double seconds) { _liveDelay = seconds; }
    void setBufferLength(double seconds) { _bufferLength = seconds; }
    // Reports a status code through the server's queue.
    void emitStatus(const QString& code);
    // Runs the call handler at once on the caller's stack, unlike emitStatus(), which goes through
    // the queue. Without a handler the call is ignored.
    void dataCall(const QString& name, const QVariantList& args = {});

    // Used by the server.
    void stopByServer();

private:
    FakeMediaServer& _server;
    // Guarded, because the connection may be destroyed before the stream; play() and publish()
    // then report failure.
    QPointer<FakeNetConnection> _connection;
    // The names stay after a stop or a failed attempt, so they show what was last asked for and
    // not what is running.
    QString _playName;
    int _playCount = 0;
    QString _publishName;
    QString _publishType;
    // play() and publish() each stop the other activity before they start, so one stream does not
    // do both together.
    bool _playing = false;
    bool _publishing = false;
    bool _closed = false;
    double _bufferTime = 0.1;
    bool _receiveAudio = true;
    double _volume = 1.0;
    bool _reliableAudio = true;
    bool _hardwareDecoder = false;
    bool _jitterBuffer = false;
    // Becomes null by itself when the source is destroyed.
    QPointer<IAudioTagSource> _audio;
    double _liveDelay = 0;
    double _bufferLength = 0;
    CallHandler _callHandler;
};
