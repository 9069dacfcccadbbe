/*
 * Plays or publishes one name at a time on a fake connection and reports the outcome as queued
 * status codes. Both play and publish first end what the stream was doing, then check the
 * connection and its room before registering with the server, which keeps the names and players.
 * The _playing and _publishing flags are what the server counts as a busy stream.
 */
#include "FakeNetStream.h"

#include "FakeMediaServer.h"
#include "FakeNetConnection.h"

FakeNetStream::FakeNetStream(FakeMediaServer& server, FakeNetConnection* connection)
    : _server(server), _connection(connection)
{
    _server.registerStream(this);
}

FakeNetStream::~FakeNetStream()
{
    // Runs while the server's QPointers still point to this stream, so it can be found and
    // removed; they are cleared only later, in QObject's destructor.
    stopByServer();
}

void FakeNetStream::play(const QString& name)
{
    stopByServer();
    _closed = false;
    _playName = name;
    ++_playCount;
    if (!_connection || !_connection->isConnected()) {
        emitStatus(QStringLiteral("NetStream.Play.Failed"));
        return;
    }
    if (!_server.hasRoomOn(_connection)) {
        emitStatus(QStringLiteral("NetStream.Failed"));
        return;
    }
    _playing = true;
    _server.startPlaying(this, name);
    emitStatus(QStringLiteral("NetStream.Play.Reset"));
    emitStatus(QStringLiteral("NetStream.Play.Start"));
}

void FakeNetStream::publish(const QString& name, const QString& type)
{
    stopByServer();
    _closed = false;
    _publishName = name;
    _publishType = type;
    if (_connection && _connection->isConnected() && !_server.hasRoomOn(_connection)) {
        emitStatus(QStringLiteral("NetStream.Failed"));
        return;
    }
    // The order matters: startPublishing takes the name as a side effect, so it is reached only
    // when connected. A missing connection gives the same code as a taken name.
    if (!_connection || !_connection->isConnected() || !_server.startPublishing(this, name)) {
        emitStatus(QStringLiteral("NetStream.Publish.BadName"));
        return;
    }
    _publishing = true;
    emitStatus(QStringLiteral("NetStream.Publish.Start"));
}

void FakeNetStream::close()
{
    stopByServer();
    _closed = true;
}

// Safe to repeat, as each flag is cleared before the server is told. It leaves _closed alone,
// which only close() sets, and queues no status for this stream itself.
void FakeNetStream::stopByServer()
{
    if (_publishing) {
        _publishing = false;
        _server.stopPublishing(this);
    }
    if (_playing) {
        _playing = false;
        _server.stopPlaying(this);
    }
}

void FakeNetStream::emitStatus(const QString& code)
{
    _server.deliver(this, [this, code] {
        const bool error = code.endsWith(QLatin1String("BadName")) ||
                           code.endsWith(QLatin1String("Failed")) ||
                           code.endsWith(QLatin1String("StreamNotFound"));
        QVariantMap info{
            {QStringLiteral("code"), code},
            {QStringLiteral("level"), error ? QStringLiteral("error") : QStringLiteral("status")}};
        emit netStatus(code, info);
    });
}

// Calls the handler at once, unlike emitStatus, which goes through the delivery queue.
void FakeNetStream::dataCall(const QString& name, const QVariantList& args)
{
    if (_callHandler)
        _callHandler(name, args);
}
