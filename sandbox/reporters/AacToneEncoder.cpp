/*
 * Encodes samples in whole codec frames and carries the remainder over to the next call. The
 * constructor opens the codec and builds the sequence header; if that fails, the codec is dropped
 * and encode() does nothing. A decoder needs sequenceHeader() before the first packet.
 */
#include "AacToneEncoder.h"

#include <cstring>

AacToneEncoder::AacToneEncoder(int rate) : _rate(rate), _packet(av_packet_alloc())
{
    if (!open())
        _codec.reset();
}

AacToneEncoder::~AacToneEncoder() = default;

bool AacToneEncoder::open()
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        _error = QStringLiteral("this FFmpeg has no AAC encoder");
        return false;
    }
    int error = 0;
    _codec = openMonoEncoder(codec, _rate, AV_SAMPLE_FMT_FLTP, &error, [](AVCodecContext& aac) {
        aac.bit_rate = 64000;
        // The AudioSpecificConfig goes in the sequence header, not in every frame.
        aac.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    });
    if (!_codec || _codec->extradata_size < 2) {
        _error = QStringLiteral("cannot open the AAC encoder: %1").arg(ffmpegErrorText(error));
        return false;
    }
    // The explicit length keeps the zero byte, which would end a plain C string.
    _sequenceHeader =
        QByteArray("\xAF\x00", 2) +
        QByteArray(reinterpret_cast<const char*>(_codec->extradata), _codec->extradata_size);
    _frame = frameFor(*_codec);
    if (!_frame) {
        _error = QStringLiteral("out of memory");
        return false;
    }
    return true;
}

void AacToneEncoder::encode(const qint16* samples, qsizetype count, const Sink& sink)
{
    if (!_codec)
        return;
    // -32768 becomes -1.0 and 16384 becomes 0.5.
    for (qsizetype i = 0; i < count; ++i)
        _pending.push_back(float(samples[i]) / 32768.0f);
    const auto frameSize = static_cast<size_t>(_codec->frame_size);
    size_t used = 0;
    // With a frame size of 1024, 2500 pending samples make two frames and leave 452.
    while (_pending.size() - used >= frameSize) {
        // The encoder may still hold the previous buffer, so it must not be overwritten in place.
        if (av_frame_make_writable(_frame.get()) < 0)
            break;
        std::memcpy(_frame->data[0], _pending.data() + used, frameSize * sizeof(float));
        used += frameSize;
        if (avcodec_send_frame(_codec.get(), _frame.get()) < 0)
            break;
        drainPackets(*_codec, *_packet, QByteArrayView("\xAF\x01", 2), _packetsOut, sink);
    }
    _pending.erase(_pending.begin(), _pending.begin() + qsizetype(used));
}
