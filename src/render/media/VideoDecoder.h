#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace knt::media {

// One decoded picture of a movie.
struct VideoFrame {
    // The picture as displayed (the stream's rotation applied), QImage::Format_ARGB32_Premultiplied
    // (B, G, R, A bytes in memory on little-endian machines). Opaque for ordinary video.
    QImage image;
    // Presentation time of the frame, seconds from the start of the movie.
    double time = 0.0;
    // How long the frame stays on screen, seconds (its packet duration, else 1 / frame rate).
    double duration = 0.0;
};

// Reads frames of one local movie file through libavformat / libavcodec / libswscale.
//
// It keeps a decoding cursor: a request at or shortly after the last frame decodes forward from
// there without seeking; a request before it (beyond the tolerance) or far ahead of it seeks to the
// nearest earlier key frame and decodes forward to the time. The answer for time t is the frame on
// screen at t (the last frame whose presentation time is at or before t); when no such frame can be
// found, a frame within [t - toleranceBefore, t + toleranceAfter] is accepted instead, else nothing.
// A frame already decoded that lies within the tolerance of a backward request is returned without
// seeking.
//
// Only local regular files are opened (openLocalInput). Not thread-safe: each user owns its decoder
// and calls it from one thread at a time.
class VideoDecoder {
public:
    explicit VideoDecoder(std::string path);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Opens the file and its best video stream. Returns false and fills `error` on failure.
    // Calling it again after a success does nothing and returns true.
    bool open(std::string* error = nullptr);
    bool isOpen() const;

    // The frame for `seconds` (negative and not-a-number times count as 0). Opens the file on first
    // use when open() was not called; a file that failed to open is not tried again.
    std::optional<VideoFrame> frameAt(double seconds, double toleranceBefore, double toleranceAfter);

    const std::string& path() const { return m_path; }
    // Size of a displayed frame (after rotation); empty until opened.
    QSize frameSize() const;
    // Length of the video stream (else of the container), seconds; 0 when unknown.
    double duration() const;
    // Clockwise rotation applied to decoded pictures, degrees: 0, 90, 180 or 270.
    int rotation() const;
    // Nominal frame rate of the stream; 0 when unknown.
    double frameRate() const;
    // The last error met while opening or decoding.
    const std::string& lastError() const { return m_lastError; }

    // A request further ahead of the decoding cursor than this (seconds) seeks instead of decoding
    // forward. Default 2 s.
    void setForwardDecodeLimit(double seconds) { m_forwardLimit = seconds; }

    // Counters for tests and benchmarks.
    int openCount() const { return m_openCount; }
    int seekCount() const { return m_seekCount; }
    std::int64_t decodedFrameCount() const { return m_decodedCount; }

    // Pictures larger than this on either side are refused (guards against absurd headers).
    static constexpr int kMaxDimension = 16384;

private:
    struct Impl;
    std::string m_path;
    std::unique_ptr<Impl> m_impl;
    std::string m_lastError;
    double m_forwardLimit = 2.0;
    int m_openCount = 0;
    int m_seekCount = 0;
    std::int64_t m_decodedCount = 0;
    bool m_openFailed = false;
};

} // namespace knt::media
