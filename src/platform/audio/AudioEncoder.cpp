#include "AudioEncoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstring>

AudioEncoder::AudioEncoder(Codec codec, int inputRate)
    : _codecKind(codec), _inputRate(inputRate), _frame(av_frame_alloc()), _packet(av_packet_alloc())
{
    routeFfmpegLog();
    if (!open())
        _codec.reset();
}

AudioEncoder::~AudioEncoder() = default;

bool AudioEncoder::open()
{
    const bool speex = _codecKind == Codec::Speex;
    const AVCodec* codec = speex ? avcodec_find_encoder_by_name("libspeex")
                                 : avcodec_find_encoder(AV_CODEC_ID_NELLYMOSER);
    if (!codec) {
        _error = speex ? QStringLiteral("this FFmpeg has no Speex encoder (libspeex)")
                       : QStringLiteral("this FFmpeg has no Nellymoser encoder");
        return false;
    }
    const int rate = speex ? 16000 : _inputRate;
    if (!speex && rate != 8000 && rate != 11025 && rate != 16000 && rate != 22050 &&
        rate != 44100) {
        _error = QStringLiteral("Nellymoser does not run at %1 Hz").arg(rate);
        return false;
    }
    _codec.reset(avcodec_alloc_context3(codec));
    if (!_codec) {
        _error = QStringLiteral("out of memory");
        return false;
    }
    _codec->sample_rate = rate;
    _codec->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&_codec->ch_layout, 1);
    _codec->time_base = AVRational{1, rate};
    int error = avcodec_open2(_codec.get(), codec, nullptr);
    if (error < 0) {
        _error = QStringLiteral("cannot open the %1 encoder: %2")
                     .arg(QString::fromLatin1(codec->name), ffmpegErrorText(error));
        return false;
    }
    if (_codec->sample_fmt != AV_SAMPLE_FMT_S16 && _codec->sample_fmt != AV_SAMPLE_FMT_FLT) {
        _error = QStringLiteral("unexpected sample format of the encoder");
        return false;
    }

    if (speex) {
        // The format's own form of the header (16 kHz mono, rate bits 0).
        _header = FlvAudioHeader(0xB2);
    } else if (rate == 8000) {
        _header = FlvAudioHeader::make(FlvAudioHeader::Nellymoser8kMono, 5512, true, false);
    } else if (rate == 16000) {
        _header = FlvAudioHeader::make(FlvAudioHeader::Nellymoser16kMono, 5512, true, false);
    } else {
        _header = FlvAudioHeader::make(FlvAudioHeader::Nellymoser, rate, true, false);
    }

    if (rate != _inputRate) {
        AVChannelLayout mono{};
        av_channel_layout_default(&mono, 1);
        SwrContext* resampler = nullptr;
        error = swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_S16, rate, &mono,
                                    AV_SAMPLE_FMT_S16, _inputRate, 0, nullptr);
        if (error >= 0)
            error = swr_init(resampler);
        if (error < 0) {
            swr_free(&resampler);
            _error = QStringLiteral("cannot resample %1 Hz to %2 Hz: %3")
                         .arg(_inputRate)
                         .arg(rate)
                         .arg(ffmpegErrorText(error));
            return false;
        }
        _resampler.reset(resampler);
    }

    _frame->format = _codec->sample_fmt;
    _frame->nb_samples = _codec->frame_size;
    _frame->sample_rate = rate;
    av_channel_layout_default(&_frame->ch_layout, 1);
    error = av_frame_get_buffer(_frame.get(), 0);
    if (error < 0) {
        _error = QStringLiteral("out of memory");
        return false;
    }
    return true;
}

void AudioEncoder::encode(const qint16* samples, qsizetype count, const Sink& sink)
{
    if (!_codec || count <= 0)
        return;
    if (_resampler) {
        const int capacity = swr_get_out_samples(_resampler.get(), static_cast<int>(count));
        const size_t start = _pending.size();
        _pending.resize(start + static_cast<size_t>(std::max(capacity, 0)));
        auto* target = reinterpret_cast<uint8_t*>(_pending.data() + start);
        const auto* source = reinterpret_cast<const uint8_t*>(samples);
        const int produced =
            swr_convert(_resampler.get(), &target, capacity, &source, static_cast<int>(count));
        _pending.resize(start + static_cast<size_t>(std::max(produced, 0)));
    } else {
        _pending.insert(_pending.end(), samples, samples + count);
    }
    const auto frameSize = static_cast<qsizetype>(_codec->frame_size);
    while (static_cast<qsizetype>(_pending.size()) - _pendingStart >= frameSize)
        encodeFrame(sink);
    // Keep the unused tail at the front so the buffer does not grow.
    if (_pendingStart > 0) {
        _pending.erase(_pending.begin(), _pending.begin() + _pendingStart);
        _pendingStart = 0;
    }
}

void AudioEncoder::encodeFrame(const Sink& sink)
{
    const int frameSize = _codec->frame_size;
    if (av_frame_make_writable(_frame.get()) < 0)
        return;
    const qint16* in = _pending.data() + _pendingStart;
    if (_codec->sample_fmt == AV_SAMPLE_FMT_FLT) {
        auto* out = reinterpret_cast<float*>(_frame->data[0]);
        for (int i = 0; i < frameSize; ++i)
            out[i] = float(in[i]) / 32768.0f;
    } else {
        std::memcpy(_frame->data[0], in, static_cast<size_t>(frameSize) * sizeof(qint16));
    }
    _pendingStart += frameSize;
    _frame->pts = _framesSent * frameSize;
    ++_framesSent;
    if (avcodec_send_frame(_codec.get(), _frame.get()) < 0)
        return;
    while (avcodec_receive_packet(_codec.get(), _packet.get()) == 0) {
        QByteArray body;
        body.reserve(1 + _packet->size);
        body.append(static_cast<char>(_header.byte()));
        body.append(reinterpret_cast<const char*>(_packet->data), _packet->size);
        // Messages follow each other without gaps, one frame apiece.
        const qint64 timestampMs = _packetsOut * frameSize * 1000 / _codec->sample_rate;
        ++_packetsOut;
        av_packet_unref(_packet.get());
        sink(timestampMs, body);
    }
}
