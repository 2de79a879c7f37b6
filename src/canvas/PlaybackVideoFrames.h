#pragma once

// Video frames while the scene plays. Each video layer gets its own decoder, run on this object's
// thread pool: it decodes forward, a tick ahead of the time the canvas last asked for, and keeps a
// few keyed frames. frameFor never waits: it answers the newest decoded frame at or before the
// source time (the last one shown while none is ready yet), so a slow decoder shows a frame late
// rather than stalling the canvas. A jump backwards or far ahead makes the decoder seek. There is
// no player clock of its own, so nothing drifts; stopping playback goes back to the exact stills of
// CanvasVideoFrames.
// The canvas paints the pictures of coming ticks on worker threads: frameFor may be called from any
// thread. Off the main thread it waits a little (kWaitForFrame) for the frame of its time, so a
// picture painted ahead shows the frame due at its tick; the canvas tells the decoders where the
// queue ahead reaches with prepare.

#include "render/media/MediaBodies.h"

#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace knt {

class PlaybackVideoFrames final : public media::VideoFrameSource {
public:
    PlaybackVideoFrames();
    ~PlaybackVideoFrames() override;
    PlaybackVideoFrames(const PlaybackVideoFrames&) = delete;
    PlaybackVideoFrames& operator=(const PlaybackVideoFrames&) = delete;

    QImage frameFor(const Layer& layer, double sourceTime) override;
    // The same, telling the presentation time of the frame handed out (none with no frame).
    QImage frameFor(const Layer& layer, double sourceTime, std::optional<double>* frameTime);
    // Main thread: the layer will be painted up to `sourceTime` (the furthest picture ahead); its
    // decoder is kept and runs on to there.
    void prepare(const Layer& layer, double sourceTime);
    // The picture shown last held this frame of the layer (lastShownFrameTime).
    void noteShown(const Uuid& layerID, double frameTime);
    // Device pixels per scene unit on the canvas: decoded frames are scaled down on the decoding
    // thread to the size they are shown at, so the painter does not scale full frames each tick.
    void setDisplayScale(double pixelsPerSceneUnit)
    {
        std::lock_guard lock(m_mutex);
        m_displayScale = pixelsPerSceneUnit;
    }
    // Called on the main thread when a newly decoded frame is ready.
    void setOnChange(std::function<void()> callback);
    // Drops the decoders of layers not asked for since the last call.
    void dropUnused();
    // Stops and drops every decoder (the window is closing, playback stopped).
    void releaseAll();

    // For tests and benchmarks: decoders alive, seeks and frames decoded by the layer's decoder, and
    // whether any decoding ran on the calling (main) thread.
    std::size_t decoderCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries.size();
    }
    int seekCount(const Uuid& layerID) const;
    std::int64_t decodedCount(const Uuid& layerID) const;
    bool decodedOnCallingThread() const;
    // Presentation time of the frame in the picture shown last (noteShown), else of the frame frameFor
    // handed out last for the layer (none before any).
    std::optional<double> lastShownFrameTime(const Uuid& layerID) const;

    // How far ahead of the asked time a decoder runs, seconds.
    static constexpr double kLookAhead = 1.0 / 60;
    // Longest a paint off the main thread waits for the frame of its time, seconds.
    static constexpr double kWaitForFrame = 0.1;

private:
    struct Worker;
    static bool onMainThread();
    std::shared_ptr<Worker> workerFor(const Layer& layer); // with m_mutex held
    void ask(const std::shared_ptr<Worker>& worker, const Layer& layer, double sourceTime, bool raiseOnly);

    QThreadPool m_pool;
    mutable std::mutex m_mutex; // guards the table and the display scale
    struct Entry {
        std::shared_ptr<Worker> worker;
        bool used = false;
        std::optional<double> shownTime;
    };
    std::unordered_map<std::string, Entry> m_entries;
    std::shared_ptr<std::function<void()>> m_onChange;
    double m_displayScale = 0; // 0: frames at their own size
};

} // namespace knt
