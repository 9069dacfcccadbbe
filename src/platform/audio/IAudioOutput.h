#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// Where played audio goes: a sound device, or a simulated one. The playback tops it up when the
// device has room, and wakes for it only when the device will want more.
class IAudioOutput
{
public:
    virtual ~IAudioOutput() = default;

    // Opens the device; false, with error() saying why, when it cannot play.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual QString error() const = 0;

    virtual int sampleRate() const = 0;
    virtual int channelCount() const = 0;
    // How often the device wants topping up, and how many frames it takes at a time.
    virtual qint64 periodMs() const = 0;
    qint64 periodFrames() const { return periodMs() * sampleRate() / 1000; }

    // Frames the device can take now.
    virtual qint64 framesWanted() = 0;
    // Interleaved 16-bit samples.
    virtual void write(const qint16* samples, qint64 frames) = 0;
    // Seconds of audio handed over but not yet heard.
    virtual double bufferedSeconds() const = 0;
    // Milliseconds until the device can take frames more; 0 when it can now; -1 when the
    // device asks for audio itself, through the wanted handler.
    virtual qint64 msUntilFree(qint64 frames) const = 0;
    // Called by a device that asks for audio as it frees space, so the playback tops it up
    // then and keeps no timer of its own.
    virtual void setWantedHandler(std::function<void()> handler) { Q_UNUSED(handler); }
    // Called when the device stops playing by itself (false: the sound server or the device went
    // away) and when it plays again (true), which a device that reopens by itself tells.
    virtual void setAvailabilityHandler(std::function<void(bool playing)> handler)
    {
        Q_UNUSED(handler);
    }
    // A sound card must be kept fed with silence or it re-buffers; a device that simply waits
    // for the next sample needs nothing while there is nothing to play.
    virtual bool needsSilence() const { return true; }
};
