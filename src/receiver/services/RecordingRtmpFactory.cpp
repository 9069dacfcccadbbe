/*
 * Forwards each creation call to the wrapped factory; only createStream adds anything, tying a new
 * stream's audio and its end to the recorder under the stream's name.
 */
#include "RecordingRtmpFactory.h"

#include "OnAirRecorder.h"

#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/IRemoteSharedObject.h"
#include "platform/rtmp/NetStream.h"

RecordingRtmpFactory::RecordingRtmpFactory(IRtmpFactory& factory, OnAirRecorder& recorder)
    : _factory(factory), _recorder(recorder)
{
}

std::unique_ptr<INetConnection> RecordingRtmpFactory::createConnection()
{
    return _factory.createConnection();
}

std::unique_ptr<INetStream> RecordingRtmpFactory::createStream(INetConnection* connection)
{
    std::unique_ptr<INetStream> stream = _factory.createStream(connection);
    // The audio signal is taken from NetStream, so any other kind of stream passes through
    // unrecorded.
    auto* netStream = qobject_cast<NetStream*>(stream.get());
    if (!netStream)
        return stream;
    auto lastName = std::make_shared<QString>();
    QObject::connect(netStream, &NetStream::audioMessage, &_recorder,
                     [this, netStream, lastName](quint32 timestampMs, const QByteArray& body) {
                         *lastName = netStream->name();
                         _recorder.audio(*lastName, timestampMs, body);
                     });
    // QObject emits destroyed from its own destructor, when the NetStream part is gone and name()
    // can no longer be called, so the name seen with the last audio is used; it is empty if none
    // arrived.
    QObject::connect(netStream, &QObject::destroyed, &_recorder, [this, lastName] {
        if (!lastName->isEmpty())
            _recorder.streamEnded(*lastName);
    });
    return stream;
}

std::unique_ptr<IRemoteSharedObject>
RecordingRtmpFactory::getRemote(const QString& name, const QString& uri, bool persistent)
{
    return _factory.getRemote(name, uri, persistent);
}
