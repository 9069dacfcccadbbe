/*
 * Collects mono 16-bit samples of arbitrary chunk size, cuts them into codec frames and hands the
 * finished messages to a sink. The constructor opens the codec and, if the capture rate differs
 * from the codec rate, a resampler. encode() brings the input to the codec rate and appends it to
 * _pending, and encodeFrame() takes one frame at a time from there. Samples short of a full frame
 * stay in _pending for the next call.
 */
#include "AudioEncoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cstring>

AudioEncoder::AudioEncoder(Codec codec, int inputRate)
    : _codecKind(codec), _inputRate(inputRate), _packet(av_packet_alloc())
{
    // open() can fail after _codec is already set, for instance on the sample format or the
    // resampler. Resetting it keeps isOpen() false and makes encode() return at once.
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
    // Speex fixes the codec rate, while Nellymoser takes the capture rate as it is, so only Speex
    // can need the resampler below.
    const int rate = speex ? 16000 : _inputRate;
    if (!speex && rate != 8000 && rate != 11025 && rate != 16000 && rate != 22050 &&
        rate != 44100) {
        _error = QStringLiteral("Nellymoser does not run at %1 Hz").arg(rate);
        return false;
    }
    int error = 0;
    _codec = openMonoEncoder(
        codec, rate, codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16, &error);
    if (!_codec) {
        _error = QStringLiteral("cannot open the %1 encoder: %2")
                     .arg(QString::fromLatin1(codec->name), ffmpegErrorText(error));
        return false;
    }
    // encodeFrame() can fill only these two formats.
    if (_codec->sample_fmt != AV_SAMPLE_FMT_S16 && _codec->sample_fmt != AV_SAMPLE_FMT_FLT) {
        _error = QStringLiteral("unexpected sample format of the encoder");
        return false;
    }

    if (speex) {
        // The format's own form of the header (16 kHz mono, rate bits 0).
        _header = FlvAudioHeader(0xB2);
    } else if (rate == 8000) {
        // FLV has separate format codes for Nellymoser at 8 and 16 kHz, since its rate field
        // cannot express them. The 5512 therefore does not describe the real rate here.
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

    _frame = frameFor(*_codec);
    if (!_frame) {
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
        // The capacity is an upper bound that includes samples held inside the resampler, so
        // _pending is grown to it first and then trimmed to what was really produced. For example,
        // 441 samples at 44100 Hz become about 160 at 16000 Hz.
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
    // Frames advance _pendingStart instead of erasing, so the tail moves once per call. With a
    // frame size of 256, 600 pending samples give two frames and leave 88.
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
    // The encoder may still hold a reference to the buffer of the previous frame, which must not
    // be overwritten.
    if (av_frame_make_writable(_frame.get()) < 0)
        return;
    const qint16* in = _pending.data() + _pendingStart;
    if (_codec->sample_fmt == AV_SAMPLE_FMT_FLT) {
        // Scales to the range -1.0 up to just below 1.0: -32768 becomes -1.0 and 16384 becomes
        // 0.5.
        auto* out = reinterpret_cast<float*>(_frame->data[0]);
        for (int i = 0; i < frameSize; ++i)
            out[i] = float(in[i]) / 32768.0f;
    } else {
        std::memcpy(_frame->data[0], in, static_cast<size_t>(frameSize) * sizeof(qint16));
    }
    // Position and timestamp move on before the send, so a refused frame is skipped and leaves a
    // gap in time instead of being retried. The timestamp counts samples: with 256 per frame, the
    // third frame gets 512.
    _pendingStart += frameSize;
    _frame->pts = _framesSent * frameSize;
    ++_framesSent;
    if (avcodec_send_frame(_codec.get(), _frame.get()) < 0)
        return;
    const char header = static_cast<char>(_header.byte());
    drainPackets(*_codec, *_packet, QByteArrayView(&header, 1), _packetsOut, sink);
}
