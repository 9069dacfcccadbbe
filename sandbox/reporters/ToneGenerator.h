#pragma once

#include <QtGlobal>

#include <vector>

// A reporter's voice: a sine of one pitch with a slow swell, so level meters move while the
// pitch stays put, or a steady reference tone of a given pitch and peak level. Either wavers
// in pitch by a hair, as a voice does: a speech codec's decoder that joins the stream late
// follows a perfectly pure tone badly (it grows to full scale), and a live stream is always
// joined late.
class ToneGenerator
{
public:
    static constexpr double WAVER_HZ = 5;
    static constexpr double WAVER_DEPTH_HZ = 1.5;

    ToneGenerator(double pitchHz, int sampleRate);

    // The pitch now: the reporter's own or the reference tone's.
    double pitchHz() const { return _steady ? _steadyPitchHz : _pitchHz; }
    int sampleRate() const { return _sampleRate; }

    // A steady tone at a peak level of dbfs (a sine of -23 dBFS reads -23 LUFS heard on both
    // loudspeakers at 1 kHz), until setSwell().
    void setSteady(double pitchHz, double dbfs);
    void setSwell();
    bool isSteady() const { return _steady; }
    double steadyDbfs() const { return _steadyDbfs; }

    // The next count samples, 16-bit mono.
    std::vector<qint16> generate(int count);
    // Peak of the last block generated, 0 to 100.
    int lastLevel() const { return _lastLevel; }

private:
    double _pitchHz;
    int _sampleRate;
    bool _steady = false;
    double _steadyPitchHz = 0;
    double _steadyDbfs = 0;
    qint64 _position = 0;
    double _phase = 0;
    int _lastLevel = 0;
};
