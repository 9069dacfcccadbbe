#pragma once

class ChannelSlot;

// The home screen's watch for lost incoming audio: frames of silence on the active, unmuted
// slot without measured delay add up; five seconds of them raise the warning, which stays up
// until audio (or delay, or a mute) comes back.
class LostAudioWatch
{
public:
    static constexpr double INCOMING_AUDIO_ALERT_TIMEOUT = 5.0;

    enum class Change
    {
        None,
        Raised,
        Cleared
    };

    // One displayed frame of the given seconds; level is the incoming activity level (NaN when
    // the field client gives none, which never counts as silence).
    Change frame(double seconds, const ChannelSlot* activeSlot, double level);

    bool warningUp() const { return _warningUp; }
    double timeWithoutIncomingAudio() const { return _timeWithoutIncomingAudio; }

private:
    double _timeWithoutIncomingAudio = 0;
    bool _warningUp = false;
};
