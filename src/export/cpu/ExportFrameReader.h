#pragma once

// Video frames for an export whose frames are rendered on several worker threads at once.
//
// Each video stream (one layer showing one file) has one decoder for the whole export, shared by the
// workers and used by one of them at a time. Workers ask for nearly consecutive times, a little out
// of order; the reader decodes forward frame by frame and keeps the most recent frames, so a request
// slightly behind the newest frame is answered from memory instead of seeking back, and the clip is
// decoded once, in order, however many workers render.

#include "model/Layer.h"
#include "render/media/MediaBodies.h"
#include "render/media/VideoDecoder.h"

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace knt::cpu {

// Frame time tolerance of the export's decoding, seconds (before and after the requested time).
inline constexpr double kExportFrameTolerance = 1.0 / 240.0;

// Sequential frames of one movie file. Thread-safe: calls are serialised.
class SequentialFrameReader {
public:
    SequentialFrameReader(std::string path, double tolerance = kExportFrameTolerance,
                          std::int64_t keptBytes = kDefaultKeptBytes);

    // The frame on screen at `seconds` (negative and not-a-number times count as 0), within the
    // tolerance when there is none; nothing when the file cannot be read or holds no frame there.
    std::optional<media::VideoFrame> frameAt(double seconds);

    const std::string& path() const { return m_path; }
    int seekCount() const;
    std::int64_t decodedFrameCount() const;

    // Decoded frames kept for requests that arrive out of order (at least two frames are kept).
    static constexpr std::int64_t kDefaultKeptBytes = 96ll << 20;
    // A request further ahead than this is left to the decoder (which seeks) instead of stepping.
    static constexpr double kStepLimit = 2.0;

private:
    std::optional<media::VideoFrame> fromKept(double t) const;
    void keep(const media::VideoFrame& frame);

    std::string m_path;
    double m_tolerance;
    std::int64_t m_keptLimit;
    mutable std::mutex m_mutex;
    media::VideoDecoder m_decoder;
    std::deque<media::VideoFrame> m_kept; // consecutive frames, oldest first
    std::int64_t m_keptBytes = 0;
};

// The video frame source of one export: a SequentialFrameReader per layer and file (two layers
// showing one file at different times keep their own cursors), keyed as the canvas keys frames.
// Thread-safe.
class ExportFrameReader : public media::VideoFrameSource {
public:
    explicit ExportFrameReader(double tolerance = kExportFrameTolerance);
    ~ExportFrameReader() override;
    ExportFrameReader(const ExportFrameReader&) = delete;
    ExportFrameReader& operator=(const ExportFrameReader&) = delete;

    // The layer's frame at the source time, keyed (black key or manual crop); null when the file
    // is missing or unreadable or has no frame there.
    QImage frameFor(const Layer& layer, double sourceTime) override;

    struct Stats {
        int readers = 0;          // readers open now
        int seeks = 0;            // summed over the open readers
        std::int64_t decoded = 0; // frames decoded, summed over the open readers
    };
    Stats stats() const;

    // Readers kept open; the least recently used idle one is closed beyond this.
    static constexpr std::size_t kMaxReaders = 16;

private:
    // One stream: its reader and the last frame it keyed (a frozen or slow clip, and several frames
    // within one source frame, key it once).
    struct Stream {
        explicit Stream(const std::string& path, double tolerance) : reader(path, tolerance) { }
        SequentialFrameReader reader;
        std::mutex keyedMutex;
        double keyedTime = -1;
        media::KeySettings keyedSettings;
        QImage keyed;
    };
    struct Entry {
        std::string key;
        std::shared_ptr<Stream> stream;
    };
    std::shared_ptr<Stream> streamFor(const std::string& key, const std::string& path);

    double m_tolerance;
    mutable std::mutex m_mutex;
    std::list<Entry> m_readers; // most recently used first
};

} // namespace knt::cpu
