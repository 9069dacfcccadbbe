#pragma once

#include "platform/audio/FfmpegSupport.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// AAC-LC for a reporter's tone (the audio engine's encoder offers the voice codecs only):
// mono 16-bit samples in, FLV AAC messages out, the sequence header first.
class AacToneEncoder
{
public:
    using Sink = EncodedSink;

    explicit AacToneEncoder(int rate);
    ~AacToneEncoder();
    AacToneEncoder(const AacToneEncoder&) = delete;
    AacToneEncoder& operator=(const AacToneEncoder&) = delete;

    bool isOpen() const { return static_cast<bool>(_codec); }
    QString error() const { return _error; }
    int rate() const { return _rate; }
    // "AF 00" + AudioSpecificConfig.
    QByteArray sequenceHeader() const { return _sequenceHeader; }

    void encode(const qint16* samples, qsizetype count, const Sink& sink);

private:
    bool open();

    int _rate;
    AvCodecContextPtr _codec;
    AvFramePtr _frame;
    AvPacketPtr _packet;
    std::vector<float> _pending;
    qint64 _packetsOut = 0;
    QByteArray _sequenceHeader;
    QString _error;
};
