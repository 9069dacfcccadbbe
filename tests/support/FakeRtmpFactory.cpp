/*
 * Creates connections, streams and shared objects that all refer to the same server, so they can
 * meet there. The caller owns each object.
 */
#include "FakeRtmpFactory.h"

#include "FakeMediaServer.h"
#include "FakeNetConnection.h"
#include "FakeNetStream.h"
#include "FakeSharedObject.h"

std::unique_ptr<INetConnection> FakeRtmpFactory::createConnection()
{
    return std::make_unique<FakeNetConnection>(_server);
}

std::unique_ptr<INetStream> FakeRtmpFactory::createStream(INetConnection* connection)
{
    auto* fake = qobject_cast<FakeNetConnection*>(connection);
    // The cast yields null for a null or foreign connection, which debug builds stop here.
    Q_ASSERT_X(fake, "FakeRtmpFactory::createStream", "streams need a FakeNetConnection");
    return std::make_unique<FakeNetStream>(_server, fake);
}

std::unique_ptr<IRemoteSharedObject> FakeRtmpFactory::getRemote(const QString& name,
                                                                const QString& uri, bool persistent)
{
    return std::make_unique<FakeSharedObject>(_server, name, uri, persistent);
}
