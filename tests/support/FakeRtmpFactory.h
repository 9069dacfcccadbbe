#pragma once

#include "platform/rtmp/IRtmpFactory.h"

class FakeMediaServer;

// Makes the fakes of one FakeMediaServer; the server lists what was made.
class FakeRtmpFactory final : public IRtmpFactory
{
public:
    explicit FakeRtmpFactory(FakeMediaServer& server) : _server(server) {}

    std::unique_ptr<INetConnection> createConnection() override;
    std::unique_ptr<INetStream> createStream(INetConnection* connection) override;
    std::unique_ptr<IRemoteSharedObject> getRemote(const QString& name, const QString& uri,
                                                   bool persistent) override;

private:
    FakeMediaServer& _server;
};
