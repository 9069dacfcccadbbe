/*
 * Adds up silent seconds frame by frame and returns only the moments when the warning goes up or
 * comes down.
 */
#include "LostAudioWatch.h"

#include "receiver/models/ChannelSlot.h"

LostAudioWatch::Change LostAudioWatch::frame(double seconds, const ChannelSlot* activeSlot,
                                             double level)
{
    // Comparisons with NaN are false, so a missing level never counts as silence.
    const bool silent =
        activeSlot && !activeSlot->blnMute() && level <= 0 && activeSlot->numDelay() <= 0;
    if (silent) {
        _timeWithoutIncomingAudio += seconds;
        // With frames of 0.5 s the tenth silent one reaches 5.0 and returns Raised; the eleventh
        // returns None because _warningUp is set.
        if (_timeWithoutIncomingAudio >= INCOMING_AUDIO_ALERT_TIMEOUT && !_warningUp) {
            _warningUp = true;
            return Change::Raised;
        }
        return Change::None;
    }
    _timeWithoutIncomingAudio = 0;
    if (!_warningUp)
        return Change::None;
    _warningUp = false;
    return Change::Cleared;
}
