#pragma once

#include <QtGlobal>

#include <vector>

class Clock;

// Decoded audio waiting for the output device, in the output's format.
//
// Playback starts once the buffer time is queued, and no sooner than the queue lasts until the
// next message is due plus the arrival jitter and a device period, so that the sound does not
// break. An underrun plays silence and buffers again. Unless audio must be
// reliable, audio beyond that level is dropped, oldest first: at once when a burst overfills
// the buffer, and at the end of each second whose lowest level stood above the need. So a
// stall followed by a burst leaves no lasting delay; and what a stall held back and arrives
// already later than the buffer covers is dropped as it comes, so it is never heard late. The
// jitter comes from arrival times on the clock against the messages' timestamps; a stall is not
// counted as jitter.
class JitterBuffer
{
public:
    JitterBuffer(Clock& clock, int sampleRate, int channels);

    void setBufferTime(double seconds);
    double bufferTime() const { return double(_bufferFrames) / _rate; }
    // Whether the start level follows the arrival jitter.
    void setAdaptive(bool on) { _adaptive = on; }
    // Reliable audio is never dropped; the delay then grows after a stall.
    void setReliable(bool reliable) { _reliable = reliable; }
    // Frames the device takes at a time.
    void setDevicePeriod(qint64 frames) { _periodFrames = qMax<qint64>(0, frames); }

    // A device that takes more than a period ahead holds part of the level: frames it holds
    // now, told before each push. The lowest level is then measured at arrivals.
    void setDeviceAhead(qint64 frames)
    {
        _deviceHoldsAhead = true;
        _deviceAhead = qMax<qint64>(0, frames);
    }
    // frames: frames of interleaved samples; timestampMs: stream time of the first.
    void push(const qint16* samples, qint64 frames, qint64 timestampMs);
    // Fills out with frames frames: queued audio first, silence for the rest.
    // Gives the frames of queued audio used.
    qint64 pull(qint16* out, qint64 frames);
    // Starts playing when it is time to; pull() does the same first.
    void update();
    // Milliseconds until playback would start with no more audio coming; 0 while playing, -1
    // when it waits for audio.
    qint64 msUntilStart() const;
    // Drops everything and buffers again.
    void clear();

    qint64 queuedFrames() const { return _size / _channels; }
    double queuedSeconds() const { return double(queuedFrames()) / _rate; }
    bool isPlaying() const { return _playing; }
    // What is queued when playback starts at the arrival of a message.
    qint64 startLevelFrames() const;
    qint64 jitterFrames() const
    {
        return _adaptive ? static_cast<qint64>(_jitterMs * _rate / 1000) : 0;
    }
    // The longest message of late: what one arrival brings.
    qint64 messageFrames() const { return _maxMessageFrames; }
    qint64 droppedFrames() const { return _dropped; }
    int underruns() const { return _underruns; }
    int sampleRate() const { return _rate; }
    int channels() const { return _channels; }

private:
    qint64 msToFrames(qint64 ms) const { return ms * _rate / 1000; }
    // What a message this late should find queued, on a device that holds audio ahead.
    qint64 levelNeededAt(double lateMs) const;
    void append(const qint16* samples, qint64 count);
    void dropFrames(qint64 frames);
    // Leading frames of the message just noted that a stall held back beyond what the buffer
    // covers.
    qint64 lateFramesAfterStall(qint64 frames) const;
    void noteArrival(qint64 frames, qint64 timestampMs);
    void rollWindow(qint64 now);
    double highDeviation();
    bool readyToStart(qint64 now) const;

    Clock& _clock;
    const int _rate;
    const int _channels;
    qint64 _bufferFrames = 0;
    qint64 _periodFrames = 0;
    bool _adaptive = true;
    bool _reliable = false;
    bool _playing = false;

    std::vector<qint16> _ring;
    size_t _head = 0;
    qint64 _size = 0; // samples

    // Window statistics, one second each; the previous window is kept beside the current.
    qint64 _windowStart = 0;
    bool _windowOpen = false;
    qint64 _floorFrames = -1; // lowest level after a pull in this window
    // Lateness: arrival time minus stream time. Its lowest value over two windows is the base
    // that jitter is measured from, so a drift between the clocks does not count as jitter.
    // Stream time runs on from the samples received while timestamps agree with it, since
    // timestamps are rounded to the millisecond.
    double _streamTimeMs = 0;
    bool _haveStreamTime = false;
    double _windowMinLateness = 0;
    bool _haveWindowLateness = false;
    double _previousMinLateness = 0;
    bool _havePreviousLateness = false;
    // Deviations of arrival from the base, this window's and the previous one's.
    std::vector<double> _windowDeviations;
    std::vector<double> _previousDeviations;
    std::vector<double> _scratch;
    double _windowTop = 0;
    double _windowSecond = 0;
    double _windowMaxDeviation = 0;
    double _jitterMs = 0;
    qint64 _windowMaxMessage = 0;
    qint64 _maxMessageFrames = 0;
    qint64 _lastArrivalMs = 0;
    qint64 _lastMessageFrames = 0;
    bool _inStallBurst = false;
    bool _stallEnded = false;
    bool _settling = false; // the next message after a burst sets the level
    double _lastDeviation = 0;
    bool _heldBack = false;     // the message just noted came after a pause or in a backlog
    qint64 _burstArrivalMs = 0; // when the stall's first message came
    double _burstStreamMs = 0;  // and its stream time
    bool _deviceHoldsAhead = false;
    qint64 _deviceAhead = 0;

    qint64 _owedDrop = 0; // excess that the device held when it was found
    qint64 _dropped = 0;
    int _underruns = 0;
};
