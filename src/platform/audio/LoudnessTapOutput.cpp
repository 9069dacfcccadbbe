/*
 * Passes each piece to the wrapped output, then gives the same samples to the analyser with that
 * output's rate and channel count.
 */
#include "LoudnessTapOutput.h"

#include "LoudnessAnalyser.h"

LoudnessTapOutput::LoudnessTapOutput(std::unique_ptr<IAudioOutput> output,
                                     LoudnessAnalyser& analyser)
    : _output(std::move(output)), _analyser(analyser)
{
}

void LoudnessTapOutput::write(const qint16* samples, qint64 frames)
{
    _output->write(samples, frames);
    _analyser.add(samples, frames, _output->sampleRate(), _output->channelCount());
}
