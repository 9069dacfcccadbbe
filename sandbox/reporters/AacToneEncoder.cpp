#include "AacToneEncoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cstring>

AacToneEncoder::AacToneEncoder(int rate)
    : _rate(rate), _frame(av_frame_alloc()), _packet(av_packet_alloc())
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
    _codec.reset(avcodec_alloc_context3(codec));
    _codec->sample_rate = _rate;
    _codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    _codec->bit_rate = 64000;
    av_channel_layout_default(&_codec->ch_layout, 1);
    _codec->time_base = AVRational{1, _rate};
    // The AudioSpecificConfig goes in the sequence header, not in every frame.
    _codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int error = avcodec_open2(_codec.get(), codec, nullptr);
    if (error < 0 || _codec->extradata_size < 2) {
        _error = QStringLiteral("cannot open the AAC encoder: %1").arg(ffmpegErrorText(error));
        return false;
    }
    _sequenceHeader =
        QByteArray("\xAF\x00", 2) +
        QByteArray(reinterpret_cast<const char*>(_codec->extradata), _codec->extradata_size);
    _frame->format = AV_SAMPLE_FMT_FLTP;
    _frame->nb_samples = _codec->frame_size;
    _frame->sample_rate = _rate;
    av_channel_layout_default(&_frame->ch_layout, 1);
    error = av_frame_get_buffer(_frame.get(), 0);
    if (error < 0) {
        _error = QStringLiteral("out of memory");
        return false;
    }
    return true;
}

void AacToneEncoder::encode(const qint16* samples, qsizetype count, const Sink& sink)
{
    if (!_codec)
        return;
    for (qsizetype i = 0; i < count; ++i)
        _pending.push_back(float(samples[i]) / 32768.0f);
    const auto frameSize = static_cast<size_t>(_codec->frame_size);
    size_t used = 0;
    while (_pending.size() - used >= frameSize) {
        if (av_frame_make_writable(_frame.get()) < 0)
            break;
        std::memcpy(_frame->data[0], _pending.data() + used, frameSize * sizeof(float));
        used += frameSize;
        if (avcodec_send_frame(_codec.get(), _frame.get()) < 0)
            break;
        while (avcodec_receive_packet(_codec.get(), _packet.get()) == 0) {
            QByteArray body("\xAF\x01", 2);
            body.append(reinterpret_cast<const char*>(_packet->data), _packet->size);
            const qint64 timestampMs = _packetsOut * qint64(frameSize) * 1000 / _rate;
            ++_packetsOut;
            av_packet_unref(_packet.get());
            sink(timestampMs, body);
        }
    }
    _pending.erase(_pending.begin(), _pending.begin() + qsizetype(used));
}
