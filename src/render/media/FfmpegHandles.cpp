/*
 * Implements the deleters behind the owning pointers: each passes its pointer to the FFmpeg,
 * libswscale or libswresample function that releases that kind of object.
 */
#include "render/media/FfmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace knt::media {

void InputFormatCloser::operator()(AVFormatContext* context) const
{
    avformat_close_input(&context);
}

void OutputFormatCloser::operator()(AVFormatContext* context) const
{
    if (!context)
        return;
    // A muxer flagged AVFMT_NOFILE does no file I/O itself, so pb is closed only when present and
    // owned by the format; the context is freed afterwards either way.
    if (context->pb && !(context->oformat && (context->oformat->flags & AVFMT_NOFILE)))
        avio_closep(&context->pb);
    avformat_free_context(context);
}

void CodecContextFreer::operator()(AVCodecContext* context) const
{
    avcodec_free_context(&context);
}

void FrameFreer::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

void PacketFreer::operator()(AVPacket* packet) const
{
    av_packet_free(&packet);
}

void ScalerFreer::operator()(SwsContext* context) const
{
    sws_freeContext(context);
}

void ResamplerFreer::operator()(SwrContext* context) const
{
    swr_free(&context);
}

} // namespace knt::media
