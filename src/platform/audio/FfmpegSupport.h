#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <functional>
#include <memory>

// Owning handles for the FFmpeg objects the codecs keep.
struct AvCodecContextDeleter
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct AvFrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct AvPacketDeleter
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwrContextDeleter
{
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct AvParserDeleter
{
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};

using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextDeleter>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;
using AvParserPtr = std::unique_ptr<AVCodecParserContext, AvParserDeleter>;

QString ffmpegErrorText(int error);
// Sends FFmpeg's own messages to our log category, as debug lines; once per process.
void routeFfmpegLog();

// What an encoder hands on: an audio message body and its time from the first sample.
using EncodedSink = std::function<void(qint64 timestampMs, const QByteArray& body)>;

// A mono encoder at the rate and sample format, opened; configure sets what the codec needs
// besides (bit rate, flags) before it opens. Null with FFmpeg's error code on failure.
AvCodecContextPtr openMonoEncoder(const AVCodec* codec, int rate, AVSampleFormat format, int* error,
                                  const std::function<void(AVCodecContext&)>& configure = {});
// A frame of the encoder's format, frame size, rate and channels, its buffer allocated; null
// when out of memory.
AvFramePtr frameFor(const AVCodecContext& encoder);
// Hands on every packet the encoder has ready as prefix + packet. Packets follow each other
// without gaps, one frame apiece, so the n-th starts n frames after the first.
void drainPackets(AVCodecContext& encoder, AVPacket& packet, QByteArrayView prefix,
                  qint64& packetsOut, const EncodedSink& sink);
