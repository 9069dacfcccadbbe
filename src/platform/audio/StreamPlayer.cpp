/*
 * Plays an RTMP stream in two steps: play() opens a connection to the application, and the stream
 * is created only once that connection reports success. Status codes from both are passed on
 * through status(), and those that end playback go to finish(). finish() only reports; the
 * connection and stream stay until stop(), the next play() or destruction.
 */
#include "StreamPlayer.h"

#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/INetStream.h"
#include "platform/rtmp/IRtmpFactory.h"

StreamPlayer::StreamPlayer(IRtmpFactory& factory, QObject* parent)
    : QObject(parent), _factory(factory)
{
}

StreamPlayer::~StreamPlayer()
{
    stop();
}

bool StreamPlayer::play(const QString& url, double bufferTime)
{
    const qsizetype cut = url.lastIndexOf(u'/');
    if (!url.startsWith(QLatin1String("rtmp")) || cut < 0 || cut == url.size() - 1 ||
        url.left(cut).endsWith(QLatin1Char('/')))
        return false;
    stop();
    // stop() has just set this flag, and left so it would swallow the end of the new playback.
    _finished = false;
    _streamName = url.mid(cut + 1);
    _bufferTime = bufferTime;
    _connection = _factory.createConnection();
    connect(_connection.get(), &INetConnection::netStatus, this, &StreamPlayer::onConnectionStatus);
    connect(_connection.get(), &INetConnection::ioError, this,
            [this](const QString& text) { emit status(QStringLiteral("IOError"), text); });
    _connection->connect(url.left(cut));
    return true;
}

void StreamPlayer::stop()
{
    // Closing reports statuses of its own; they are not news to whoever stopped.
    _finished = true;
    // The stream goes before the connection it was created on. Each is disconnected before it is
    // closed, so its closing statuses do not reach the slots here.
    if (_stream) {
        _stream->disconnect(this);
        _stream->close();
        _stream.reset();
    }
    if (_connection) {
        _connection->disconnect(this);
        _connection->close();
        _connection.reset();
    }
}

void StreamPlayer::onConnectionStatus(const QString& code, const QVariantMap& info)
{
    emit status(code, info.value(QStringLiteral("description")).toString());
    if (code == QLatin1String("NetConnection.Connect.Success")) {
        _stream = _factory.createStream(_connection.get());
        // The settings and the status slot are in place before play(), so they apply from the
        // start and no early status is missed.
        _stream->setBufferTime(_bufferTime);
        _stream->setReliableAudio(false);
        _stream->setUseJitterBuffer(true);
        _stream->setUseHardwareDecoder(true);
        connect(_stream.get(), &INetStream::netStatus, this, &StreamPlayer::onStreamStatus);
        _stream->play(_streamName);
    } else if (code != QLatin1String("NetConnection.Connect.NetworkChange")) {
        finish(false);
    }
}

void StreamPlayer::onStreamStatus(const QString& code, const QVariantMap& info)
{
    emit status(code, info.value(QStringLiteral("description")).toString());
    if (code == QLatin1String("NetStream.Play.UnpublishNotify") ||
        code == QLatin1String("NetStream.Play.Stop"))
        finish(true);
    else if (code == QLatin1String("NetStream.Play.StreamNotFound") ||
             code == QLatin1String("NetStream.Play.Failed") ||
             code == QLatin1String("NetStream.Failed"))
        finish(false);
}

void StreamPlayer::finish(bool ok)
{
    // One ending often brings several codes, such as a failed stream and then a closed connection;
    // the first one decides the result.
    if (_finished)
        return;
    _finished = true;
    emit finished(ok);
}
