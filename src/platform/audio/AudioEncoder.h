#pragma once

#include "FfmpegSupport.h"
#include "platform/rtmp/FlvAudioHeader.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// Encodes captured mono 16-bit samples with libavcodec into audio message bodies (header
// byte, then one codec packet) for a published stream.
class AudioEncoder
{
public:
    enum class Codec
    {
        Nellymoser, // at the capture rate: 8, 11.025, 16, 22.05 or 44.1 kHz
        Speex       // wideband, 16 kHz whatever the capture rate
    };
    // Called for every finished message; timestampMs counts from the first sample fed.
    using Sink = EncodedSink;

    AudioEncoder(Codec codec, int inputRate);
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    // Whether the codec is available for this input rate; error() says why not.
    bool isOpen() const { return static_cast<bool>(_codec); }
    QString error() const { return _error; }
    Codec codec() const { return _codecKind; }
    int inputRate() const { return _inputRate; }
    int codecRate() const { return _codec ? _codec->sample_rate : 0; }
    // Samples per message at the codec rate.
    int frameSize() const { return _codec ? _codec->frame_size : 0; }
    FlvAudioHeader header() const { return _header; }

    void encode(const qint16* samples, qsizetype count, const Sink& sink);

private:
    bool open();
    void encodeFrame(const Sink& sink);

    const Codec _codecKind;
    const int _inputRate;
    FlvAudioHeader _header;
    AvCodecContextPtr _codec;
    SwrContextPtr _resampler;
    AvFramePtr _frame;
    AvPacketPtr _packet;
    std::vector<qint16> _pending; // at the codec rate
    qsizetype _pendingStart = 0;
    qint64 _framesSent = 0;
    qint64 _packetsOut = 0;
    QString _error;
};
