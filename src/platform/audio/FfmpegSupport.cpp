/*
 * Opens mono FFmpeg encoders, makes frames that match them and turns their packets into timed
 * message bodies. The encoder has to be open before frameFor(), which copies its frame size. The
 * packet count belongs to the caller, so timestamps run on from one drainPackets() call to the
 * next.
 */
#include "FfmpegSupport.h"

#include "AudioLog.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

namespace {

void logLine(void* context, int level, const char* format, va_list arguments)
{
    // FFmpeg's levels grow as severity falls, so this drops everything milder than a warning.
    if (level > AV_LOG_WARNING)
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &prefix);
    qCDebug(lcAudio).noquote() << QString::fromUtf8(line).trimmed();
}

} // namespace

QString ffmpegErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

void routeFfmpegLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(logLine); });
}

AvCodecContextPtr openMonoEncoder(const AVCodec* codec, int rate, AVSampleFormat format, int* error,
                                  const std::function<void(AVCodecContext&)>& configure)
{
    AvCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        *error = AVERROR(ENOMEM);
        return {};
    }
    context->sample_rate = rate;
    context->sample_fmt = format;
    av_channel_layout_default(&context->ch_layout, 1);
    context->time_base = AVRational{1, rate};
    // Runs after the defaults, so it can override them, and before opening, when the codec reads
    // its settings.
    if (configure)
        configure(*context);
    *error = avcodec_open2(context.get(), codec, nullptr);
    if (*error < 0)
        return {};
    return context;
}

AvFramePtr frameFor(const AVCodecContext& encoder)
{
    AvFramePtr frame(av_frame_alloc());
    if (!frame)
        return {};
    frame->format = encoder.sample_fmt;
    frame->nb_samples = encoder.frame_size;
    frame->sample_rate = encoder.sample_rate;
    av_channel_layout_default(&frame->ch_layout, 1);
    // The buffer is sized from the format, sample count and layout, so those are set first.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    return frame;
}

void drainPackets(AVCodecContext& encoder, AVPacket& packet, QByteArrayView prefix,
                  qint64& packetsOut, const EncodedSink& sink)
{
    while (avcodec_receive_packet(&encoder, &packet) == 0) {
        QByteArray body;
        body.reserve(prefix.size() + packet.size);
        body.append(prefix);
        body.append(reinterpret_cast<const char*>(packet.data), packet.size);
        // Computed from the count, so rounding never adds up: at 44100 Hz with 1024-sample frames,
        // packet 3 starts at 69 ms.
        const qint64 timestampMs = packetsOut * encoder.frame_size * 1000 / encoder.sample_rate;
        ++packetsOut;
        av_packet_unref(&packet);
        sink(timestampMs, body);
    }
}
