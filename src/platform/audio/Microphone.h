#pragma once

#include "AudioEncoder.h"
#include "IMicrophone.h"
#include "PeakMeter.h"

#include <QAudioDevice>
#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

class Clock;
class PulseCapture;

// One capture device of the system. Every stream it is attached to counts as a consumer; the
// device captures while there is at least one, and the one capture, encoded once, feeds them
// all. Captured as mono 16-bit samples at the chosen rate; encoded as Nellymoser at that rate
// (Speex 16 kHz as a setting). A capture stays wanted while the sound server is away and goes on
// when it is back.
class Microphone final : public IMicrophone
{
    Q_OBJECT
public:
    // What the server gathers before it hands captured audio over.
    static constexpr qint64 CAPTURE_FRAGMENT_MS = 20;

    Microphone(Clock& clock, const QAudioDevice& device, QObject* parent = nullptr);
    ~Microphone() override;

    QString name() const override { return _name; }
    int rate() const override { return _rateKHz; }
    // 8, 11, 16, 22 or 44 kHz; other values take the nearest of these.
    void setRate(int kHz) override;
    // Below this activity level (0 to 100) for the silence time-out, no audio is sent.
    void setSilenceLevel(double level) override;
    double silenceLevel() const { return _silenceLevel; }
    void setSilenceTimeout(int ms) { _silenceTimeoutMs = qMax(0, ms); }
    double activityLevel() const override;
    // Desktop Linux asks no permission of its own for the microphone: it counts as granted
    // unless the sound server refused to open the capture.
    Permission permission() const override
    {
        return _refused ? Permission::Denied : Permission::Granted;
    }
    bool muted() const override { return false; }

    void addTagConsumer() override;
    void removeTagConsumer() override;
    int consumerCount() const { return _consumers; }

    void setCodec(AudioEncoder::Codec codec);
    AudioEncoder::Codec codec() const { return _codec; }

    // Sees every captured block, mono at sampleRate(), as it is encoded to be sent.
    using SampleTap = std::function<void(const qint16* samples, qint64 count, int rate)>;
    void setSampleTap(SampleTap tap) { _tap = std::move(tap); }

    QByteArray id() const { return _device.id(); }
    bool isAvailable() const { return _available; }
    bool isCapturing() const { return static_cast<bool>(_source); }
    // Capture rate in Hz.
    int sampleRate() const;

    // The list calls these as devices come and go.
    void setDevice(const QAudioDevice& device);
    void setUnavailable();

signals:
    void availableChanged(bool available);

private:
    void updateCapture();
    void startCapture();
    void stopCapture();
    void onCaptured(const char* data, qint64 bytes);
    void process(const qint16* samples, qint64 count);

    Clock& _clock;
    QAudioDevice _device;
    QString _name;
    int _rateKHz = 8;
    double _silenceLevel = 10;
    int _silenceTimeoutMs = 2000;
    AudioEncoder::Codec _codec = AudioEncoder::Codec::Nellymoser;
    bool _available = true;
    bool _refused = false;
    int _consumers = 0;

    std::unique_ptr<PulseCapture> _source;
    int _captureGeneration = 0;
    std::unique_ptr<AudioEncoder> _encoder;
    PeakMeter _meter{400};
    qint64 _silentSamples = 0;
    char _oddByte = 0;
    bool _haveOddByte = false;
    QByteArray _gathered;
    std::vector<qint16> _gatheredSamples;
    SampleTap _tap;
};
