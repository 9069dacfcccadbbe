#pragma once

#include "platform/rtmp/IRtmpFactory.h"

class OnAirRecorder;

// Makes the RTMP objects through another factory and hands the audio every played stream
// receives to the on-air recorder as well; the stream's own playback is left as it is.
class RecordingRtmpFactory final : public IRtmpFactory
{
public:
    RecordingRtmpFactory(IRtmpFactory& factory, OnAirRecorder& recorder);

    std::unique_ptr<INetConnection> createConnection() override;
    std::unique_ptr<INetStream> createStream(INetConnection* connection) override;
    std::unique_ptr<IRemoteSharedObject> getRemote(const QString& name, const QString& uri,
                                                   bool persistent) override;

private:
    IRtmpFactory& _factory;
    OnAirRecorder& _recorder;
};
