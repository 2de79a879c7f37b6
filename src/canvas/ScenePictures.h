#pragma once

// The canvas's scene pictures, painted on worker threads. A picture is what the shared scene
// painter draws for the canvas at one time, view size and pixel density (what lies under the scene,
// background, layers, shade, border); the canvas draws its chrome over it, and keeps the picture
// while nothing under the chrome changes. Two ways to paint one:
//  - now: in bands of rows, painted by the workers in parallel (each takes the next band left),
//    while the caller waits (paused paints, drags, scrubbing);
//  - ahead: while the scene plays, the pictures of the coming ticks are painted on the workers in
//    parallel, one worker each, and kept in a small bounded queue until their tick shows them; a
//    seek, an edit or a pause drops the queue.
// Either way the picture is the one the painter draws on a single thread: a band paints the whole
// draw list into its rows of the one picture, with every halo, blur and layer sized and placed as
// for the whole picture. The workers run on threads of Qt's global pool (see the constructor).

#include "render/eval/DrawList.h"
#include "render/paint/ScenePainter.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace knt {

namespace media {
class VideoFrameSource;
} // namespace media

// What one picture shows. options.videoFrames is not read: each paint is given its frames.
struct PictureSpec {
    DrawList list;
    PaintOptions options;
    QSize pixels;    // device pixels
    double dpr = 1;  // device pixels per view point
    QColor underlay; // filled over the whole picture first (may be transparent)
    // What lies under the picture where it shows through (null: nothing, the picture stays
    // transparent there): an opaque image of `pixels`, Format_ARGB32_Premultiplied, copied into the
    // picture's rows before anything else, so that the picture covers its whole area.
    QImage backdrop;

    // Whether the backdrop is there to copy: of the picture's size and format.
    bool hasBackdrop() const
    {
        return !backdrop.isNull() && backdrop.size() == pixels &&
            backdrop.format() == QImage::Format_ARGB32_Premultiplied;
    }
};

// Whether two specs paint the same picture.
bool samePicture(const PictureSpec& a, const PictureSpec& b);
bool sameDrawList(const DrawList& a, const DrawList& b);

// The plain way: the whole picture painted on the calling thread (transparent where nothing is).
QImage paintPicture(const PictureSpec& spec, media::VideoFrameSource* video);

// The first rows of `bands` bands of about equal height splitting `height` rows.
std::vector<int> bandEdges(int height, int bands);
// The picture painted band after band on the calling thread: the rows from each of `edges`
// (ascending first rows) to the next, the last to the bottom.
QImage paintPictureInBands(const PictureSpec& spec, media::VideoFrameSource* video, const std::vector<int>& edges);

class ScenePictures : public QObject {
    Q_OBJECT

public:
    // `workers` threads (0: one per core this process may run on, at most kMaxWorkers).
    explicit ScenePictures(int workers = 0, QObject* parent = nullptr);
    ~ScenePictures() override;

    static constexpr int kMaxWorkers = 4;
    // Workers that paint pictures ahead (one each).
    static constexpr int kAheadWorkers = 3;
    // Bands of a picture painted now, per worker.
    static constexpr int kBandsPerWorker = 2;
    int workerCount() const { return m_workers; }
    // Cores this process may run on (its CPU affinity).
    static int usableCores();

    // Paints the picture now in `bands` bands of rows (0: kBandsPerWorker a worker) on the workers, and
    // returns it.
    // `video` (may be null) is asked on the calling thread only.
    QImage paintNow(const PictureSpec& spec, media::VideoFrameSource* video, int bands = 0);
    // Paints the picture as paintNow does, without waiting for it: `done` gets it on the main thread
    // (not when this object has gone first). Setting the returned flag gives the bands not yet
    // started up, and `done` is not called. `video` is asked now, on the calling thread.
    std::shared_ptr<std::atomic<bool>> paintLater(PictureSpec spec, media::VideoFrameSource* video,
                                                  std::function<void(QImage)> done);

    // ---- pictures ahead (main thread) ----
    // Starts painting the picture of `spec` (at spec.options.time) on a worker, unless one for that
    // time is queued. `video` (may be null) is asked on the worker: it must be safe there.
    void paintAhead(const PictureSpec& spec, std::shared_ptr<media::VideoFrameSource> video);
    bool hasAhead(double time) const;
    // The time of a queued picture within a microsecond of `time` (a clock that counts its ticks
    // another way lands a rounding error away from the time painted).
    std::optional<double> queuedTimeNear(double time) const;
    std::size_t aheadCount() const { return m_ahead.size(); }
    // Drops the queued pictures whose time is not in `keep` (exact times).
    void keepOnly(const std::vector<double>& keep);
    // The finished picture queued for spec's time when it was painted from the same spec; it leaves
    // the queue. A queued picture of that time from another spec (an edit) drops the whole queue.
    struct Finished {
        QImage image;
        std::shared_ptr<media::VideoFrameSource> video; // what paintAhead was given
    };
    std::optional<Finished> takeFinished(const PictureSpec& spec);
    // The newest picture done for a time after `after` and at most spec's (a tick the window was
    // not painted at, on a busy machine), painted as `spec` is but for its time and draw list (the
    // caller drops the queue after an edit); `shownTime` is set to its time. Older pictures go.
    std::optional<Finished> takeNewestFinished(const PictureSpec& spec, double after, double* shownTime);
    // The times of the pictures queued (done or under way).
    std::vector<double> aheadTimes() const;
    // Whether a picture for `time` is queued and still being painted.
    bool isPainting(double time) const;
    void dropAhead();
    // Milliseconds a worker took for its last pictures ahead (0 before any).
    double recentAheadMs() const { return m_recentAheadMs.load(); }

Q_SIGNALS:
    // A picture painted ahead is finished (on the main thread).
    void aheadFinished(double time);

private:
    struct Job;
    void workerLoop(int index);
    void post(int worker, std::function<void()> task); // worker < 0: any worker

    int m_workers = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_exited;
    int m_running = 0;                                    // worker loops not yet returned
    std::deque<std::function<void()>> m_shared;           // for any worker
    std::vector<std::deque<std::function<void()>>> m_own; // for one worker (a paint waited for)
    bool m_stopping = false;

    std::deque<std::shared_ptr<Job>> m_ahead; // main thread only; in time order
    std::atomic<double> m_recentAheadMs{0};
};

} // namespace knt
