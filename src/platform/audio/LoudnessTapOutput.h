#pragma once

#include "IAudioOutput.h"

#include <memory>

class LoudnessAnalyser;

// An output that plays through another and hands what it plays, after the volume, to a
// loudness analyser: what the listener hears is what is measured.
class LoudnessTapOutput final : public IAudioOutput
{
public:
    // The analyser must outlive this.
    LoudnessTapOutput(std::unique_ptr<IAudioOutput> output, LoudnessAnalyser& analyser);

    bool start() override { return _output->start(); }
    void stop() override { _output->stop(); }
    QString error() const override { return _output->error(); }
    int sampleRate() const override { return _output->sampleRate(); }
    int channelCount() const override { return _output->channelCount(); }
    qint64 periodMs() const override { return _output->periodMs(); }
    qint64 framesWanted() override { return _output->framesWanted(); }
    void write(const qint16* samples, qint64 frames) override;
    double bufferedSeconds() const override { return _output->bufferedSeconds(); }
    qint64 msUntilFree(qint64 frames) const override { return _output->msUntilFree(frames); }
    void setWantedHandler(std::function<void()> handler) override
    {
        _output->setWantedHandler(std::move(handler));
    }
    bool needsSilence() const override { return _output->needsSilence(); }

    IAudioOutput& inner() const { return *_output; }

private:
    std::unique_ptr<IAudioOutput> _output;
    LoudnessAnalyser& _analyser;
};
