#pragma once

#include <QString>

#include <memory>

class INetConnection;
class INetStream;
class IRemoteSharedObject;

// Makes the RTMP objects that connections use, so tests can give in-memory ones.
class IRtmpFactory
{
public:
    virtual ~IRtmpFactory() = default;

    virtual std::unique_ptr<INetConnection> createConnection() = 0;
    virtual std::unique_ptr<INetStream> createStream(INetConnection* connection) = 0;
    // uri: the address of the connection it will be joined on.
    virtual std::unique_ptr<IRemoteSharedObject> getRemote(const QString& name, const QString& uri,
                                                           bool persistent) = 0;
};
