#pragma once

#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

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
