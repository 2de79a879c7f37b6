/*
 * Supplies playback with decoded, keyed video frames per layer, each layer owning a Worker that
 * decodes ahead on a thread pool. prepare and frameFor look up or replace the layer's worker under
 * m_mutex, then ask sets its target time and queues run() when no job is pending. run decodes
 * forward until the newest frame covers the target plus look-ahead, keeping a short deque of
 * frames under the worker's own mutex. frameFor returns the newest kept frame at or before the
 * time, and off the main thread it first waits briefly for one. dropUnused removes and stops
 * entries untouched since its previous call, and releaseAll stops every worker and waits for the
 * pool.
 */
#include "canvas/PlaybackVideoFrames.h"

#include "render/media/BlackKey.h"
#include "render/media/FfmpegOpen.h"
#include "render/media/VideoDecoder.h"
#include "render/media/VideoFrameView.h"
#include "render/shapes/DevicePixels.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace knt {

namespace {
// Frames kept per layer: enough for the pictures painted ahead to find theirs.
constexpr std::size_t kKeptFrames = 6;
// Both are measured from the newest kept frame's time against the asked target.
constexpr double kJumpBack = 0.25; // seconds behind the newest frame that count as a jump
constexpr double kJumpAhead = 0.5; // seconds ahead of it that count as a jump
} // namespace

// Shared by the owner, frameFor callers and a pool thread. The plain fields after `mutex` are
// guarded by it, and the decoder is used only by run. A worker has at most one queued or running
// job, because ask queues one only while `running` is false.
struct PlaybackVideoFrames::Worker {
    std::string path;
    media::KeySettings settings;
    std::unique_ptr<media::VideoDecoder> decoder; // used only inside run()

    std::mutex mutex;
    std::deque<media::VideoFrame> frames; // keyed, by time
    double target = 0;                    // the source time asked for last
    QSize displaySize;                    // the size frames are shown at (empty: their own)
    bool running = false;                 // a job is queued or running
    bool stop = false;
    std::atomic<int> seeks{0};
    std::atomic<std::int64_t> decoded{0};
    std::atomic<bool> onMainThread{false};
    std::weak_ptr<std::function<void()>> onChange;
    std::condition_variable changed; // a frame was keyed, or decoding paused or stopped

    // With `mutex` held.
    void idle()
    {
        running = false;
        changed.notify_all();
    }

    // Decodes forward until a frame covers target + look-ahead (or the file ends).
    void run()
    {
        // Recorded for decodedOnCallingThread; a run on a pool thread leaves it unset.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            onMainThread = true;
        for (;;) {
            double want;
            double nextTime = -1;
            {
                std::lock_guard lock(mutex);
                // stop is checked on every pass, so a replaced or dropped worker quits after at
                // most one more frame.
                if (stop) {
                    idle();
                    return;
                }
                // want is how far the decoded frames should reach.
                want = target + kLookAhead;
                if (!frames.empty()) {
                    const media::VideoFrame& newest = frames.back();
                    // The job is done once the newest frame ends past want and starts no later
                    // than it; a later ask queues another.
                    if (newest.time + newest.duration > want && newest.time <= target + kLookAhead) {
                        idle();
                        return;
                    }
                    // E.g. with the newest frame at 4.0 s, a target below 3.75 or above 4.5 clears
                    // the kept frames and decoding starts at the target; otherwise it continues
                    // just past the newest frame, treating a zero duration as 1 ms.
                    if (target < newest.time - kJumpBack || target > newest.time + kJumpAhead)
                        frames.clear(); // a jump: start again from there (the decoder seeks)
                    else
                        nextTime = newest.time + std::max(newest.duration, 0.001) + 1e-4;
                }
            }
            // Behind the asked time: straight to it (frames in between are decoded but not converted
            // or keyed); else the next frame, up to a tick ahead.
            const double ask = nextTime >= 0 ? std::min(std::max(nextTime, target), want) : target;
            // The decoder's counters are read before and after the call, so only this call's seeks
            // and decodes are added to the totals.
            const int seeksBefore = decoder->seekCount();
            const std::int64_t decodedBefore = decoder->decodedFrameCount();
            // E.g. newest frame at 1.0 s lasting 1/30 s with target 1.2: the next time, about
            // 1.034, is raised to 1.2, so the decoder goes straight there.
            std::optional<media::VideoFrame> frame = decoder->frameAt(ask, 1.0 / 30, 1.0 / 30);
            seeks += decoder->seekCount() - seeksBefore;
            decoded += decoder->decodedFrameCount() - decodedBefore;
            // No frame ends the job and leaves the kept frames as they were.
            if (!frame) {
                std::lock_guard lock(mutex);
                idle();
                return;
            }
            // Keying runs on this thread outside the lock, so frameFor is not blocked while it
            // works.
            frame->image = media::keyVideoFrame(frame->image, path, settings);
            QSize shownSize;
            {
                std::lock_guard lock(mutex);
                // Copied under the lock, because ask may change it at any time.
                shownSize = displaySize;
            }
            // A frame is scaled only when it is larger than the shown size on both axes; it is
            // never scaled up, and an invalid size leaves it at its own size.
            if (shownSize.isValid() && shownSize.width() < frame->image.width() &&
                shownSize.height() < frame->image.height())
                frame->image = frame->image.scaled(shownSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            bool atEnd = false;
            {
                std::lock_guard lock(mutex);
                // A frame that is not newer than the newest kept one means the decoder got no
                // further; it is dropped, and the job ends after the notify.
                if (!frames.empty() && frame->time <= frames.back().time)
                    atEnd = true; // no newer frame: the end of the file
                else
                    frames.push_back(std::move(*frame));
                // Once more than kKeptFrames are kept, the oldest ones go.
                while (frames.size() > kKeptFrames)
                    frames.pop_front();
                changed.notify_all();
            }
            // The callback is posted to the application's thread instead of being called here. The
            // posted lambda holds only the weak pointer, so if the owner is gone, or the function
            // is empty, nothing runs.
            if (auto callback = onChange.lock())
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [weak = onChange] {
                        if (auto cb = weak.lock(); cb && *cb)
                            (*cb)();
                    },
                    Qt::QueuedConnection);
            if (atEnd) {
                std::lock_guard lock(mutex);
                idle();
                return;
            }
        }
    }
};

// The shared function starts empty; setOnChange fills it in place, so the weak pointers held by
// workers see the current callback.
PlaybackVideoFrames::PlaybackVideoFrames() : m_onChange(std::make_shared<std::function<void()>>())
{
    // At least two pool threads, else half the ideal thread count.
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
}

PlaybackVideoFrames::~PlaybackVideoFrames()
{
    // Stops the workers and waits for any running jobs.
    releaseAll();
}

void PlaybackVideoFrames::setOnChange(std::function<void()> callback)
{
    *m_onChange = std::move(callback);
}

// Called with m_mutex held, keyed by the layer id's string, and marks the entry used so dropUnused
// keeps it. The worker is reused when the path and the generator keys of the old and new settings
// match; otherwise the old worker is told to stop, and its job may still finish one frame.
std::shared_ptr<PlaybackVideoFrames::Worker> PlaybackVideoFrames::workerFor(const Layer& layer)
{
    const std::string path = media::localPathFromReference(layer.videoURL);
    const media::KeySettings settings = media::layerKeySettings(layer);
    Entry& entry = m_entries[layer.id.toString()];
    entry.used = true;
    if (entry.worker && entry.worker->path == path &&
        media::videoFrameGeneratorKey(path, entry.worker->settings) == media::videoFrameGeneratorKey(path, settings))
        return entry.worker;
    if (entry.worker) {
        std::lock_guard lock(entry.worker->mutex);
        entry.worker->stop = true;
        entry.worker->changed.notify_all();
    }
    // An empty or missing file leaves the entry without a worker, so frameFor returns a null image
    // for it.
    if (path.empty() || !media::videoFileExists(path)) {
        entry.worker.reset();
        return nullptr;
    }
    auto worker = std::make_shared<Worker>();
    worker->path = path;
    worker->settings = settings;
    worker->decoder = std::make_unique<media::VideoDecoder>(path);
    worker->onChange = m_onChange;
    entry.worker = worker;
    return worker;
}

// With no application object, every thread counts as the main one.
bool PlaybackVideoFrames::onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// The display scale is read under the owner's mutex and the worker's fields under the worker's
// mutex, never both at once.
void PlaybackVideoFrames::ask(const std::shared_ptr<Worker>& worker, const Layer& layer, double sourceTime,
                              bool raiseOnly)
{
    double scale;
    {
        std::lock_guard lock(m_mutex);
        scale = m_displayScale;
    }
    bool start = false;
    {
        std::lock_guard lock(worker->mutex);
        // raiseOnly only moves the target forward: with target 3.0, a raise-only ask of 2.5 keeps
        // 3.0, while one of 3.4 sets it.
        if (!raiseOnly || sourceTime > worker->target)
            worker->target = sourceTime;
        // A scale of 0 or less keeps the previous display size; otherwise it is the layer's size
        // times the magnitude of its scale times the display scale, rounded up by pixelCeil.
        if (scale > 0) {
            const double sx = std::abs(layer.transform.scaleX) * scale;
            const double sy = std::abs(layer.transform.scaleY) * scale;
            worker->displaySize = QSize(pixelCeil(layer.size.width * sx), pixelCeil(layer.size.height * sy));
        }
        // A job is queued only when none is pending and the worker is not stopped; a job already
        // running rereads the target on its next pass.
        if (!worker->running && !worker->stop) {
            worker->running = true;
            start = true;
        }
    }
    if (start)
        m_pool.start([worker] { worker->run(); });
}

// Starts decoding toward a time without waiting or returning a frame; negative times clamp to 0.
void PlaybackVideoFrames::prepare(const Layer& layer, double sourceTime)
{
    std::shared_ptr<Worker> worker;
    {
        std::lock_guard lock(m_mutex);
        worker = workerFor(layer);
    }
    if (worker)
        ask(worker, layer, std::max(sourceTime, 0.0), false);
}

QImage PlaybackVideoFrames::frameFor(const Layer& layer, double sourceTime)
{
    return frameFor(layer, sourceTime, nullptr);
}

// frameTime, when given, receives the returned frame's time, or none.
QImage PlaybackVideoFrames::frameFor(const Layer& layer, double sourceTime, std::optional<double>* frameTime)
{
    const bool mainThread = onMainThread();
    std::shared_ptr<Worker> worker;
    {
        std::lock_guard lock(m_mutex);
        worker = workerFor(layer);
    }
    if (!worker)
        return {};
    const double t = std::max(sourceTime, 0.0);
    // The main thread moves the decoder to its time; a picture painted ahead only pushes it on.
    ask(worker, layer, t, !mainThread);
    QImage shown;
    std::optional<double> shownTime;
    {
        std::unique_lock lock(worker->mutex);
        // Only a thread other than the main one waits, at most kWaitForFrame, for a frame covering
        // t; the main thread takes what is kept at once.
        if (!mainThread) {
            const auto covered = [&] {
                if (worker->stop || !worker->running)
                    return true; // nothing newer is on its way
                if (worker->frames.empty())
                    return false;
                const media::VideoFrame& newest = worker->frames.back();
                // The newest frame covers t when it ends after t, with a zero duration counted as
                // 1 ms.
                return newest.time + std::max(newest.duration, 0.001) > t + 1e-6;
            };
            worker->changed.wait_for(lock, std::chrono::duration<double>(kWaitForFrame), covered);
        }
        // The newest frame at or before the time; else the oldest kept (a jump not decoded yet).
        for (auto it = worker->frames.rbegin(); it != worker->frames.rend(); ++it)
            if (it->time <= t + 1e-6) {
                shown = it->image;
                shownTime = it->time;
                break;
            }
        // With no frames kept, the image stays null and the time none.
        if (shown.isNull() && !worker->frames.empty()) {
            shown = worker->frames.front().image;
            shownTime = worker->frames.front().time;
        }
    }
    if (frameTime)
        *frameTime = shownTime;
    // Only a frame fetched on the main thread is recorded as shown here; noteShown records a time
    // directly.
    if (shownTime && mainThread) {
        std::lock_guard lock(m_mutex);
        if (auto it = m_entries.find(layer.id.toString()); it != m_entries.end())
            it->second.shownTime = shownTime;
    }
    return shown;
}

// Does nothing for a layer with no entry.
void PlaybackVideoFrames::noteShown(const Uuid& layerID, double frameTime)
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_entries.find(layerID.toString()); it != m_entries.end())
        it->second.shownTime = frameTime;
}

// Each workerFor marks its entry used; here unmarked entries are stopped and erased, and the rest
// are unmarked for the next round.
void PlaybackVideoFrames::dropUnused()
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->second.used) {
            if (it->second.worker) {
                std::lock_guard workerLock(it->second.worker->mutex);
                it->second.worker->stop = true;
                it->second.worker->changed.notify_all();
            }
            it = m_entries.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

// Every worker is told to stop before the wait, so each running job leaves at its next check.
void PlaybackVideoFrames::releaseAll()
{
    {
        std::lock_guard lock(m_mutex);
        for (auto& [id, entry] : m_entries)
            if (entry.worker) {
                std::lock_guard workerLock(entry.worker->mutex);
                entry.worker->stop = true;
                entry.worker->changed.notify_all();
            }
        m_entries.clear();
    }
    m_pool.waitForDone();
}

int PlaybackVideoFrames::seekCount(const Uuid& layerID) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(layerID.toString());
    // Zero for an unknown layer or one without a worker; decodedCount behaves the same.
    return it != m_entries.end() && it->second.worker ? it->second.worker->seeks.load() : 0;
}

std::int64_t PlaybackVideoFrames::decodedCount(const Uuid& layerID) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(layerID.toString());
    return it != m_entries.end() && it->second.worker ? it->second.worker->decoded.load() : 0;
}

// The time last recorded by a main-thread frameFor or by noteShown; none for an unknown layer.
std::optional<double> PlaybackVideoFrames::lastShownFrameTime(const Uuid& layerID) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(layerID.toString());
    return it != m_entries.end() ? it->second.shownTime : std::nullopt;
}

// True when the run of any current worker has ever executed on the application's thread.
bool PlaybackVideoFrames::decodedOnCallingThread() const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [id, entry] : m_entries)
        if (entry.worker && entry.worker->onMainThread)
            return true;
    return false;
}

} // namespace knt
