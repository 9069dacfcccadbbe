/*
 * Measures live streams on their way to the output, and the cue as the microphones send it.
 * outputWrapper and cueTap return functions that hold this object, so it must outlive their use.
 * The wrapper starts both analysers afresh for a new stream and keeps the last readings of the one
 * before, which readingsOfUser can still find. answer and reply turn the figures into JSON.
 */
#include "OnAirLoudness.h"

#include "receiver/BroadcastPreferences.h"
#include "shared/net/ChannelProtocol.h"
#include "shared/utils/ServiceLocator.h"

#include "platform/audio/LoudnessTapOutput.h"
#include "platform/rtmp/NetStream.h"

using namespace Qt::Literals::StringLiterals;

OnAirLoudness::OnAirLoudness(QObject* parent) : QObject(parent) {}

OnAirLoudness::~OnAirLoudness() = default;

MediaRtmpFactory::OutputWrapper OnAirLoudness::outputWrapper()
{
    return [this](std::unique_ptr<IAudioOutput> output,
                  const NetStream& stream) -> std::unique_ptr<IAudioOutput> {
        if (!_enabled || !stream.name().startsWith(ChannelProtocol::LIVE_STREAM_PREFIX))
            return output;
        // The same user back on air (a new stream after a reconnection) goes on counting.
        if (stream.name() != _streamName) {
            _previousStreamName = _streamName;
            // Taken before the reset below. Only one stream back is held: after A, B and then C,
            // B's figures are here and A's are gone.
            _previous = _onAir.readings();
            _streamName = stream.name();
            _onAir.reset();
            _cue.reset();
            // Sent after the resets, so a listener that reads the figures does not get those of
            // the stream before.
            emit onAirStreamChanged(_streamName);
        }
        return std::make_unique<LoudnessTapOutput>(std::move(output), _onAir);
    };
}

Microphone::SampleTap OnAirLoudness::cueTap()
{
    return [this](const qint16* samples, qint64 count, int rate) {
        if (_enabled)
            _cue.add(samples, count, rate, 1);
    };
}

LoudnessReadings OnAirLoudness::readingsOfUser(const QString& userId) const
{
    const auto isOf = [&userId](const QString& name) {
        // The dash is part of the match, so user "12" is not found in a name ending in "-312".
        return name.startsWith(ChannelProtocol::LIVE_STREAM_PREFIX) && name.endsWith(u'-' + userId);
    };
    if (isOf(_streamName))
        return onAir();
    if (isOf(_previousStreamName))
        return _previous;
    return {};
}

void OnAirLoudness::flush()
{
    _onAir.flush();
    _cue.flush();
}

std::optional<QJsonObject> OnAirLoudness::answer(const QString& action, const QJsonObject&)
{
    if (action != GET_LOUDNESS)
        return std::nullopt;
    const OnAirLoudness* loudness = ServiceLocator::getService<OnAirLoudness>();
    return loudness ? loudness->toJson() : reply({}, {});
}

QJsonObject OnAirLoudness::reply(const LoudnessReadings& onAir, const LoudnessReadings& cue)
{
    return {{u"action"_s, GET_LOUDNESS},
            {u"on_air"_s, onAir.toJson()},
            {u"cue"_s, cue.toJson()},
            {u"target"_s, BroadcastPreferences::loudnessTarget()},
            {u"true_peak_limit"_s, BroadcastPreferences::truePeakLimit()}};
}
