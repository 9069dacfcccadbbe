/*
 * Creates connections, streams and shared objects and passes their ownership to the caller.
 * Connections get the factory's clock, which is held by reference and must outlive its users.
 */
#include "RtmpFactory.h"

#include "NetConnection.h"
#include "NetStream.h"
#include "SharedObject.h"

#include <QNetworkInformation>

RtmpFactory::RtmpFactory(Clock& clock) : _clock(clock)
{
    // Lets connections tell of network changes; without a backend they just never do.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
}

std::unique_ptr<INetConnection> RtmpFactory::createConnection()
{
    return std::make_unique<NetConnection>(_clock);
}

std::unique_ptr<INetStream> RtmpFactory::createStream(INetConnection* connection)
{
    // preparePlayback() runs before the stream is returned, so a playback attached there is in
    // place before the caller can start to play.
    auto stream = std::make_unique<NetStream>(connection);
    preparePlayback(*stream);
    return stream;
}

std::unique_ptr<IRemoteSharedObject> RtmpFactory::getRemote(const QString& name, const QString& uri,
                                                            bool persistent)
{
    return std::make_unique<SharedObject>(name, uri, persistent);
}
