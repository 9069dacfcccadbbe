#pragma once

#include "AudioPlayback.h"

class OutputDeviceChoice;

#include "platform/rtmp/RtmpFactory.h"

// Makes the real RTMP objects, each stream with an AudioPlayback that plays what it receives.
// The playback opens its output only when audio arrives, so a stream that publishes holds none.
class MediaRtmpFactory final : public RtmpFactory
{
public:
    using OutputFactory = AudioPlayback::OutputFactory;

    // makeOutput: where each stream plays; by default the system's default output device.
    explicit MediaRtmpFactory(Clock& clock, OutputFactory makeOutput = {});
    // Every stream plays on the choice's device, following it.
    MediaRtmpFactory(Clock& clock, OutputDeviceChoice& output);

protected:
    void preparePlayback(NetStream& stream) override;

private:
    OutputFactory _makeOutput;
};
