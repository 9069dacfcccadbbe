#pragma once

#include "platform/audio/IMicrophone.h"
#include "sandbox/reporters/ToneSource.h"

// A capture device that hears a steady tone: the sandbox's tone, encoded as a microphone's
// tags are, without a sound server.
class ToneMicrophone final : public IMicrophone
{
    Q_OBJECT
public:
    ToneMicrophone(Clock& clock, double pitchHz) : _tone(clock, pitchHz, ToneSource::Codec::Speex)
    {
        QObject::connect(&_tone, &IAudioTagSource::audioTag, this, &IAudioTagSource::audioTag);
    }

    void addTagConsumer() override { _tone.addTagConsumer(); }
    void removeTagConsumer() override { _tone.removeTagConsumer(); }
    QString name() const override { return QStringLiteral("Tone"); }
    int rate() const override { return 16; }
    void setRate(int) override {}
    void setSilenceLevel(double) override {}
    double activityLevel() const override { return _tone.activityLevel(); }
    Permission permission() const override { return Permission::Granted; }
    bool muted() const override { return false; }

    bool isUsable() const { return _tone.isUsable(); }
    QString error() const { return _tone.error(); }

private:
    ToneSource _tone;
};
