/*
 * Gives each stream a playback together with a function that makes its output, either from the
 * given factory or as a default AudioOutput.
 */
#include "MediaRtmpFactory.h"

#include "AudioOutput.h"

#include "platform/rtmp/NetStream.h"

MediaRtmpFactory::MediaRtmpFactory(Clock& clock, OutputFactory makeOutput)
    : RtmpFactory(clock), _makeOutput(std::move(makeOutput))
{
    if (!_makeOutput)
        _makeOutput = [this] { return std::make_unique<AudioOutput>(this->clock()); };
}

MediaRtmpFactory::MediaRtmpFactory(Clock& clock, OutputDeviceChoice& output)
    : MediaRtmpFactory(clock, [&output] { return std::make_unique<AudioOutput>(output); })
{
}

void MediaRtmpFactory::preparePlayback(NetStream& stream)
{
    stream.setAudioPlayback(std::make_unique<AudioPlayback>(
        clock(), [this, &stream]() -> std::unique_ptr<IAudioOutput> {
            // Runs when the playback asks for an output, so it uses the wrapper set at that time,
            // and none if none is set.
            std::unique_ptr<IAudioOutput> output = _makeOutput();
            if (output && _wrapOutput)
                output = _wrapOutput(std::move(output), stream);
            return output;
        }));
}
