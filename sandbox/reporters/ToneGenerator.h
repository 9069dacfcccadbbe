#pragma once

#include <QtGlobal>

#include <vector>

// A sine tone of one pitch with a slow swell, so level meters move while the pitch stays put.
class ToneGenerator
{
public:
    ToneGenerator(double pitchHz, int sampleRate);

    double pitchHz() const { return _pitchHz; }
    int sampleRate() const { return _sampleRate; }

    // The next count samples, 16-bit mono.
    std::vector<qint16> generate(int count);
    // Peak of the last block generated, 0 to 100.
    int lastLevel() const { return _lastLevel; }

private:
    double _pitchHz;
    int _sampleRate;
    qint64 _position = 0;
    int _lastLevel = 0;
};
