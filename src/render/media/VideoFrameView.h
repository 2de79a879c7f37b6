#pragma once

// Still frames of video files for the canvas, decoded off the main thread.

#include "render/media/BlackKey.h"

#include <QImage>
#include <QRectF>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QThreadPool;

namespace knt::media {

class VideoDecoder;

// The serial queue on which every canvas frame view decodes ("Kinetrope.VideoFrame.decode"): one
// worker thread, jobs in submission order.
QThreadPool& videoFrameDecodeQueue();

// Whether a video reference (a path or a "file://" URL) names an existing local regular file.
// Anything else (empty, another scheme, a folder, a FIFO or device) counts as missing, so it draws
// the missing-video placeholder and is never opened.
bool videoFileExists(const std::string& reference);

// The key of one decoder and its keying settings: path "|" black key "|" insetX "|" insetY "|"
// corner radius "|" crop text, numbers written by keyNumber.
std::string videoFrameGeneratorKey(const std::string& path, const KeySettings& settings);

// One decoder of one file with the keying settings it applies to every frame.
class VideoFrameGenerator {
public:
    VideoFrameGenerator(std::string path, KeySettings settings);
    ~VideoFrameGenerator();
    // Opens the file; false when it cannot be read as video.
    bool open();
    // The keyed frame at `time` (negative counts as 0) within 1/15 s; null when none.
    QImage frameAt(double time);
    const VideoDecoder& decoder() const { return *m_decoder; }

private:
    std::mutex m_mutex;
    std::unique_ptr<VideoDecoder> m_decoder;
    KeySettings m_settings;
    std::optional<QRectF> m_box;
};

// Process-wide table of frame generators by generator key, lock-guarded and bounded (least recently
// used first out). Two requests for one key make one generator.
class VideoFrameCache {
public:
    static VideoFrameCache& shared();
    // The generator for the key, made (file check, decoder opening, window-box detection) under the
    // table's lock when missing. Nothing for a file that does not exist or holds no readable video;
    // nothing is cached then.
    std::shared_ptr<VideoFrameGenerator> generator(const std::string& path, const KeySettings& settings);
    std::size_t count() const;
    void clear();
    static constexpr std::size_t kCapacity = 8;

private:
    VideoFrameCache();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Shows one still frame of a video file, for the canvas while the scene is not playing. Requests
// come from the main thread; decoding runs on videoFrameDecodeQueue(); results come back through the
// application's event loop on the main thread. A request overtaken by a newer one before its job
// starts is skipped; a result older than the frame on show is dropped; a change of path blanks the
// view at once and drops every late result for the old path.
class VideoFrameView {
public:
    VideoFrameView();
    ~VideoFrameView();
    VideoFrameView(const VideoFrameView&) = delete;
    VideoFrameView& operator=(const VideoFrameView&) = delete;

    // Asks for the frame of `urlPath` at `time` with the given keying. Nothing happens when the path
    // and settings are unchanged and `time` lies within 1/60 s of the frame on show.
    void request(const std::string& urlPath, double time, bool blackKey, double insetX, double insetY,
                 double cornerRadius, std::optional<QRectF> manualCrop);

    // The frame on show (keyed), Format_ARGB32_Premultiplied; null while there is none.
    const QImage& image() const { return m_image; }
    // Called on the main thread whenever image() changes (a new frame, or blanking).
    void setOnChange(std::function<void()> callback) { m_onChange = std::move(callback); }

    std::uint64_t requestToken() const;
    std::uint64_t committedToken() const { return m_committedToken; }
    // Jobs that decoded, and jobs that ended without decoding because a newer request came.
    int decodeCount() const;
    int skippedCount() const;

private:
    struct Shared;
    void deliver(const std::string& path, std::uint64_t token, double time, const QImage& image);

    std::shared_ptr<Shared> m_shared;
    QImage m_image;
    std::string m_lastPath;
    double m_lastDeliveredTime = -1.0;
    KeySettings m_lastSettings;
    std::uint64_t m_committedToken = 0;
    std::function<void()> m_onChange;
};

} // namespace knt::media
