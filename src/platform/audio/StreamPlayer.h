#pragma once

#include <QObject>
#include <QString>

#include <memory>

class INetConnection;
class INetStream;
class IRtmpFactory;

// Plays one live stream by address: connects to its application, plays it with the live
// settings (reliable audio off, jitter buffer on, hardware decoding preferred) and ends when the
// publisher stops, the stream is refused or the connection is lost.
class StreamPlayer final : public QObject
{
    Q_OBJECT
public:
    explicit StreamPlayer(IRtmpFactory& factory, QObject* parent = nullptr);
    ~StreamPlayer() override;

    // url: "rtmp://host[:port]/app/stream". False, doing nothing, when it names no stream.
    bool play(const QString& url, double bufferTime = 0);
    void stop();
    // Null until the connection is up.
    INetStream* stream() const { return _stream.get(); }

signals:
    // Every status code of the connection and of the stream.
    void status(const QString& code, const QString& description);
    // The publisher stopped (true), or playing failed (false). Sent once.
    void finished(bool ok);

private:
    void onConnectionStatus(const QString& code, const QVariantMap& info);
    void onStreamStatus(const QString& code, const QVariantMap& info);
    void finish(bool ok);

    IRtmpFactory& _factory;
    std::unique_ptr<INetConnection> _connection;
    std::unique_ptr<INetStream> _stream;
    QString _streamName;
    double _bufferTime = 0;
    bool _finished = false;
};
