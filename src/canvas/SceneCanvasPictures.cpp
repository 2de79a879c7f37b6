// The canvas's scene picture source: which picture a paint shows (a still of the scene as it
// stands, evaluated again only when the scene changed; while playing, the tick's picture painted
// ahead on the workers, or the newest one done), scheduling the pictures ahead, the frame meter, and
// the reuse of storage: draw-list nodes kept for the next list of a large scene, the model's shared
// copies of its layers, and long lists let go on a thread aside.

#include "canvas/SceneCanvas.h"

#include "core/FreeAside.h"
#include "model/Interpolation.h"
#include "render/eval/SceneEvaluator.h"
#include "render/media/MediaBodies.h"
#include "render/paint/ScenePainter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <utility>

namespace knt {

void SceneCanvas::dropLaterStill()
{
    ++m_stillSerial;
    if (m_laterStill)
        m_laterStill->store(true);
    m_laterStill.reset();
}

void SceneCanvas::countFrame(const QImage& picture, qint64 paintNs)
{
    static const bool print = qEnvironmentVariableIsSet("KNT_FRAME_RATE");
    FrameMeter& m = m_frames;
    if (picture.isNull() || picture.cacheKey() == m.lastKey)
        return; // the same picture again (a repaint of the chrome, or of a panel over the canvas)
    m.lastKey = picture.cacheKey();
    ++m.shown;
    if (!print)
        return;
    if (!m.second.isValid()) { // the first frame since playing started
        m.second.start();
        m.lastShown.start();
        m.inSecond = 0;
        m.longestGapMs = 0;
        m.longestPaintMs = 0;
        return;
    }
    const qint64 gapMs = m.lastShown.restart();
    ++m.inSecond;
    m.longestGapMs = std::max(m.longestGapMs, gapMs);
    m.longestPaintMs = std::max(m.longestPaintMs, paintNs / 1000000);
    if (m.second.elapsed() >= 1000) {
        std::fprintf(stderr, "canvas: %.1f frames shown a second, longest gap %lld ms, longest canvas paint %lld ms\n",
                     1000.0 * m.inSecond / double(m.second.elapsed()), (long long)m.longestGapMs,
                     (long long)m.longestPaintMs);
        m.second.start();
        m.inSecond = 0;
        m.longestGapMs = 0;
        m.longestPaintMs = 0;
    }
}

ScenePictures& SceneCanvas::pictures()
{
    if (!m_pictures) {
        m_pictures = std::make_unique<ScenePictures>();
        connect(m_pictures.get(), &ScenePictures::aheadFinished, this, [this](double time) {
            // The picture of the tick on screen came late: shown now.
            if (m_model.isPlaying() && std::abs(time - m_model.playhead()) < 1e-6 &&
                !(m_shown && m_shown->spec.options.time == time))
                updatePlaybackArea();
        });
    }
    return *m_pictures;
}

PictureSpec SceneCanvas::pictureSpec(double time, bool playing, const SceneFit& fit, bool evaluate)
{
    PictureSpec spec;
    if (evaluate)
        spec.list = evaluateActive(time, playing);
    spec.options = PaintOptions::canvas(fit, QSizeF(width(), height()), time, playing);
    spec.options.hideOffCanvas = m_model.boolPreference(canvasprefs::hideOffCanvas, false);
    spec.dpr = devicePixelRatioF();
    spec.pixels = QSize(int(std::ceil(width() * spec.dpr - 1e-9)), int(std::ceil(height() * spec.dpr - 1e-9)));
    spec.underlay = palette().color(QPalette::Window).darker(104);
    if (playing && m_backdrop) {
        spec.backdrop = m_backdrop();
        if (!spec.hasBackdrop())
            spec.backdrop = QImage();
    }
    return spec;
}

namespace {

// Whether a draw list shows something that changes with the wall clock (the canvas's spinner).
bool showsWallClock(const std::vector<DrawNode>& nodes)
{
    for (const DrawNode& n : nodes) {
        if (n.layer->kind == LayerKind::cursor && n.layer->cursorVariant == CursorVariant::wait)
            return true;
        if (showsWallClock(n.children) || (n.viewport && showsWallClock(n.viewport->content)))
            return true;
    }
    return false;
}

template <class Visit>
void forEachVideoLayer(const std::vector<DrawNode>& nodes, const Visit& visit)
{
    for (const DrawNode& n : nodes) {
        if (n.layer->kind == LayerKind::video)
            visit(n.layer);
        forEachVideoLayer(n.children, visit);
        if (n.viewport)
            forEachVideoLayer(n.viewport->content, visit);
    }
}

// The playing video frames as one picture painted ahead asks for them, from its worker; it notes
// which frame of each layer went into the picture.
class AheadVideoFrames final : public media::VideoFrameSource {
public:
    explicit AheadVideoFrames(PlaybackVideoFrames& frames) : m_frames(frames) { }
    QImage frameFor(const Layer& layer, double sourceTime) override
    {
        std::optional<double> at;
        QImage image = m_frames.frameFor(layer, sourceTime, &at);
        if (at) {
            std::lock_guard lock(m_mutex);
            m_shown.emplace_back(layer.id, *at);
        }
        return image;
    }
    std::vector<std::pair<Uuid, double>> shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

private:
    PlaybackVideoFrames& m_frames;
    mutable std::mutex m_mutex;
    std::vector<std::pair<Uuid, double>> m_shown;
};

} // namespace

template <class T>
void SceneCanvas::dropAside(T&& doomed)
{
    constexpr std::size_t kAsideFrom = 4096;
    if (doomed.size() < kAsideFrom)
        return; // (freed by the caller)
    freeAside(std::move(doomed), m_aside);
}

namespace {

// Lists of at least this many nodes keep their storage for the next list (a smaller one comes
// from memory the allocator keeps anyway).
constexpr std::size_t kSpareNodesFrom = 65536;

} // namespace

std::vector<DrawNode> SceneCanvas::takeSpareNodes(std::size_t layers)
{
    std::vector<DrawNode> room;
    {
        std::lock_guard lock(m_spareMutex);
        room.swap(m_spareNodes);
    }
    if (room.capacity() > 2 * layers + kSpareNodesFrom)
        room = {}; // far too much for this scene
    if (room.capacity() == 0 && layers >= kSpareNodesFrom)
        m_warmSpareNodes = layers; // once this picture is up
    return room;
}

void SceneCanvas::warmSpareNodes()
{
    const std::size_t layers = std::exchange(m_warmSpareNodes, 0);
    if (layers == 0)
        return;
    // No storage to spare yet (the first picture of a large scene): the next list's is touched on a
    // thread aside, so that the first edit finds it ready too.
    m_aside.start([this, layers] {
        std::vector<DrawNode> warm(layers);
        warm.clear();
        std::lock_guard lock(m_spareMutex);
        if (warm.capacity() > m_spareNodes.capacity())
            warm.swap(m_spareNodes);
    });
}

void SceneCanvas::retireNodes(std::vector<DrawNode>&& nodes)
{
    if (nodes.capacity() < kSpareNodesFrom) {
        dropAside(std::move(nodes));
        return;
    }
    auto* held = new std::vector<DrawNode>(std::move(nodes));
    m_aside.start([this, held] {
        held->clear();
        {
            std::lock_guard lock(m_spareMutex);
            if (held->capacity() > m_spareNodes.capacity())
                held->swap(m_spareNodes);
        }
        delete held;
    });
}

const SharedLayers& SceneCanvas::sharedLayers()
{
    const StillKey key = stillKey(0);
    if (m_sharedStale || m_sharedKey != key) {
        dropAside(std::move(m_sharedLayers));
        // A smaller scene's lists copy their layers: taking the shared copies after every edit costs
        // more there than the memory it saves.
        m_sharedLayers = key.layerCount >= kSpareNodesFrom ? m_model.sharedLayers() : SharedLayers();
        m_sharedKey = key;
        m_sharedStale = false;
    }
    return m_sharedLayers;
}

namespace {

// Threads a scene of many layers is evaluated on.
int evaluationThreads()
{
    return std::min(ScenePictures::usableCores(), 8);
}

} // namespace

DrawList SceneCanvas::evaluateActive(double time, bool playing)
{
    EvaluateOptions options;
    options.playing = playing;
    options.threads = evaluationThreads();
    const TweenScene& scene = m_model.activeScene();
    std::vector<DrawNode> room = playing ? std::vector<DrawNode>() : takeSpareNodes(scene.layers.size());
    return evaluateScene(scene, time, options, m_model.resolver(), sharedLayers(), std::move(room));
}

SceneCanvas::StillKey SceneCanvas::stillKey(double time) const
{
    const TweenScene& scene = m_model.activeScene();
    return StillKey{Interpolation::generation(), &scene, scene.id, scene.layers.size(), time};
}

QImage SceneCanvas::stillPicture(double time, const SceneFit& fit)
{
    PictureSpec spec = pictureSpec(time, false, fit, false);
    const StillKey key = stillKey(time);
    if (m_shown && m_shownKey == key && !m_sceneStale) {
        // Nothing of the scene changed since the shown picture's evaluation (a selection, hover or
        // chrome change): its draw list holds, and only the rest of the picture's description is
        // compared (both lists are set aside, so the comparison does not walk the layers).
        DrawList list = std::exchange(m_shown->spec.list, DrawList{});
        const bool same = !m_sourcesChanged && !m_shownWallClock && samePicture(m_shown->spec, spec);
        if (same) {
            m_shown->spec.list = std::move(list);
            return m_shown->image;
        }
        spec.list = std::move(list);
        return showStill(std::move(spec), key, m_shownWallClock);
    }
    spec.list = evaluateActive(time, false);
    const bool wallClock = spec.list.mayHold(LayerKind::cursor) && showsWallClock(spec.list.nodes);
    if (m_shown && !m_sourcesChanged && !wallClock && samePicture(m_shown->spec, spec)) {
        // An edit that leaves the draw list as it was (another scene's, say): the picture stays.
        retireNodes(std::move(spec.list.nodes));
        m_shownKey = key;
        m_shownWallClock = false;
        m_sceneStale = false;
        return m_shown->image;
    }
    return showStill(std::move(spec), key, wallClock);
}

namespace {

// Whether the list holds so many glows and shadows that its picture takes long enough to hold up
// the window (each halo is blurred on its own): a few hundred take a tenth of a second.
bool manyHalos(const DrawList& list)
{
    constexpr std::size_t kMany = 500;
    std::size_t count = 0;
    const std::function<bool(const std::vector<DrawNode>&)> walk = [&](const std::vector<DrawNode>& nodes) {
        for (const DrawNode& n : nodes) {
            const Layer& layer = n.layer;
            if (n.glow > 0 || layer.shadow != ShadowPreset::none)
                if (++count >= kMany)
                    return true;
            if (!n.children.empty() && walk(n.children))
                return true;
        }
        return false;
    };
    return walk(list.nodes);
}

} // namespace

QImage SceneCanvas::showStill(PictureSpec spec, const StillKey& key, bool wallClock)
{
    m_sourcesChanged = false;
    dropLaterStill();
    QImage image;
    if (manyHalos(spec.list)) {
        // Shown at once without the halos; whole when the workers have painted it.
        const bool halos = std::exchange(spec.options.halos, false);
        image = pictures().paintNow(spec, &m_videoFrames);
        spec.options.halos = halos;
        const std::uint64_t serial = m_stillSerial;
        m_laterStill = pictures().paintLater(spec, &m_videoFrames, [this, serial, key](QImage whole) {
            if (serial != m_stillSerial || !m_shown || m_shownKey != key)
                return;
            m_shown->image = std::move(whole);
            ++m_picturesPainted;
            update();
        });
    } else {
        image = pictures().paintNow(spec, &m_videoFrames);
    }
    ++m_picturesPainted;
    m_videoFrames.dropUnused();
    if (m_shown)
        retireNodes(std::move(m_shown->spec.list.nodes));
    m_shown = Shown{std::move(spec), image};
    warmSpareNodes();
    m_shownKey = key;
    m_shownWallClock = wallClock;
    m_sceneStale = false;
    return image;
}

QImage SceneCanvas::playingPicture(const PictureSpec& spec)
{
    dropLaterStill();
    ScenePictures& pool = pictures();
    // Pictures queued before an edit are of no use.
    const StillKey sceneNow = stillKey(0);
    if (m_aheadKey && *m_aheadKey != sceneNow)
        pool.dropAhead();
    m_aheadKey = sceneNow;
    auto noteVideo = [this](const ScenePictures::Finished& finished) {
        if (auto* video = dynamic_cast<AheadVideoFrames*>(finished.video.get()))
            for (const auto& [id, at] : video->shown())
                m_playbackFrames.noteShown(id, at);
    };
    double newerTime = 0;
    const double shownTime = m_shown ? m_shown->spec.options.time : -1;
    if (auto finished = pool.takeFinished(spec)) {
        noteVideo(*finished);
        m_shown = Shown{spec, finished->image};
        m_shownKey.reset();
        ++m_counts.onTime;
    } else if (auto newer =
                   pool.takeNewestFinished(spec, shownTime < spec.options.time ? shownTime : -1.0, &newerTime)) {
        // The window was not painted at the tick of a picture done since the shown one (a busy
        // machine): the newest such is shown rather than none.
        noteVideo(*newer);
        m_shown = Shown{spec, newer->image};
        m_shown->spec.options.time = newerTime;
        m_shownKey.reset();
        ++m_counts.late;
    } else if (m_shown && m_shown->spec.options.time == spec.options.time && samePicture(m_shown->spec, spec)) {
        // This tick's picture is up already (a repaint of the same tick).
    } else if (!m_shown || m_shown->image.size() != spec.pixels || m_shown->spec.dpr != spec.dpr) {
        // Nothing of this size to show yet: painted at once.
        m_shown = Shown{spec, pool.paintNow(spec, &m_playbackFrames)};
        m_shownKey.reset();
        ++m_picturesPainted;
        ++m_counts.paintedNow;
    } else {
        // The tick's picture is not done: the last one stays up until it is (never a wait here).
        ++m_counts.late;
    }
    paintAhead(spec, !samePicture(m_shown->spec, spec));
    return m_shown->image;
}

int SceneCanvas::aheadDepth(const PictureSpec& spec) const
{
    // As many ticks ahead as a worker takes for a picture, and two more; within a memory budget.
    constexpr double kTickMs = 1000.0 / 60.0;
    constexpr double kBudgetBytes = 18.0 * 1024 * 1024;
    const double pictureBytes = 4.0 * spec.pixels.width() * spec.pixels.height();
    const int byBudget = std::max(3, int(kBudgetBytes / std::max(pictureBytes, 1.0)));
    const int byTime = int(std::ceil(m_pictures ? m_pictures->recentAheadMs() / kTickMs : 0.0)) + 2;
    return std::clamp(byTime, 3, std::max(3, std::min(byBudget, m_pictures ? m_pictures->workerCount() + 2 : 3)));
}

void SceneCanvas::paintAhead(const PictureSpec& now, bool nowToo)
{
    // The clock's coming ticks: the same steps of 1/60 s the clock adds; past the end of the scene,
    // the start again (a loop; any other end stops playback, which drops the queue).
    constexpr double kTick = 1.0 / 60.0;
    const TweenScene& scene = m_model.activeScene();
    const int depth = aheadDepth(now);
    std::vector<double> times;
    if (nowToo)
        times.push_back(now.options.time); // shown when done, if the playhead is still there
    double next = now.options.time;
    for (int k = 0; k < depth; ++k) {
        next = next + kTick;
        if (!(scene.duration > next))
            next = 0;
        times.push_back(next);
    }
    ScenePictures& pool = pictures();
    // Pictures still under way for ticks passed since the shown one are kept: done, the newest of
    // them is shown (on a machine that paints a picture in more than a few ticks, every picture
    // would otherwise be dropped before it is done).
    const double shownTime = m_shown ? m_shown->spec.options.time : -1;
    for (double t : pool.aheadTimes())
        if (t < now.options.time && (t > shownTime || shownTime > now.options.time))
            times.push_back(t);
    pool.keepOnly(times);
    EvaluateOptions evalOptions;
    evalOptions.playing = true;
    evalOptions.threads = evaluationThreads();
    const LayerResolver resolve = m_model.resolver();
    const SharedLayers& shared = sharedLayers();
    bool scheduled = false;
    for (double at : times) {
        if (pool.hasAhead(at))
            continue;
        scheduled = true;
        // Everything of `now` but its draw list (which is not copied to be replaced).
        PictureSpec spec;
        spec.options = now.options;
        spec.pixels = now.pixels;
        spec.dpr = now.dpr;
        spec.underlay = now.underlay;
        spec.backdrop = now.backdrop;
        spec.list = evaluateScene(scene, at, evalOptions, resolve, shared);
        spec.options.time = at;
        if (spec.list.mayHold(LayerKind::video))
            forEachVideoLayer(spec.list.nodes, [&](const Layer& layer) {
                if (media::videoFileExists(layer.videoURL))
                    m_playbackFrames.prepare(layer, media::videoSourceTime(layer, at));
            });
        pool.paintAhead(spec, std::make_shared<AheadVideoFrames>(m_playbackFrames));
    }
    // Decoders of layers no picture since the last new one asked for go.
    if (scheduled)
        m_playbackFrames.dropUnused();
}

} // namespace knt
