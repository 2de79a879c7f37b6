#include "canvas/ScenePictures.h"

#include "render/media/MediaBodies.h"
#include "render/paint/PaintingThreads.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <sched.h>

namespace knt {

namespace {

bool sameRings(const HeapOptional<RadiateRingsDraw>& a, const HeapOptional<RadiateRingsDraw>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->center == b->center && a->progress == b->progress && a->color == b->color);
}

bool sameNodes(const std::vector<DrawNode>& a, const std::vector<DrawNode>& b);

bool sameViewport(const std::shared_ptr<const PipViewportDraw>& a, const std::shared_ptr<const PipViewportDraw>& b)
{
    if (bool(a) != bool(b))
        return false;
    return a == b ||
        (a->originX == b->originX && a->originY == b->originY && a->scale == b->scale && a->size == b->size &&
         a->cornerRadius == b->cornerRadius && a->background == b->background && a->source == b->source &&
         sameNodes(a->content, b->content));
}

bool sameNode(const DrawNode& a, const DrawNode& b)
{
    return a.composition == b.composition && a.glow == b.glow && a.glowColor == b.glowColor &&
        a.fixedFrame == b.fixedFrame && a.hoverBadge == b.hoverBadge && a.waitBadge == b.waitBadge &&
        a.badgeBounds == b.badgeBounds && sameRings(a.rings, b.rings) && a.layer == b.layer &&
        sameNodes(a.children, b.children) && sameViewport(a.viewport, b.viewport);
}

bool sameNodes(const std::vector<DrawNode>& a, const std::vector<DrawNode>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameNode(a[i], b[i]))
            return false;
    return true;
}

bool sameOptions(const PaintOptions& a, const PaintOptions& b)
{
    return a.fit == b.fit && a.viewSize == b.viewSize && a.time == b.time && a.playing == b.playing &&
        a.editorAids == b.editorAids && a.exporting == b.exporting && a.background == b.background &&
        a.offCanvasShade == b.offCanvasShade && a.hideOffCanvas == b.hideOffCanvas && a.border == b.border &&
        a.shadowSpace == b.shadowSpace && a.deviceShadowScale == b.deviceShadowScale && a.glowStyle == b.glowStyle &&
        a.ringMinWidthInScene == b.ringMinWidthInScene && a.pipBorderOverContent == b.pipBorderOverContent &&
        a.layersOpacity == b.layersOpacity && a.halos == b.halos && a.paintedPixels == b.paintedPixels &&
        a.partDevice == b.partDevice;
}

template <class Visit>
void forEachNode(const std::vector<DrawNode>& nodes, const Visit& visit)
{
    for (const DrawNode& n : nodes) {
        visit(n);
        forEachNode(n.children, visit);
        if (n.viewport)
            forEachNode(n.viewport->content, visit);
    }
}

// The frames of a draw list's video layers, asked once on the thread that builds it and handed out
// from there on to any thread.
class VideoFrameSnapshot final : public media::VideoFrameSource {
public:
    VideoFrameSnapshot(const DrawList& list, double time, media::VideoFrameSource* source)
    {
        if (!source || !list.mayHold(LayerKind::video))
            return;
        forEachNode(list.nodes, [&](const DrawNode& n) {
            const Layer& layer = n.layer;
            if (layer.kind != LayerKind::video || !media::videoFileExists(layer.videoURL))
                return;
            const double at = media::videoSourceTime(layer, time);
            m_frames[key(layer, at)] = source->frameFor(layer, at);
        });
    }

    QImage frameFor(const Layer& layer, double sourceTime) override
    {
        auto it = m_frames.find(key(layer, sourceTime));
        return it != m_frames.end() ? it->second : QImage();
    }

private:
    static std::string key(const Layer& layer, double at) { return layer.id.toString() + '@' + std::to_string(at); }
    std::unordered_map<std::string, QImage> m_frames;
};

// Paints rows top .. top + rows - 1 of the picture into `bits` (a picture of spec.pixels), and
// nothing else there. A part is painted through an image of its own rows, the picture shifted onto
// it by whole device pixels: every pixel is computed from the same coordinates as in the whole
// painting, and shapes are rasterised only where they reach the rows.
void paintRows(uchar* bits, qsizetype bytesPerLine, int top, int rows, const PictureSpec& spec,
               media::VideoFrameSource* video, const std::shared_ptr<PicturePlan>& plan = nullptr)
{
    const bool part = top != 0 || rows != spec.pixels.height();
    if (spec.hasBackdrop()) {
        const std::size_t rowBytes = std::size_t(spec.pixels.width()) * 4;
        for (int y = top; y < top + rows; ++y)
            std::memcpy(bits + qsizetype(y) * bytesPerLine, spec.backdrop.constScanLine(y), rowBytes);
    }
    QImage device(bits + qsizetype(top) * bytesPerLine, spec.pixels.width(), rows, bytesPerLine,
                  QImage::Format_ARGB32_Premultiplied);
    device.setDevicePixelRatio(spec.dpr);
    QPainter painter(&device);
    PaintOptions options = spec.options;
    if (part) {
        options.paintedPixels = QRect(0, top, spec.pixels.width(), rows);
        options.partDevice = true;
        options.plan = plan;
        painter.translate(0, -top / spec.dpr);
    }
    const QSizeF view(spec.pixels.width() / spec.dpr, spec.pixels.height() / spec.dpr);
    if (spec.underlay.alpha() == 255)
        device.fill(spec.underlay); // every pixel of the rows, whatever was there
    else if (spec.underlay.alpha() > 0)
        painter.fillRect(QRectF(QPointF(0, 0), view), spec.underlay);
    options.videoFrames = video;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintScene(painter, spec.list, options);
}

// Picture memory, kept for the next pictures: a picture is a few megabytes (four times as many at
// a device pixel ratio of 2), and memory handed back to the system comes back as fresh pages that
// fault in one by one. While the scene plays, several pictures are painted ahead at once, so as
// many free buffers of the size in use are kept as pictures are under way; a still picture keeps
// fewer (see trim()). Any other size is let go. A buffer is not cleared here: each picture clears
// what it paints on.
class PictureBuffers {
public:
    static PictureBuffers& shared()
    {
        static PictureBuffers* instance = new PictureBuffers; // lives until exit
        return *instance;
    }

    QImage take(QSize pixels)
    {
        const std::size_t bytes = std::size_t(pixels.width()) * std::size_t(pixels.height()) * 4;
        Buffer* buffer = nullptr;
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_free.begin(); it != m_free.end(); ++it)
                if ((*it)->bytes == bytes) {
                    buffer = *it;
                    m_free.erase(it);
                    break;
                }
        }
        if (!buffer)
            buffer = new Buffer{std::unique_ptr<uchar[]>(new uchar[bytes]), bytes};
        return QImage(buffer->data.get(), pixels.width(), pixels.height(), qsizetype(pixels.width()) * 4,
                      QImage::Format_ARGB32_Premultiplied, &PictureBuffers::giveBack, buffer);
    }

    // Free buffers kept at most: a few while nothing plays, more while pictures are painted ahead.
    void setKept(std::size_t kept)
    {
        std::lock_guard lock(m_mutex);
        m_kept = kept;
        while (m_free.size() > m_kept) {
            delete m_free.back();
            m_free.pop_back();
        }
    }

    static constexpr std::size_t kKeptStill = 2;

private:
    struct Buffer {
        std::unique_ptr<uchar[]> data;
        std::size_t bytes = 0;
    };

    static void giveBack(void* info)
    {
        auto* buffer = static_cast<Buffer*>(info);
        PictureBuffers& self = shared();
        std::lock_guard lock(self.m_mutex);
        // Buffers of another size than this one are of no more use.
        for (auto it = self.m_free.begin(); it != self.m_free.end();)
            if ((*it)->bytes != buffer->bytes) {
                delete *it;
                it = self.m_free.erase(it);
            } else {
                ++it;
            }
        if (self.m_free.size() < self.m_kept)
            self.m_free.push_back(buffer);
        else
            delete buffer;
    }

    std::mutex m_mutex;
    std::vector<Buffer*> m_free;
    std::size_t m_kept = kKeptStill;
};

// Whether painting the picture's rows begins by replacing all of them (an opaque underlay).
bool rowsStartOpaque(const PictureSpec& spec)
{
    return spec.underlay.alpha() == 255 || spec.hasBackdrop();
}

// A picture's memory, transparent unless `clear` is false (each band then clears its own rows) or
// the picture starts opaque.
QImage blankPicture(const PictureSpec& spec, bool clear = true)
{
    if (spec.pixels.isEmpty() || spec.pixels.width() > 32768 || spec.pixels.height() > 32768)
        return {};
    QImage image = PictureBuffers::shared().take(spec.pixels);
    if (clear && !rowsStartOpaque(spec))
        image.fill(Qt::transparent);
    return image;
}

} // namespace

bool sameDrawList(const DrawList& a, const DrawList& b)
{
    return a.width == b.width && a.height == b.height && a.background == b.background && sameNodes(a.nodes, b.nodes);
}

bool samePicture(const PictureSpec& a, const PictureSpec& b)
{
    return a.pixels == b.pixels && a.dpr == b.dpr && a.underlay == b.underlay &&
        a.backdrop.cacheKey() == b.backdrop.cacheKey() && sameOptions(a.options, b.options) &&
        sameDrawList(a.list, b.list);
}

std::vector<int> bandEdges(int height, int bands)
{
    bands = std::clamp(bands, 1, std::max(1, height));
    std::vector<int> edges;
    for (int i = 0; i < bands; ++i)
        edges.push_back(int(std::lround(double(height) * i / bands)));
    return edges;
}

QImage paintPictureInBands(const PictureSpec& spec, media::VideoFrameSource* video, const std::vector<int>& edges)
{
    QImage image = blankPicture(spec);
    if (image.isNull())
        return {};
    const std::shared_ptr<PicturePlan> plan = newPicturePlan();
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const int top = std::clamp(edges[i], 0, image.height());
        const int bottom = i + 1 < edges.size() ? std::clamp(edges[i + 1], top, image.height()) : image.height();
        if (bottom > top)
            paintRows(image.bits(), image.bytesPerLine(), top, bottom - top, spec, video, plan);
    }
    image.setDevicePixelRatio(spec.dpr);
    return image;
}

QImage paintPicture(const PictureSpec& spec, media::VideoFrameSource* video)
{
    QImage image = blankPicture(spec);
    if (image.isNull())
        return {};
    paintRows(image.bits(), image.bytesPerLine(), 0, image.height(), spec, video);
    image.setDevicePixelRatio(spec.dpr);
    return image;
}

// ---- workers --------------------------------------------------------------------------------------

struct ScenePictures::Job {
    PictureSpec spec;
    std::shared_ptr<media::VideoFrameSource> video;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
    QImage image; // written before `done`
};

int ScenePictures::usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, QThread::idealThreadCount());
}

ScenePictures::ScenePictures(int workers, QObject* parent) : QObject(parent)
{
    // Four workers paint a picture now in about a third of the time one takes; more would hold more
    // memory (each keeps its own scratch layers and glyphs) and take cores from the main thread on a
    // busy machine. Only the first three paint pictures ahead (one each, three ticks at once).
    const int count = workers > 0 ? workers : std::min(usableCores(), kMaxWorkers);
    m_own.resize(std::size_t(count));
    m_workers = count;
    m_running = count;
    startPaintingThreads(count, [this](int i) {
        workerLoop(i);
        std::lock_guard lock(m_mutex);
        --m_running;
        m_exited.notify_all();
    });
}

ScenePictures::~ScenePictures()
{
    for (const auto& job : m_ahead)
        job->cancelled = true;
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
        m_exited.wait(lock, [&] { return m_running == 0; });
    }
    releasePaintingThreads(m_workers);
}

void ScenePictures::post(int worker, std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        if (worker < 0)
            m_shared.push_back(std::move(task));
        else
            m_own[std::size_t(worker)].push_back(std::move(task));
    }
    m_wake.notify_all();
}

void ScenePictures::workerLoop(int index)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            auto& own = m_own[std::size_t(index)];
            // Pictures ahead are for the first few workers only: the rest are there for the bands of
            // a picture painted now.
            const bool ahead = index < kAheadWorkers;
            m_wake.wait(lock, [&] { return m_stopping || !own.empty() || (ahead && !m_shared.empty()); });
            // A paint asked of this worker first: its caller is waiting for it.
            if (!own.empty()) {
                task = std::move(own.front());
                own.pop_front();
            } else if (ahead && !m_shared.empty()) {
                task = std::move(m_shared.front());
                m_shared.pop_front();
            } else {
                return; // stopping with nothing left
            }
        }
        task();
    }
}

namespace {

// Paints band `i` of the picture whose rows start at `bits`: the rows from edges[i] to the next edge,
// the last band to the picture's `height`.
void paintBand(uchar* bits, qsizetype bytesPerLine, int height, const std::vector<int>& edges, std::size_t i,
               const PictureSpec& spec, media::VideoFrameSource* frames, const std::shared_ptr<PicturePlan>& plan)
{
    const int top = edges[i];
    const int bottom = i + 1 < edges.size() ? edges[i + 1] : height;
    if (bottom <= top)
        return;
    if (!rowsStartOpaque(spec))
        std::memset(bits + qsizetype(top) * bytesPerLine, 0, std::size_t(bottom - top) * std::size_t(bytesPerLine));
    paintRows(bits, bytesPerLine, top, bottom - top, spec, frames, plan);
}

} // namespace

QImage ScenePictures::paintNow(const PictureSpec& spec, media::VideoFrameSource* video, int bands)
{
    QImage image = blankPicture(spec, false);
    if (image.isNull())
        return {};
    VideoFrameSnapshot frames(spec.list, spec.options.time, video);
    // In bands of rows, all painted in place into the one picture. Each band paints the whole draw
    // list as the whole picture would, so the bands together are the single painting. Every worker
    // takes the next band left until none is, so that a worker held up (by a picture ahead, or by
    // the machine) or a band dearer than the others delays the picture by a smaller band. Not on the
    // calling thread, whose image layers come from the background baker.
    const int wanted = bands > 0 ? bands : (workerCount() > 1 ? kBandsPerWorker * workerCount() : 1);
    const std::vector<int> edges = bandEdges(image.height(), wanted);
    struct Progress {
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::condition_variable wake;
        std::size_t done = 0;
    };
    const auto progress = std::make_shared<Progress>();
    uchar* const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const int height = image.height();
    const std::size_t count = edges.size();
    // Where the layers draw is found once, by the first band to start, for all of them.
    const std::shared_ptr<PicturePlan> plan = newPicturePlan();
    // Called only for a band not yet done, so while this call waits.
    const std::function<void(std::size_t)> paintOne = [&](std::size_t i) {
        paintBand(bits, bytesPerLine, height, edges, i, spec, &frames, plan);
    };
    const std::function<void(std::size_t)>* band = &paintOne;
    const int helpers = std::min(workerCount(), int(count));
    for (int w = 0; w < helpers; ++w)
        post(w, [progress, count, band] {
            for (std::size_t i = progress->next++; i < count; i = progress->next++) {
                (*band)(i);
                std::lock_guard lock(progress->mutex);
                if (++progress->done == count)
                    progress->wake.notify_all();
            }
        });
    std::unique_lock lock(progress->mutex);
    progress->wake.wait(lock, [&] { return progress->done == count; });
    image.setDevicePixelRatio(spec.dpr);
    return image;
}

std::shared_ptr<std::atomic<bool>> ScenePictures::paintLater(PictureSpec spec, media::VideoFrameSource* video,
                                                             std::function<void(QImage)> done)
{
    struct Later {
        PictureSpec spec;
        std::unique_ptr<VideoFrameSnapshot> frames;
        QImage image;
        uchar* bits = nullptr; // the image's, taken once here: bits() is not for several threads
        qsizetype bytesPerLine = 0;
        int height = 0;
        std::vector<int> edges;
        std::shared_ptr<PicturePlan> plan = newPicturePlan();
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> finished{0};
        std::function<void(QImage)> done;
    };
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto later = std::make_shared<Later>();
    later->image = blankPicture(spec, false);
    if (later->image.isNull())
        return cancelled;
    later->bits = later->image.bits();
    later->bytesPerLine = later->image.bytesPerLine();
    later->height = later->image.height();
    later->frames = std::make_unique<VideoFrameSnapshot>(spec.list, spec.options.time, video);
    later->spec = std::move(spec);
    later->spec.options.abandon = cancelled.get();
    // Narrower bands than a picture painted now: a paint asked for meanwhile waits for the bands
    // already started (the rest give up when cancelled).
    later->edges = bandEdges(later->image.height(), workerCount() > 1 ? 4 * kBandsPerWorker * workerCount() : 4);
    later->done = std::move(done);
    // This object outlives the bands: its destructor waits for every task posted to a worker.
    ScenePictures* const self = this;
    const std::size_t count = later->edges.size();
    const int helpers = std::min(workerCount(), int(count));
    for (int w = 0; w < helpers; ++w)
        post(w, [later, cancelled, count, self] {
            for (std::size_t i = later->next++; i < count; i = later->next++) {
                if (!cancelled->load())
                    paintBand(later->bits, later->bytesPerLine, later->height, later->edges, i, later->spec,
                              later->frames.get(), later->plan);
                if (++later->finished == count && !cancelled->load()) {
                    later->image.setDevicePixelRatio(later->spec.dpr);
                    QMetaObject::invokeMethod(
                        self,
                        [later, cancelled] {
                            if (!cancelled->load())
                                later->done(later->image);
                        },
                        Qt::QueuedConnection);
                }
            }
        });
    return cancelled;
}

// ---- pictures ahead -------------------------------------------------------------------------------

void ScenePictures::paintAhead(const PictureSpec& spec, std::shared_ptr<media::VideoFrameSource> video)
{
    const double time = spec.options.time;
    if (hasAhead(time))
        return;
    // The pictures under way (the queue, the one shown, one on each worker) keep their buffers.
    PictureBuffers::shared().setKept(std::size_t(kAheadWorkers) + 4);
    auto job = std::make_shared<Job>();
    job->spec = spec;
    job->video = std::move(video);
    auto at = std::upper_bound(m_ahead.begin(), m_ahead.end(), time,
                               [](double t, const std::shared_ptr<Job>& j) { return t < j->spec.options.time; });
    m_ahead.insert(at, job);
    QPointer<ScenePictures> self(this);
    post(-1, [this, job, self] {
        if (job->cancelled)
            return;
        QElapsedTimer timer;
        timer.start();
        QImage image = paintPicture(job->spec, job->video.get());
        m_recentAheadMs = double(timer.nsecsElapsed()) / 1e6;
        job->image = std::move(image);
        job->done.store(true, std::memory_order_release);
        if (job->cancelled)
            return;
        const double t = job->spec.options.time;
        // Queued to this object's thread; dropped if it is gone by then.
        QMetaObject::invokeMethod(
            this,
            [self, t] {
                if (self)
                    Q_EMIT self->aheadFinished(t);
            },
            Qt::QueuedConnection);
    });
}

bool ScenePictures::hasAhead(double time) const
{
    return std::any_of(m_ahead.begin(), m_ahead.end(),
                       [&](const std::shared_ptr<Job>& j) { return j->spec.options.time == time; });
}

std::optional<double> ScenePictures::queuedTimeNear(double time) const
{
    for (const auto& job : m_ahead)
        if (std::abs(job->spec.options.time - time) < 1e-6)
            return job->spec.options.time;
    return std::nullopt;
}

std::vector<double> ScenePictures::aheadTimes() const
{
    std::vector<double> times;
    for (const auto& job : m_ahead)
        times.push_back(job->spec.options.time);
    return times;
}

bool ScenePictures::isPainting(double time) const
{
    return std::any_of(m_ahead.begin(), m_ahead.end(), [&](const std::shared_ptr<Job>& j) {
        return j->spec.options.time == time && !j->done.load(std::memory_order_acquire);
    });
}

void ScenePictures::keepOnly(const std::vector<double>& keep)
{
    for (auto it = m_ahead.begin(); it != m_ahead.end();) {
        if (std::find(keep.begin(), keep.end(), (*it)->spec.options.time) == keep.end()) {
            (*it)->cancelled = true;
            it = m_ahead.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<ScenePictures::Finished> ScenePictures::takeFinished(const PictureSpec& spec)
{
    const double time = spec.options.time;
    for (auto it = m_ahead.begin(); it != m_ahead.end(); ++it) {
        const std::shared_ptr<Job> job = *it;
        if (job->spec.options.time != time)
            continue;
        if (!samePicture(job->spec, spec)) {
            // Painted from what the scene was before an edit: nothing queued is of use.
            dropAhead();
            return std::nullopt;
        }
        if (!job->done.load(std::memory_order_acquire))
            return std::nullopt;
        m_ahead.erase(it);
        if (job->image.isNull())
            return std::nullopt;
        return Finished{job->image, job->video};
    }
    return std::nullopt;
}

std::optional<ScenePictures::Finished> ScenePictures::takeNewestFinished(const PictureSpec& spec, double after,
                                                                         double* shownTime)
{
    const double time = spec.options.time;
    auto newest = m_ahead.end();
    for (auto it = m_ahead.begin(); it != m_ahead.end(); ++it) {
        const PictureSpec& s = (*it)->spec;
        const double t = s.options.time;
        if (!(t > after && t <= time) || !(*it)->done.load(std::memory_order_acquire) || (*it)->image.isNull())
            continue;
        PaintOptions options = s.options;
        options.time = time;
        if (s.pixels != spec.pixels || s.dpr != spec.dpr || s.underlay != spec.underlay ||
            s.backdrop.cacheKey() != spec.backdrop.cacheKey() || !sameOptions(options, spec.options))
            continue;
        if (newest == m_ahead.end() || t > (*newest)->spec.options.time)
            newest = it;
    }
    if (newest == m_ahead.end())
        return std::nullopt;
    const std::shared_ptr<Job> job = *newest;
    // It and every older picture go.
    const double taken = job->spec.options.time;
    for (auto it = m_ahead.begin(); it != m_ahead.end();) {
        if ((*it)->spec.options.time <= taken && (*it)->spec.options.time > after) {
            (*it)->cancelled = true;
            it = m_ahead.erase(it);
        } else {
            ++it;
        }
    }
    if (shownTime)
        *shownTime = taken;
    return Finished{job->image, job->video};
}

void ScenePictures::dropAhead()
{
    for (const auto& job : m_ahead)
        job->cancelled = true;
    m_ahead.clear();
    PictureBuffers::shared().setKept(PictureBuffers::kKeptStill);
}

} // namespace knt
