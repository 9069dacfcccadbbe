/*
 * Turns FLV audio message bodies into interleaved 16-bit samples at one fixed output rate and
 * channel count, using FFmpeg. decode reads the header byte and opens a decoder when the format
 * changes; the payload then passes through decodePayload, sendPacket and convert, which appends to
 * the caller's vector. The codec, parser and resampler persist between messages because they carry
 * stream state, so messages must arrive in stream order. Errors leave their text in _error through
 * fail.
 */
#include "AudioDecoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <vector>

namespace {

// Sample size matters only for the two PCM formats, where 8-bit data is unsigned and has no byte
// order. A null result covers both a format not listed here and a decoder absent from the FFmpeg
// build.
const AVCodec* findDecoder(FlvAudioHeader header)
{
    switch (header.format()) {
    // Format 0 is "platform endian"; the encoders that write it (ffmpeg's among them) mean
    // big-endian, which is also what the reference player ran on when the format was made.
    case FlvAudioHeader::PcmPlatformEndian:
        return avcodec_find_decoder(header.sixteenBit() ? AV_CODEC_ID_PCM_S16BE
                                                        : AV_CODEC_ID_PCM_U8);
    case FlvAudioHeader::PcmLittleEndian:
        return avcodec_find_decoder(header.sixteenBit() ? AV_CODEC_ID_PCM_S16LE
                                                        : AV_CODEC_ID_PCM_U8);
    case FlvAudioHeader::Adpcm:
        return avcodec_find_decoder(AV_CODEC_ID_ADPCM_SWF);
    case FlvAudioHeader::Mp3:
    case FlvAudioHeader::Mp38k:
        return avcodec_find_decoder(AV_CODEC_ID_MP3);
    case FlvAudioHeader::Nellymoser16kMono:
    case FlvAudioHeader::Nellymoser8kMono:
    case FlvAudioHeader::Nellymoser:
        return avcodec_find_decoder(AV_CODEC_ID_NELLYMOSER);
    case FlvAudioHeader::G711ALaw:
        return avcodec_find_decoder(AV_CODEC_ID_PCM_ALAW);
    case FlvAudioHeader::G711MuLaw:
        return avcodec_find_decoder(AV_CODEC_ID_PCM_MULAW);
    case FlvAudioHeader::Aac:
        return avcodec_find_decoder(AV_CODEC_ID_AAC);
    case FlvAudioHeader::Speex:
        // libspeex reads every frame of a message; the built-in decoder only the first.
        if (const AVCodec* codec = avcodec_find_decoder_by_name("libspeex"))
            return codec;
        return avcodec_find_decoder(AV_CODEC_ID_SPEEX);
    default:
        return nullptr;
    }
}

} // namespace

AudioDecoder::AudioDecoder(int outputRate, int outputChannels)
    : _outputRate(outputRate), _outputChannels(outputChannels), _packet(av_packet_alloc()),
      _frame(av_frame_alloc())
{
    routeFfmpegLog();
}

AudioDecoder::~AudioDecoder()
{
    close();
    // The layout is a plain struct that may own memory and has no smart pointer, so it is released
    // by hand, unlike the codec and the resampler.
    av_channel_layout_uninit(&_resamplerLayout);
}

QString AudioDecoder::decoderName() const
{
    // Empty until a decoder has opened, and again after a failed open, since open closes the old
    // one first.
    return _codec ? QString::fromLatin1(_codec->codec->name) : QString();
}

// AAC messages carry a packet type after the header byte: 0 brings the decoder configuration,
// other values a frame. The remaining formats go straight to the payload, opening a decoder on
// demand. Samples are added to out, and what it already held stays.
AudioDecoder::Result AudioDecoder::decode(QByteArrayView body, std::vector<qint16>& out)
{
    if (body.isEmpty())
        return fail(QStringLiteral("empty audio message"));
    const FlvAudioHeader header(static_cast<quint8>(body[0]));
    _header = header;
    const QByteArrayView payload = body.sliced(1);

    if (header.format() == FlvAudioHeader::Aac) {
        if (payload.isEmpty())
            return fail(QStringLiteral("AAC message without packet type"));
        if (payload[0] == 0) {
            const QByteArrayView config = payload.sliced(1);
            // A repeated configuration with the same bytes keeps the running decoder and its
            // overlap state, so streams that resend it play on without a break. Changed bytes
            // reopen it.
            if (!_open || _codec->codec_id != AV_CODEC_ID_AAC ||
                config != QByteArrayView(_aacConfig)) {
                _aacConfig = config.toByteArray();
                if (!open(header, config))
                    return Result::Unsupported;
            }
            return Result::Config;
        }
        // AAC cannot be opened from the header byte alone, so frames fail until a configuration
        // has opened the decoder.
        if (!_open || _codec->codec_id != AV_CODEC_ID_AAC)
            return fail(QStringLiteral("AAC frame before its sequence header"));
        return decodePayload(payload.sliced(1), out);
    }

    // Any difference in the header, such as another sample rate, calls for a new decoder. The AAC
    // test covers a stream that switches away from AAC.
    if (!_open || _codec->codec_id == AV_CODEC_ID_AAC || !(header == _openedHeader)) {
        // Without this memory an unsupported stream would search for and try to open a decoder on
        // every message. One header is remembered, and a successful open forgets it.
        if (_haveFailedHeader && header == _failedHeader)
            return Result::Unsupported;
        if (!open(header, {}))
            return Result::Unsupported;
    }
    return decodePayload(payload, out);
}

// The new context stays local until avcodec_open2 succeeds, so a failure leaves the decoder
// closed, never half set up. Running out of memory does not mark the header as failed, so the next
// message tries again.
bool AudioDecoder::open(FlvAudioHeader header, QByteArrayView aacConfig)
{
    close();
    const AVCodec* codec = findDecoder(header);
    if (!codec) {
        fail(QStringLiteral("no decoder for %1").arg(header.toString()));
        _haveFailedHeader = true;
        _failedHeader = header;
        return false;
    }
    AvCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        fail(QStringLiteral("out of memory"));
        return false;
    }
    // Raw formats such as PCM say nothing of rate or channels in their data, so the header's
    // values must be set before opening. Values of zero or less leave FFmpeg's defaults.
    if (header.sampleRate() > 0)
        context->sample_rate = header.sampleRate();
    if (header.channelCount() > 0)
        av_channel_layout_default(&context->ch_layout, header.channelCount());
    if (!aacConfig.isEmpty()) {
        // Allocated with FFmpeg's allocator because freeing the context also frees extradata.
        // FFmpeg requires zeroed padding behind it, since its bit readers may run past the end.
        context->extradata = static_cast<uint8_t*>(
            av_mallocz(static_cast<size_t>(aacConfig.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata) {
            fail(QStringLiteral("out of memory"));
            return false;
        }
        std::memcpy(context->extradata, aacConfig.data(), static_cast<size_t>(aacConfig.size()));
        context->extradata_size = static_cast<int>(aacConfig.size());
    }
    const int error = avcodec_open2(context.get(), codec, nullptr);
    if (error < 0) {
        fail(QStringLiteral("cannot open the %1 decoder for %2: %3")
                 .arg(QString::fromLatin1(codec->name), header.toString(), ffmpegErrorText(error)));
        _haveFailedHeader = true;
        _failedHeader = header;
        return false;
    }
    // Only MP3 gets a parser. For the other formats a message is sent as one packet.
    if (codec->id == AV_CODEC_ID_MP3)
        _parser.reset(av_parser_init(codec->id));
    _codec = std::move(context);
    _open = true;
    _openedHeader = header;
    _haveFailedHeader = false;
    return true;
}

void AudioDecoder::close()
{
    // The resampler is left alone, so reopening a decoder that gives the same sample format, rate
    // and layout continues with it.
    _parser.reset();
    _codec.reset();
    _open = false;
}

AudioDecoder::Result AudioDecoder::decodePayload(QByteArrayView payload, std::vector<qint16>& out)
{
    // A message with nothing after its header is no error: it decodes to no samples.
    if (payload.isEmpty())
        return Result::Decoded;
    int size = static_cast<int>(payload.size());
    if (!_parser) {
        const auto* data = reinterpret_cast<const uint8_t*>(payload.data());
        return sendPacket(data, size, out) ? Result::Decoded : Result::Failed;
    }
    // The parser reads up to AV_INPUT_BUFFER_PADDING_SIZE bytes past its input; they must be
    // ours and zero.
    _parserInput.assign(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(_parserInput.data(), payload.data(), static_cast<size_t>(size));
    const uint8_t* data = _parserInput.data();

    // MP3 frames may straddle messages; the parser cuts them out whole.
    while (size > 0) {
        uint8_t* frameData = nullptr;
        int frameSize = 0;
        // The parser keeps an unfinished frame for the next message. If a 417-byte frame comes as
        // 300 and then 117 bytes, the first call uses 300 and gives frameSize 0, so that message
        // yields Decoded with no samples; the second completes the frame.
        const int used = av_parser_parse2(_parser.get(), _codec.get(), &frameData, &frameSize, data,
                                          size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return fail(QStringLiteral("MP3 parser: %1").arg(ffmpegErrorText(used)));
        data += used;
        size -= used;
        if (frameSize > 0 && !sendPacket(frameData, frameSize, out))
            return Result::Failed;
        // With no input used and no frame given, another turn would be the same, so the loop ends
        // rather than running forever.
        if (used == 0 && frameSize == 0)
            break;
    }
    return Result::Decoded;
}

bool AudioDecoder::sendPacket(const uint8_t* data, int size, std::vector<qint16>& out)
{
    if (!fillPacket(data, size))
        return false;
    int error = avcodec_send_packet(_codec.get(), _packet.get());
    if (error < 0 && error != AVERROR(EAGAIN)) {
        fail(QStringLiteral("%1: %2").arg(_openedHeader.formatName(), ffmpegErrorText(error)));
        return false;
    }
    // One packet may yield no frame or several, so frames are taken until the decoder asks for
    // more input. EAGAIN is the usual way out, not a failure.
    for (;;) {
        error = avcodec_receive_frame(_codec.get(), _frame.get());
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
            return true;
        if (error < 0) {
            fail(QStringLiteral("%1: %2").arg(_openedHeader.formatName(), ffmpegErrorText(error)));
            return false;
        }
        const bool converted = convert(_frame.get(), out);
        // Released before the result is looked at, so a failed conversion does not keep the
        // frame's buffers.
        av_frame_unref(_frame.get());
        if (!converted)
            return false;
    }
}

bool AudioDecoder::fillPacket(const uint8_t* data, int size)
{
    // The decoder has let go of the last packet once it wants more input: its buffer is
    // written over, so a message costs no allocation.
    AVPacket* packet = _packet.get();
    const auto needed = static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE;
    // The buffer is reused only when nobody else holds a reference to it and it has room for data
    // and padding. After a 500-byte message one of 300 bytes fits, while one of 600 gets a new,
    // larger buffer.
    if (packet->buf && av_buffer_is_writable(packet->buf) && packet->buf->size >= needed) {
        packet->data = packet->buf->data;
        packet->size = size;
        // A shorter message leaves old bytes behind its end, and the decoder may read into them.
        // av_new_packet zeroes the padding itself, so the other branch needs no such step.
        std::memset(packet->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    } else {
        av_packet_unref(packet);
        if (av_new_packet(packet, size) < 0) {
            fail(QStringLiteral("out of memory"));
            return false;
        }
    }
    std::memcpy(packet->data, data, static_cast<size_t>(size));
    return true;
}

bool AudioDecoder::convert(const AVFrame* frame, std::vector<qint16>& out)
{
    // The resampler is rebuilt only when the decoded frame's own format, rate or layout changes.
    // It holds filter history between frames, and starting it anew for each one would break the
    // sound at the joins.
    if (!_resampler || frame->format != _resamplerFormat || frame->sample_rate != _resamplerRate ||
        av_channel_layout_compare(&frame->ch_layout, &_resamplerLayout) != 0) {
        // Dropped before the new one is built, so after a failure the pointer is null and the next
        // frame tries again.
        _resampler.reset();
        av_channel_layout_uninit(&_resamplerLayout);
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, _outputChannels);
        AVChannelLayout inLayout{};
        av_channel_layout_copy(&inLayout, &frame->ch_layout);
        SwrContext* resampler = nullptr;
        int error = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, _outputRate,
                                        &inLayout, static_cast<AVSampleFormat>(frame->format),
                                        frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        av_channel_layout_uninit(&inLayout);
        // Mono goes to every side at full level, as a copy, not at the -3 dB of a centre speaker.
        if (error >= 0 && frame->ch_layout.nb_channels == 1 && _outputChannels > 1) {
            // The matrix holds one gain per output and input pair, here a single input column,
            // hence the stride of 1. For stereo it is {1.0, 1.0}. It has to be set before
            // swr_init.
            const std::vector<double> copy(static_cast<size_t>(_outputChannels), 1.0);
            error = swr_set_matrix(resampler, copy.data(), 1);
        }
        if (error >= 0)
            error = swr_init(resampler);
        if (error < 0) {
            swr_free(&resampler);
            fail(QStringLiteral("cannot convert %1 Hz %2 channels: %3")
                     .arg(frame->sample_rate)
                     .arg(frame->ch_layout.nb_channels)
                     .arg(ffmpegErrorText(error)));
            return false;
        }
        _resampler.reset(resampler);
        _resamplerFormat = frame->format;
        _resamplerRate = frame->sample_rate;
        av_channel_layout_copy(&_resamplerLayout, &frame->ch_layout);
    }

    // This is an upper bound that includes samples still held in the resampler. For 1152 samples
    // going from 22050 to 44100 Hz it is at least 2304 per channel, so stereo needs room for 4608
    // values or more.
    const int capacity = swr_get_out_samples(_resampler.get(), frame->nb_samples);
    if (capacity <= 0)
        return true;
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(capacity) * static_cast<size_t>(_outputChannels));
    // Interleaved output has a single plane, so one pointer is enough. It is taken after the
    // resize, which may move the vector's storage.
    auto* target = reinterpret_cast<uint8_t*>(out.data() + start);
    const int produced =
        swr_convert(_resampler.get(), &target, capacity,
                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (produced < 0) {
        // Takes back only the room added for this frame; samples of earlier frames stay.
        out.resize(start);
        fail(QStringLiteral("resampling: %1").arg(ffmpegErrorText(produced)));
        return false;
    }
    // Cuts the estimate down to what was produced, otherwise the unused tail would play as
    // silence.
    out.resize(start + static_cast<size_t>(produced) * static_cast<size_t>(_outputChannels));
    return true;
}

AudioDecoder::Result AudioDecoder::fail(const QString& error)
{
    _error = error;
    // Returning Failed lets methods with a Result report and leave in one statement. Those
    // returning bool use only the stored text and give their own false.
    return Result::Failed;
}
