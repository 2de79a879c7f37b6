#pragma once

// Owners of FFmpeg's objects, each freeing its object the one way FFmpeg asks for it: the movie
// writer, the audio file reader and the video decoder hold their FFmpeg state in these and free
// nothing by hand. The opening helpers are in FfmpegOpen.h.

#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace knt::media {

struct InputFormatCloser {
    void operator()(AVFormatContext* context) const; // avformat_close_input
};
struct OutputFormatCloser {
    void operator()(AVFormatContext* context) const; // its file closed when open, then freed
};
struct CodecContextFreer {
    void operator()(AVCodecContext* context) const;
};
struct FrameFreer {
    void operator()(AVFrame* frame) const;
};
struct PacketFreer {
    void operator()(AVPacket* packet) const;
};
struct ScalerFreer {
    void operator()(SwsContext* context) const;
};
struct ResamplerFreer {
    void operator()(SwrContext* context) const;
};

// A demuxer opened on a file (openLocalInput).
using InputFormat = std::unique_ptr<AVFormatContext, InputFormatCloser>;
// A muxer with the file it writes (avio_open on its pb), closed before the muxer is freed.
using OutputFormat = std::unique_ptr<AVFormatContext, OutputFormatCloser>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FrameHolder = std::unique_ptr<AVFrame, FrameFreer>;
using PacketHolder = std::unique_ptr<AVPacket, PacketFreer>;
using Scaler = std::unique_ptr<SwsContext, ScalerFreer>;
using Resampler = std::unique_ptr<SwrContext, ResamplerFreer>;

} // namespace knt::media
