#pragma once

#include "IRtmpFactory.h"

class Clock;
class NetStream;

// Makes the real RTMP objects. A subclass (the audio engine's) attaches what plays the
// received audio by overriding preparePlayback().
class RtmpFactory : public IRtmpFactory
{
public:
    explicit RtmpFactory(Clock& clock);

    std::unique_ptr<INetConnection> createConnection() override;
    std::unique_ptr<INetStream> createStream(INetConnection* connection) override;
    std::unique_ptr<IRemoteSharedObject> getRemote(const QString& name, const QString& uri,
                                                   bool persistent) override;

protected:
    // Called for every stream made here, before it is handed out.
    virtual void preparePlayback(NetStream& stream) { static_cast<void>(stream); }
    Clock& clock() const { return _clock; }

private:
    Clock& _clock;
};
