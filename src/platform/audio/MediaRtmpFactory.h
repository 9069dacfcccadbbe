#pragma once

#include "AudioPlayback.h"

class NetStream;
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

    // Gives each output a stream opens, as it opens it, to wrap (a measuring tap, say); the
    // stream has its name by then. Applies to outputs opened from now on.
    using OutputWrapper = std::function<std::unique_ptr<IAudioOutput>(
        std::unique_ptr<IAudioOutput> output, const NetStream& stream)>;
    void setOutputWrapper(OutputWrapper wrapper) { _wrapOutput = std::move(wrapper); }

protected:
    void preparePlayback(NetStream& stream) override;

private:
    OutputFactory _makeOutput;
    OutputWrapper _wrapOutput;
};
