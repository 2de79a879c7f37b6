// The one scene painter that the canvas, the CPU export and the OpenGL export all draw through. It is
// kept in one file so every output takes the same path for each node kind, halo and group layer.

#include "render/paint/ScenePainter.h"

#include "model/LayerQueries.h"
#include "render/eval/Radiate.h"
#include "render/paint/Badges.h"
#include "render/paint/Blur.h"
#include "render/paint/CoverStack.h"
#include "render/paint/GradientField.h"
#include "render/paint/LayerBody.h"
#include "render/paint/ScratchImage.h"
#include "render/shapes/DevicePixels.h"
#include "render/shapes/PaintUtil.h"
#include "render/shapes/ShapeBodies.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace knt {

PaintOptions PaintOptions::canvas(const SceneFit& fit, const QSizeF& viewSize, double time, bool playing)
{
    PaintOptions o;
    o.fit = fit;
    o.viewSize = viewSize;
    o.time = time;
    o.playing = playing;
    return o;
}

PaintOptions PaintOptions::movie(const SceneFit& fit, const QSizeF& frameSize, double time)
{
    PaintOptions o;
    o.fit = fit;
    o.viewSize = frameSize;
    o.time = time;
    o.playing = true;
    o.editorAids = false;
    o.exporting = true;
    o.offCanvasShade = false;
    o.border = false;
    o.shadowSpace = ShadowSpace::device;
    o.glowStyle = GlowStyle::single;
    o.ringMinWidthInScene = true;
    o.pipBorderOverContent = true;
    return o;
}

QRectF sceneRect(const DrawList& list, const SceneFit& fit)
{
    return {fit.originX, fit.originY, list.width * fit.scale, list.height * fit.scale};
}

BodyContext bodyContextFor(const PaintOptions& options, const QTransform& boxToDevice)
{
    BodyContext c;
    const double det = std::abs(boxToDevice.m11() * boxToDevice.m22() - boxToDevice.m12() * boxToDevice.m21());
    c.deviceScale = det > 0 && std::isfinite(det) ? std::sqrt(det) : 1.0;
    c.time = options.time;
    c.playing = options.playing || options.exporting;
    c.exporting = options.exporting;
    return c;
}

namespace {

double linearScale(const QTransform& t)
{
    const double det = std::abs(t.m11() * t.m22() - t.m12() * t.m21());
    return det > 0 && std::isfinite(det) ? std::sqrt(det) : 0.0;
}

double clamp01(double v)
{
    return v > 0 ? (v < 1 ? v : 1) : 0;
}

bool finiteTransform(const QTransform& t)
{
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) && std::isfinite(t.m22()) &&
        std::isfinite(t.dx()) && std::isfinite(t.dy()) && t.isInvertible();
}

// Blurs wider than this (device pixels) look alike; the cap keeps masks of absurdly scaled layers
// small.
constexpr double kMaxSigma = 256;
// A shadow cast further than this (device pixels) has left any view it could be seen in.
constexpr double kMaxOffset = 8192;
// Largest side of a halo mask, pixels.
constexpr int kMaxMaskSide = 2048;

// A soft copy of the content's alpha: a shadow or a glow halo. Sigma and offset in device pixels.
struct Halo {
    QColor color;
    double sigma = 0;
    QPointF offset;
};

struct Effects {
    std::vector<Halo> glow;     // drawn first, outermost
    std::optional<Halo> shadow; // under the content, inside its opacity
    double opacity = 1;
    bool group = false; // the opacity must apply to the finished content at once
    // Device pixels the content covers opaquely: halos drawn under it need not be drawn there.
    QRectF opaqueCore;

    bool hasHalos() const { return shadow.has_value() || !glow.empty(); }
    double reach() const
    {
        double m = 0;
        auto add = [&m](const Halo& h) {
            m = std::max(m, 3 * h.sigma + std::max(std::abs(h.offset.x()), std::abs(h.offset.y())) + 2);
        };
        for (const Halo& h : glow)
            add(h);
        if (shadow)
            add(*shadow);
        return m;
    }
    double blurMargin() const
    {
        double m = 0;
        for (const Halo& h : glow)
            m = std::max(m, 3 * h.sigma + 2);
        if (shadow)
            m = std::max(m, 3 * shadow->sigma + 2);
        return m;
    }
    double smallestSigma() const
    {
        double s = 1e9;
        for (const Halo& h : glow)
            s = std::min(s, h.sigma);
        if (shadow)
            s = std::min(s, shadow->sigma);
        return s;
    }
};

// Images every painting thread shares (the bands of one picture, pictures painted ahead, export
// frames): blurred halo masks and halos scaled up to device pixels. They are keyed by what they
// show, never by where it is drawn, so a halo moved by whole pixels is found again. A thread asking
// for an image another thread is making waits for it instead of making it twice. Within a budget of
// bytes and entries, least recently used first out.
template <class Key, class KeyHash>
class SharedImages {
public:
    SharedImages(std::size_t maxBytes, std::size_t maxEntries) : maxBytes_(maxBytes), maxEntries_(maxEntries) { }

    // The image for `key`, made by `make(true)` and kept. With `keepFromSecondSight` a key asked for
    // the first time is only noted: what `make(false)` returns is returned and not kept; a second
    // asking makes and keeps it.
    QImage get(const Key& key, bool keepFromSecondSight, const std::function<QImage(bool keep)>& make)
    {
        std::unique_lock lock(mutex_);
        std::shared_ptr<Slot> slot;
        auto it = slots_.find(key);
        if (it == slots_.end()) {
            slot = std::make_shared<Slot>();
            slot->noted = keepFromSecondSight;
            slot->use = order_.insert(order_.end(), key);
            slots_.emplace(key, slot);
            trim();
            if (keepFromSecondSight) {
                lock.unlock();
                return make(false);
            }
        } else {
            slot = it->second;
            order_.splice(order_.end(), order_, slot->use);
            if (slot->ready)
                return slot->image;
            if (slot->noted) {
                slot->noted = false;
            } else {
                // Being made on another thread.
                wake_.wait(lock, [&] { return slot->ready || slot->failed; });
                if (slot->ready)
                    return slot->image;
                lock.unlock();
                return make(false);
            }
        }
        lock.unlock();
        QImage image;
        try {
            image = make(true);
        } catch (...) {
            drop(key, slot);
            throw;
        }
        lock.lock();
        slot->image = image;
        slot->ready = true;
        bytes_ += std::size_t(std::max<qsizetype>(image.sizeInBytes(), 0));
        trim();
        wake_.notify_all();
        return image;
    }

    std::size_t bytes() const
    {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    struct Slot {
        QImage image;
        typename std::list<Key>::iterator use; // its place in order_
        bool noted = false;                    // seen once, nothing kept
        bool ready = false;
        bool failed = false;
    };

    void drop(const Key& key, const std::shared_ptr<Slot>& slot)
    {
        std::lock_guard lock(mutex_);
        slot->failed = true;
        auto it = slots_.find(key);
        if (it != slots_.end() && it->second == slot) {
            order_.erase(slot->use);
            slots_.erase(it);
        }
        wake_.notify_all();
    }

    // Mutex held.
    void trim()
    {
        while (bytes_ > maxBytes_ || slots_.size() > maxEntries_) {
            auto oldest = slots_.end();
            for (const Key& key : order_) {
                const auto it = slots_.find(key);
                if (it->second->ready || it->second->noted) {
                    oldest = it;
                    break;
                }
            }
            if (oldest == slots_.end())
                return; // all being made
            bytes_ -= std::size_t(std::max<qsizetype>(oldest->second->image.sizeInBytes(), 0));
            order_.erase(oldest->second->use);
            slots_.erase(oldest);
        }
    }

    const std::size_t maxBytes_, maxEntries_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_map<Key, std::shared_ptr<Slot>, KeyHash> slots_;
    std::list<Key> order_; // least recently used first
    std::size_t bytes_ = 0;
};

inline void hashIn(std::size_t& h, std::size_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}
inline void hashIn(std::size_t& h, double v)
{
    hashIn(h, std::hash<double>{}(v));
}
inline void hashIn(std::size_t& h, const QRectF& r)
{
    hashIn(h, r.x());
    hashIn(h, r.y());
    hashIn(h, r.width());
    hashIn(h, r.height());
}

std::uint64_t hashOfMask(const QImage& mask)
{
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < mask.height(); ++y) {
        const std::string_view row(reinterpret_cast<const char*>(mask.constScanLine(y)), std::size_t(mask.width()) * 4);
        h = (h ^ std::hash<std::string_view>{}(row)) * 1099511628211ull;
    }
    return h;
}

// A halo mask blurred (its alpha, before it is tinted).
struct BlurKey {
    std::uint64_t maskHash = 0;
    int width = 0, height = 0;
    double sigma = 0;
    bool operator==(const BlurKey& o) const
    {
        return maskHash == o.maskHash && width == o.width && height == o.height && sigma == o.sigma;
    }
};
struct BlurKeyHash {
    std::size_t operator()(const BlurKey& k) const
    {
        std::size_t h = std::size_t(k.maskHash);
        hashIn(h, std::size_t(k.width) << 32 | std::size_t(k.height));
        hashIn(h, k.sigma);
        return h;
    }
};

// A halo of a reduced mask scaled up to device pixels, drawn into an image at a place within its
// first pixel (`at`, `hidden`: relative to the image's top left).
struct ScaledHaloKey {
    BlurKey blur;
    int k = 1;
    QRgb color = 0;
    QRectF at, hidden;
    bool operator==(const ScaledHaloKey& o) const
    {
        return blur == o.blur && k == o.k && color == o.color && at == o.at && hidden == o.hidden;
    }
};
struct ScaledHaloKeyHash {
    std::size_t operator()(const ScaledHaloKey& k) const
    {
        std::size_t h = BlurKeyHash{}(k.blur);
        hashIn(h, std::size_t(k.k) << 32 | std::size_t(k.color));
        hashIn(h, k.at);
        hashIn(h, k.hidden);
        return h;
    }
};

// Halos of layers that stay put are the same picture frame after frame, and layers alike in shape
// and size cast the same halo elsewhere. Blurred masks are kept as they come (the blur is the
// expensive part of a halo); halos scaled up from reduced masks once drawn a second time.
constexpr std::size_t kBlurCacheBytes = std::size_t(8) << 20;
constexpr std::size_t kScaledHaloCacheBytes = std::size_t(32) << 20;

SharedImages<BlurKey, BlurKeyHash>& blurCache()
{
    static auto* cache = new SharedImages<BlurKey, BlurKeyHash>(kBlurCacheBytes, 512); // lives until exit
    return *cache;
}

SharedImages<ScaledHaloKey, ScaledHaloKeyHash>& scaledHaloCache()
{
    static auto* cache = new SharedImages<ScaledHaloKey, ScaledHaloKeyHash>(kScaledHaloCacheBytes, 256);
    return *cache;
}

QRectF deviceRectOf(const QPainter& p)
{
    const QPaintDevice* d = p.device();
    if (!d)
        return {};
    if (d->devType() == QInternal::Image) {
        const auto* img = static_cast<const QImage*>(d);
        return QRectF(0, 0, img->width(), img->height());
    }
    const double dpr = d->devicePixelRatio();
    return QRectF(0, 0, d->width() * dpr, d->height() * dpr);
}

// Storage of long vectors kept for the next one of their kind: a million nodes are planned at every
// picture of an edit, and in memory the process has already touched that is many times faster than
// in fresh memory. Vectors shorter than kKeptFrom are left to the allocator.
template <class T>
class KeptStorage {
public:
    static constexpr std::size_t kKeptFrom = 65536;

    // A vector of `count` default elements: the storage of one let go before, when one holds them.
    static std::vector<T> take(std::size_t count)
    {
        std::vector<T> out;
        if (count >= kKeptFrom) {
            std::lock_guard lock(mutex());
            std::vector<std::vector<T>>& spare = spares();
            // The smallest that holds them, so that a small list does not take a large list's.
            auto best = spare.end();
            for (auto it = spare.begin(); it != spare.end(); ++it)
                if (it->capacity() >= count && (best == spare.end() || it->capacity() < best->capacity()))
                    best = it;
            if (best != spare.end()) {
                out = std::move(*best);
                spare.erase(best);
            }
        }
        out.assign(count, T{});
        return out;
    }

    static void giveBack(std::vector<T>&& storage)
    {
        if (storage.capacity() < kKeptFrom)
            return;
        std::lock_guard lock(mutex());
        std::vector<std::vector<T>>& spare = spares();
        if (spare.size() >= kMaxKept) {
            // The smallest kept goes, unless this one is smaller still.
            auto smallest = std::min_element(spare.begin(), spare.end(),
                                             [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
            if (smallest->capacity() >= storage.capacity())
                return;
            spare.erase(smallest);
        }
        spare.push_back(std::move(storage));
    }

private:
    // As many as are planned at once (a picture now, pictures ahead, exports).
    static constexpr std::size_t kMaxKept = 4;
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::vector<T>>& spares()
    {
        static auto* kept = new std::vector<std::vector<T>>(); // lives until exit
        return *kept;
    }
};

// Where each node of a list draws (ListReach::Node::where), and the device pixels it reaches.
struct ListReach {
    enum Where : std::uint8_t {
        everywhere, // not known: drawn wherever it is asked for
        nowhere,    // draws nothing that can be seen
        within,     // draws only within `pixels`
    };
    struct Node {
        QRect pixels;
        Where where = everywhere;
    };
    std::vector<Node> nodes;

    ListReach() = default;
    ListReach(ListReach&&) noexcept = default;
    ListReach& operator=(ListReach&&) noexcept = default;
    ~ListReach() { KeptStorage<Node>::giveBack(std::move(nodes)); }

    // Whether node `i` may draw in the device pixels `part`.
    bool draws(std::size_t i, const QRect& part) const
    {
        const Node& n = nodes[i];
        return n.where == everywhere || (n.where == within && n.pixels.intersects(part));
    }
};

} // namespace

// The work of one picture painted in parts: where the scene's nodes draw, found by the first part
// to need it, in the whole picture's device pixels.
class PicturePlan {
public:
    std::once_flag once;
    const std::vector<DrawNode>* list = nullptr; // the list planned
    ListReach reach;
};

std::shared_ptr<PicturePlan> newPicturePlan()
{
    return std::make_shared<PicturePlan>();
}

namespace {

// Lists at least this long are planned with helper threads (reachOf), in blocks of kHelpedBlock.
constexpr std::size_t kHelpedFrom = 65536;
constexpr std::size_t kHelpedBlock = 65536;
constexpr int kMaxHelpers = 3;

class NodePainter {
public:
    NodePainter(QPainter& painter, const QTransform& base, const QTransform& hidpi, const QRectF& deviceArea,
                const QRect& paintedPixels, const PaintOptions& options)
        : p_(painter), base_(base), hidpi_(hidpi), area_(deviceArea), paint_(paintedPixels), o_(options)
    { }

    // `visible`: the painter's clip (painter coordinates), when it is a rectangle besides the
    // painted pixels' (options.paintedPixels); otherwise the painter's clip is read.
    static NodePainter onPainter(QPainter& painter, const PaintOptions& options,
                                 const std::optional<QRectF>& visible = std::nullopt)
    {
        const double dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
        const QRectF device = deviceRectOf(painter);
        QRectF area = device;
        QRect painted = alignedPixels(device);
        if (!options.paintedPixels.isEmpty()) {
            // Painting part of the picture: everything is sized as for the whole of it, and only what
            // reaches the part is drawn.
            if (options.partDevice) {
                // Device pixels are the part's: the whole picture lies shifted by the part's top left.
                const QPoint shift = options.paintedPixels.topLeft();
                area = QRectF(-shift.x(), -shift.y(), std::round(options.viewSize.width() * dpr),
                              std::round(options.viewSize.height() * dpr));
            } else {
                painted &= options.paintedPixels;
            }
        }
        const QTransform hidpi = QTransform::fromScale(dpr, dpr);
        if (visible)
            area &= painter.deviceTransform().mapRect(*visible);
        else if (painter.hasClipping())
            area &= painter.deviceTransform().mapRect(painter.clipBoundingRect());
        return NodePainter(painter, painter.worldTransform(), hidpi, area, painted, options);
    }

    // All nodes composited together at `opacity`.
    void nodesAsOneLayer(const std::vector<DrawNode>& list, const QTransform& sceneToView, double opacity)
    {
        if (opacity >= 1) {
            nodes(list, sceneToView, 1);
            return;
        }
        if (!(opacity > 0))
            return;
        Effects fx;
        fx.opacity = opacity;
        fx.group = true;
        withEffects(area_, fx, [&](NodePainter& s) { s.nodes(list, sceneToView, 1); });
    }

    void nodes(const std::vector<DrawNode>& list, const QTransform& sceneToView, double inherited)
    {
        if (!(inherited > 0))
            return;
        // Where the nodes draw, found once for all the parts of a picture painted apart.
        const QPoint toWhole = o_.partDevice && !o_.paintedPixels.isEmpty() ? o_.paintedPixels.topLeft() : QPoint();
        PicturePlan* plan = sharedPlan_ && o_.plan ? o_.plan.get() : nullptr;
        if (plan)
            std::call_once(plan->once, [&] {
                plan->reach = reachOf(list, sceneToView, inherited, true);
                for (ListReach::Node& n : plan->reach.nodes)
                    n.pixels.translate(toWhole);
                plan->list = &list;
            });
        ListReach own;
        if (!plan || plan->list != &list)
            own = reachOf(list, sceneToView, inherited);
        const ListReach& reach = plan && plan->list == &list ? plan->reach : own;
        const QRect part = plan && plan->list == &list ? paint_.translated(toWhole) : paint_;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (o_.abandon && o_.abandon->load(std::memory_order_relaxed))
                break;
            if (!reach.draws(i, part))
                continue;
            // What the next node covers with opaque pixels need not be drawn under it.
            hiddenBelow_ = i + 1 < list.size() && inherited >= 1 ? opaqueCover(list[i + 1], sceneToView) : QRectF();
            node(list[i], sceneToView, inherited);
        }
        hiddenBelow_ = QRectF();
    }

    void node(const DrawNode& n, const QTransform& sceneToView, double inherited)
    {
        if (!(inherited > 0))
            return;
        switch (n.composition) {
        case Composition::Plain:
            rings(n, sceneToView, inherited);
            placedBody(n, sceneToView, inherited, true);
            break;
        case Composition::PipRendition:
            rings(n, sceneToView, inherited);
            placedBody(n, sceneToView, inherited, true);
            viewport(n, sceneToView, inherited);
            break;
        case Composition::PipZoom:
            nodes(n.children, sceneToView, inherited);
            rings(n, sceneToView, inherited);
            placedBody(n, sceneToView, inherited, false);
            break;
        case Composition::Group:
            rings(n, sceneToView, inherited);
            group(n, sceneToView, inherited);
            groupAids(n, sceneToView, inherited);
            break;
        }
    }

    void placedLayer(const Layer& layer, const QTransform& sceneToView)
    {
        DrawNode n;
        n.layer = layer;
        placedBody(n, sceneToView, 1, false);
    }

    void ringsOf(const RadiateRingsDraw& r, const QTransform& sceneToView, double inherited)
    {
        const double s = linearScale(sceneToView);
        if (!(s > 0))
            return;
        const QPointF centre = sceneToView.map(qPoint(r.center));
        p_.save();
        p_.setWorldTransform(base_);
        p_.setBrush(Qt::NoBrush);
        for (int i = 0; i < kRadiateRingCount; ++i) {
            const std::optional<RadiateRing> ring = radiateRing(r.progress, i, s);
            if (!ring || !(ring->opacity > 0) || !(ring->radius > 0))
                continue;
            double width = ring->lineWidth;
            if (o_.ringMinWidthInScene)
                width =
                    std::max(kRadiateLineWidth * s * (1 - 0.6 * std::min(r.progress - kRadiateRingDelay * i, 1.0)), s);
            p_.setPen(shapePen(qColor(r.color, ring->opacity * inherited), width));
            p_.drawEllipse(centre, ring->radius, ring->radius);
        }
        p_.restore();
    }

private:
    QTransform toDevice(const QTransform& viewLocal) const { return viewLocal * base_ * hidpi_; }

    // Where a layer's box draws: its opacity under `inherited` and the box's mappings to view and to
    // device pixels. None when the layer draws nothing there (no opacity, or a mapping that is not
    // finite).
    struct BoxPlacement {
        double opacity;
        QTransform boxToView;
        QTransform boxToDevice;
    };
    std::optional<BoxPlacement> placeBox(const Layer& layer, const QTransform& sceneToView, double inherited) const
    {
        const double opacity = clamp01(layer.opacity) * inherited;
        if (!(opacity > 0))
            return std::nullopt;
        const QTransform boxToView = layerTransform(layer.transform, layer.size) * sceneToView;
        const QTransform boxToDevice = toDevice(boxToView);
        if (!finiteTransform(boxToDevice))
            return std::nullopt;
        return BoxPlacement{opacity, boxToView, boxToDevice};
    }

    // What a plain node's body draws with its badges and halos: the device pixels it may reach (as
    // withEffects reaches them, or more: a layer with keyframes is given room for a wait badge
    // without asking whether it waits), its opacity and its box's mapping to device pixels. None
    // when it draws nothing. `sceneToDevice` is toDevice(sceneToView).
    struct PlainReach {
        double opacity;
        QTransform boxToDevice;
        QRectF reached;
        bool bare = false; // the body alone: no badges, no halos
    };
    std::optional<PlainReach> plainReach(const DrawNode& n, const QTransform& sceneToView,
                                         const QTransform& sceneToDevice, double inherited, bool withGlow) const
    {
        const Layer& layer = n.layer;
        const double opacity = clamp01(layer.opacity) * inherited;
        if (!(opacity > 0))
            return std::nullopt;
        const QTransform boxToDevice = boxToScene(layer) * sceneToDevice;
        if (!finiteTransform(boxToDevice))
            return std::nullopt;
        BodyBadges b;
        b.any = (layer.cursorHoverOverride || !layer.keyframes.empty()) && o_.showEditorAids() &&
            layer.kind != LayerKind::group && linearScale(sceneToView) > 0;
        const QRectF deviceBounds = boxToDevice.mapRect(bodyBounds(layer, b, sceneToView));
        if (!deviceBounds.isValid())
            return std::nullopt;
        if (layer.shadow == ShadowPreset::none && !(withGlow && n.glow > 0))
            return PlainReach{opacity, boxToDevice, deviceBounds, !b.any};
        const Effects fx = halosOf(n, boxToDevice, withGlow);
        const double reach = fx.reach();
        return PlainReach{opacity, boxToDevice, deviceBounds.adjusted(-reach, -reach, reach, reach),
                          !b.any && !fx.hasHalos()};
    }

    // A layer's box to scene coordinates (layerTransform), written out for an unturned layer.
    static QTransform boxToScene(const Layer& layer)
    {
        const Transform& t = layer.transform;
        if (t.rotation != 0)
            return layerTransform(t, layer.size);
        const double ax = layer.size.width * t.anchorX, ay = layer.size.height * t.anchorY;
        return QTransform(t.scaleX, 0, 0, t.scaleY, t.x + ax - t.scaleX * ax, t.y + ay - t.scaleY * ay);
    }

    // What reachOf finds of one node on its own, the covers over it aside.
    struct Seen {
        QRect visible;          // the device pixels it reaches in the visible area
        QRectF shape;           // shapeBox
        bool candidate = false; // it may draw: whether the covers over it hide it decides
        bool text = false;
        bool rectangle = false; // what it covers evenly counts for the nodes under it
    };

    // Where the nodes of a list draw on this painter, walked from the top node down: nowhere when
    // a node draws nothing in the picture's visible area, or when all it draws lies under
    // translucent covers that hide it (CoverStack); otherwise within the device pixels it reaches.
    // What is hidden is decided on the whole picture's visible area, never on the part painted
    // here, so that the parts of a picture painted apart are the pixels of the whole. Nodes other
    // than plain bodies without rings draw everywhere.
    // `helped`: a long list's nodes are looked at by helper threads too (the covers are still
    // walked in order, on this thread), for a plan the workers of a picture wait for.
    ListReach reachOf(const std::vector<DrawNode>& list, const QTransform& sceneToView, double inherited,
                      bool helped = false) const
    {
        ListReach reach;
        reach.nodes = KeptStorage<ListReach::Node>::take(list.size());
        const double before = p_.opacity();
        const QTransform sceneToDevice = toDevice(sceneToView);
        const auto look = [&](std::size_t i, Seen& s) {
            s = Seen{};
            const DrawNode& n = list[i];
            ListReach::Node& out = reach.nodes[i];
            if (n.composition != Composition::Plain || n.rings)
                return;
            const std::optional<PlainReach> r = plainReach(n, sceneToView, sceneToDevice, inherited, true);
            if (!r || !r->reached.intersects(area_)) {
                out.where = ListReach::nowhere;
                return;
            }
            s.candidate = true;
            // Text is never taken for hidden: a word longer than its box reaches past the room its
            // box is given.
            s.text = n.layer->kind == LayerKind::text;
            if (!s.text) {
                s.visible = alignedPixels(r->reached & area_);
                s.shape = shapeBox(n.layer, *r);
            }
            out.pixels = alignedPixels(r->reached); // read only where it draws
            s.rectangle = n.layer->kind == LayerKind::rectangle;
        };
        CoverStack covers;
        const auto decide = [&](std::size_t i, const Seen& s) {
            if (!s.candidate)
                return;
            ListReach::Node& out = reach.nodes[i];
            if (!s.text && covers.hides(s.visible, s.shape)) {
                out.where = ListReach::nowhere;
                return;
            }
            out.where = ListReach::within;
            // What it covers evenly counts for the nodes under it (worked out again for the few
            // that are not hidden, rather than for every node).
            if (!s.rectangle)
                return;
            const DrawNode& n = list[i];
            const std::optional<PlainReach> r = plainReach(n, sceneToView, sceneToDevice, inherited, true);
            if (!r)
                return;
            const double alpha = before * r->opacity * qColor(n.layer->fill).alphaF();
            if (alpha >= CoverStack::kLeastCoverAlpha)
                if (const std::optional<EvenCover> c = evenCover(n.layer, r->boxToDevice))
                    covers.addBelow(c->pixels, c->box, alpha);
        };

        const int helpers = helped && list.size() >= kHelpedFrom
            ? std::clamp(int(std::thread::hardware_concurrency()) - 1, 0, kMaxHelpers)
            : 0;
        if (helpers == 0) {
            // One node after the other, what a hidden node would cover is not worked out.
            for (std::size_t i = list.size(); i-- > 0;) {
                const DrawNode& n = list[i];
                ListReach::Node& out = reach.nodes[i];
                if (n.composition != Composition::Plain || n.rings)
                    continue;
                const std::optional<PlainReach> r = plainReach(n, sceneToView, sceneToDevice, inherited, true);
                if (!r || !r->reached.intersects(area_)) {
                    out.where = ListReach::nowhere;
                    continue;
                }
                if (n.layer->kind != LayerKind::text &&
                    covers.hides(alignedPixels(r->reached & area_), shapeBox(n.layer, *r))) {
                    out.where = ListReach::nowhere;
                    continue;
                }
                out.where = ListReach::within;
                out.pixels = alignedPixels(r->reached);
                if (n.layer->kind != LayerKind::rectangle)
                    continue;
                const double alpha = before * r->opacity * qColor(n.layer->fill).alphaF();
                if (alpha >= CoverStack::kLeastCoverAlpha)
                    if (const std::optional<EvenCover> c = evenCover(n.layer, r->boxToDevice))
                        covers.addBelow(c->pixels, c->box, alpha);
            }
            return reach;
        }

        // Blocks of nodes from the top down: the nodes of a block looked at by all the threads
        // together, then its covers walked here.
        std::vector<Seen> seen = KeptStorage<Seen>::take(kHelpedBlock);
        struct Crew {
            std::mutex mutex;
            std::condition_variable start;
            std::condition_variable finished;
            std::uint64_t round = 0;
            bool stop = false;
            std::size_t begin = 0;
            std::size_t end = 0;
            std::atomic<std::size_t> next{0};
            int working = 0;
        } crew;
        const auto work = [&] {
            constexpr std::size_t kSlice = 512;
            for (std::size_t at = crew.next.fetch_add(kSlice); at < crew.end; at = crew.next.fetch_add(kSlice))
                for (std::size_t i = at, e = std::min(at + kSlice, crew.end); i < e; ++i)
                    look(i, seen[i - crew.begin]);
        };
        {
            std::vector<std::jthread> threads;
            struct Stop {
                Crew& crew;
                ~Stop()
                {
                    {
                        std::lock_guard lock(crew.mutex);
                        crew.stop = true;
                    }
                    crew.start.notify_all();
                }
            };
            const auto helper = [&] {
                std::uint64_t round = 0;
                for (;;) {
                    {
                        std::unique_lock lock(crew.mutex);
                        crew.start.wait(lock, [&] { return crew.stop || crew.round != round; });
                        if (crew.stop)
                            return;
                        round = crew.round;
                    }
                    work();
                    std::lock_guard lock(crew.mutex);
                    if (--crew.working == 0)
                        crew.finished.notify_one();
                }
            };
            const Stop stop{crew}; // goes before the threads are joined
            for (int h = 0; h < helpers; ++h)
                threads.emplace_back(helper);
            for (std::size_t end = list.size(); end > 0;) {
                const std::size_t begin = end > kHelpedBlock ? end - kHelpedBlock : 0;
                {
                    std::lock_guard lock(crew.mutex);
                    crew.begin = begin;
                    crew.end = end;
                    crew.next.store(begin);
                    crew.working = helpers;
                    ++crew.round;
                }
                crew.start.notify_all();
                work();
                {
                    std::unique_lock lock(crew.mutex);
                    crew.finished.wait(lock, [&] { return crew.working == 0; });
                }
                for (std::size_t i = end; i-- > begin;)
                    decide(i, seen[i - begin]);
                end = begin;
            }
        }
        KeptStorage<Seen>::giveBack(std::move(seen));
        return reach;
    }

    // The whole device pixels inside `r`.
    static QRect alignedInside(const QRectF& r)
    {
        if (!(r.width() > 0) || !(r.height() > 0) || !std::isfinite(r.left()) || !std::isfinite(r.top()) ||
            !std::isfinite(r.right()) || !std::isfinite(r.bottom()))
            return {};
        const double limit = 1e9;
        const double l = std::ceil(std::max(r.left(), -limit)), t = std::ceil(std::max(r.top(), -limit));
        const double rt = std::floor(std::min(r.right(), limit)), b = std::floor(std::min(r.bottom(), limit));
        if (!(rt > l) || !(b > t))
            return {};
        return QRect(QPoint(int(l), int(t)), QPoint(int(rt) - 1, int(b) - 1));
    }

    // What a rectangle body drawn unturned under `boxToDevice` covers with its fill colour alone:
    // the whole pixels inside its rounded corners and any inside stroke (inset a pixel from where
    // the antialiased edges reach), and, with square corners and no stroke inside, the box it
    // fills (edge pixels partly). Only the fill is composited there, over whatever else the layer
    // draws under it (shadow, glow), so what shows through is at most 1 - fill alpha times the
    // layer's opacity. None for other kinds, four-width strokes and turned boxes.
    struct EvenCover {
        QRect pixels;
        QRectF box;
    };
    static std::optional<EvenCover> evenCover(const Layer& layer, const QTransform& boxToDevice)
    {
        if (layer.kind != LayerKind::rectangle || layer.perSideStroke || boxToDevice.type() > QTransform::TxScale)
            return std::nullopt;
        const QRectF box = QRectF(0, 0, std::max(layer.size.width, 0.0), std::max(layer.size.height, 0.0));
        const double radius = std::max(layer.cornerRadius, 0.0);
        double inset = continuousCornerReach(box, radius);
        const double w = layer.strokeWidth;
        if (w > 0 && !layer.strokeOutside) {
            if (!std::isfinite(w))
                return std::nullopt;
            // The fill lies inside the stroke, its corners rounded with the radius less the width.
            const QRectF in = box.adjusted(w, w, -w, -w);
            const double innerReach = in.isValid() ? continuousCornerReach(in, std::max(radius - w, 0.0)) : 0.0;
            inset = w + std::max(inset, innerReach);
        }
        EvenCover c;
        const QRectF core = box.adjusted(inset, inset, -inset, -inset);
        if (core.width() > 0 && core.height() > 0)
            c.pixels = alignedInside(boxToDevice.mapRect(core).adjusted(1, 1, -1, -1));
        if (inset == 0)
            c.box = boxToDevice.mapRect(box);
        return c;
    }

    // A rectangle holding a plain node's shape (device coordinates), one that covers each pixel by
    // no less than the node does: the box of a rectangle or ellipse body with its outside stroke,
    // otherwise all the node reaches.
    static QRectF shapeBox(const Layer& layer, const PlainReach& r)
    {
        if (!r.bare || (layer.kind != LayerKind::rectangle && layer.kind != LayerKind::ellipse))
            return r.reached;
        double grow = 0;
        if (layer.strokeOutside) {
            grow = std::max(layer.strokeWidth, 0.0);
            if (layer.perSideStroke)
                grow = std::max({grow, layer.strokeWidthTop, layer.strokeWidthRight, layer.strokeWidthBottom,
                                 layer.strokeWidthLeft});
        }
        if (!std::isfinite(grow))
            return r.reached;
        const QRectF box = QRectF(0, 0, std::max(layer.size.width, 0.0), std::max(layer.size.height, 0.0));
        return r.boxToDevice.mapRect(box.adjusted(-grow, -grow, grow, grow));
    }

    // Device pixels a node's body replaces with opaque pixels of its own, drawn straight onto this
    // painter at full strength (an unturned rectangle with an opaque interior); empty otherwise.
    QRectF opaqueCover(const DrawNode& n, const QTransform& sceneToView) const
    {
        const Layer& layer = n.layer;
        if (n.composition != Composition::Plain || layer.kind != LayerKind::rectangle || !(layer.opacity >= 1))
            return {};
        const std::optional<QRectF> core = opaqueInterior(layer);
        if (!core)
            return {};
        const QTransform boxToDevice = toDevice(layerTransform(layer.transform, layer.size) * sceneToView);
        if (!finiteTransform(boxToDevice) || boxToDevice.type() > QTransform::TxScale)
            return {};
        return boxToDevice.mapRect(*core).adjusted(1, 1, -1, -1);
    }

    void rings(const DrawNode& n, const QTransform& sceneToView, double inherited)
    {
        if (n.rings)
            ringsOf(*n.rings, sceneToView, inherited);
    }

    // --- plain bodies --------------------------------------------------------------------------

    void placedBody(const DrawNode& n, const QTransform& sceneToView, double inherited, bool withGlow)
    {
        const Layer& layer = n.layer;
        const QRectF hiddenBelow = hiddenBelow_;
        const auto placed = placeBox(layer, sceneToView, inherited);
        if (!placed)
            return;
        const double opacity = placed->opacity;
        const QTransform& boxToView = placed->boxToView;
        const QTransform& boxToDevice = placed->boxToDevice;
        const BodyContext context = bodyContextFor(o_, boxToDevice);

        // Badges of the layer itself (hover cursor, wait) are part of the framed layer.
        const double viewScale = linearScale(sceneToView);
        const BodyBadges b = badgesOf(layer, sceneToView);
        const std::optional<CursorVariant>& hover = b.hover;
        const bool waiting = b.waiting;
        const bool badges = b.any;
        const QRectF deviceBounds = boxToDevice.mapRect(bodyBounds(layer, b, sceneToView));

        Effects fx = halosOf(n, boxToDevice, withGlow);
        fx.opacity = opacity;
        fx.group = bodyOverlapsItself(layer) || fx.shadow.has_value() || badges;
        if (fx.hasHalos() && boxToDevice.type() <= QTransform::TxScale)
            if (const std::optional<QRectF> core = opaqueInterior(layer))
                fx.opaqueCore = boxToDevice.mapRect(*core).adjusted(1, 1, -1, -1);

        withEffects(deviceBounds, fx, [&](NodePainter& s) {
            s.p_.setWorldTransform(boxToView * s.base_);
            // Drawn straight onto this painter at full strength, a body may leave out what the next
            // node covers; not into a halo's mask or a layer of its own.
            const bool straight = &s == this && s.p_.opacity() >= 1;
            paintLayerBody(s.p_, layer, context, o_.videoFrames, straight ? hiddenBelow : QRectF());
            if (badges) {
                const double d = kBadgeDiameter / viewScale;
                const double inset = 4 + d / 2;
                if (hover)
                    paintBadge(s.p_, QPointF(inset, inset), badgeSymbol(*hover), d);
                if (waiting)
                    paintBadge(s.p_, QPointF(layer.size.width - inset, inset), BadgeSymbol::hourglass, d);
            }
        });
    }

    // Badges of a layer itself (hover cursor, wait), shown with the editor aids.
    struct BodyBadges {
        std::optional<CursorVariant> hover;
        bool waiting = false;
        bool any = false;
    };
    BodyBadges badgesOf(const Layer& layer, const QTransform& sceneToView) const
    {
        BodyBadges b;
        if (o_.showEditorAids() && layer.kind != LayerKind::group) {
            b.hover = layer.cursorHoverOverride;
            b.waiting = isInWait(layer, o_.time);
        }
        b.any = (b.hover || b.waiting) && linearScale(sceneToView) > 0;
        return b;
    }

    // What a layer's body draws with its badges, box units.
    static QRectF bodyBounds(const Layer& layer, const BodyBadges& badges, const QTransform& sceneToView)
    {
        QRectF local = layerBodyBounds(layer);
        if (badges.any) {
            const double d = kBadgeDiameter / linearScale(sceneToView);
            local = local.united(QRectF(0, 0, 8 + d, 8 + d)).united(QRectF(layer.size.width - 8 - d, 0, 8 + d, 8 + d));
        }
        return local;
    }

    // The shadow and glow halos of a plain node's body.
    Effects halosOf(const DrawNode& n, const QTransform& boxToDevice, bool withGlow) const
    {
        const Layer& layer = n.layer;
        Effects fx;
        if (layer.shadow != ShadowPreset::none && layer.kind != LayerKind::group && layer.kind != LayerKind::zoom &&
            layer.kind != LayerKind::hotspot)
            fx.shadow = shadowHalo(layer.shadow, boxToDevice);
        if (withGlow && n.glow > 0)
            fx.glow = glowHalos(n.glow, n.glowColor);
        return fx;
    }

    Halo shadowHalo(ShadowPreset preset, const QTransform& boxToDevice) const
    {
        double alpha = 0, radius = 0, offset = 0;
        switch (preset) {
        case ShadowPreset::none:
            break;
        case ShadowPreset::low:
            alpha = 0.3, radius = 8, offset = 4;
            break;
        case ShadowPreset::medium:
            alpha = 0.4, radius = 18, offset = 12;
            break;
        case ShadowPreset::high:
            alpha = 0.55, radius = 40, offset = 30;
            break;
        }
        Halo h;
        h.color = QColor::fromRgbF(0, 0, 0, float(alpha));
        if (o_.shadowSpace == ShadowSpace::layer) {
            h.sigma = blurSigmaForRadius(radius) * linearScale(boxToDevice);
            h.offset = boxToDevice.map(QPointF(0, offset)) - boxToDevice.map(QPointF(0, 0));
        } else {
            const double k = o_.deviceShadowScale * linearScale(hidpi_);
            h.sigma = blurSigmaForRadius(radius) * k;
            h.offset = QPointF(0, offset * k);
        }
        h.sigma = std::min(h.sigma, kMaxSigma);
        if (!std::isfinite(h.offset.x()) || !std::isfinite(h.offset.y()))
            h.offset = {};
        h.offset = QPointF(std::clamp(h.offset.x(), -kMaxOffset, kMaxOffset),
                           std::clamp(h.offset.y(), -kMaxOffset, kMaxOffset));
        return h;
    }

    std::vector<Halo> glowHalos(double glow, const ColorRGBA& color) const
    {
        const double k = linearScale(base_ * hidpi_);
        std::vector<Halo> halos;
        auto add = [&](double opacity, double radius) {
            Halo h;
            h.color = qColor(color, clamp01(opacity));
            h.sigma = std::min(blurSigmaForRadius(radius) * k, kMaxSigma);
            halos.push_back(h);
        };
        if (o_.glowStyle == GlowStyle::halos) {
            // Outermost first.
            add(0.4 * glow, 48 * glow);
            add(0.7 * glow, 24 * glow);
            add(std::min(glow, 1.0), 10 * glow);
        } else {
            add(std::min(0.85 * glow, 1.0), 24 * glow);
        }
        return halos;
    }

    // --- groups, viewports ----------------------------------------------------------------------

    void group(const DrawNode& n, const QTransform& sceneToView, double inherited)
    {
        const double opacity = clamp01(n.layer->opacity) * inherited;
        if (!(opacity > 0) || n.children.empty())
            return;
        const bool glow = n.glow > 0;
        if (!glow && (opacity >= 1 || n.children.size() == 1)) {
            // One child takes the group's opacity as its own; at full opacity nothing needs a layer.
            nodes(n.children, sceneToView, opacity);
            return;
        }
        QRectF bounds;
        for (const DrawNode& c : n.children)
            bounds |= nodeDeviceBounds(c, sceneToView);
        Effects fx;
        fx.opacity = opacity;
        fx.group = true;
        if (glow)
            fx.glow = glowHalos(n.glow, n.glowColor);
        withEffects(bounds, fx, [&](NodePainter& s) { s.nodes(n.children, sceneToView, 1); });
    }

    void groupAids(const DrawNode& n, const QTransform& sceneToView, double inherited)
    {
        if (!o_.showEditorAids())
            return;
        const double s = linearScale(sceneToView);
        p_.save();
        p_.setOpacity(p_.opacity() * inherited);
        if (n.fixedFrame) {
            p_.setWorldTransform(sceneToView * base_);
            const QRectF r = qRect(*n.fixedFrame);
            p_.fillRect(r, canvas_colors::purple(0.1));
            strokeDashedRect(p_, r, dashedPen(canvas_colors::purple(0.85), 1.5, 8, 5));
        }
        if (n.badgeBounds && s > 0) {
            p_.setWorldTransform(base_);
            const Rect& b = *n.badgeBounds;
            // The inset lies inside the scene mapping: 4·s scene units from the corner.
            if (n.hoverBadge)
                paintBadge(p_, sceneToView.map(QPointF(b.x + 4 * s, b.y + 4 * s)), badgeSymbol(*n.hoverBadge));
            if (n.waitBadge)
                paintBadge(p_, sceneToView.map(QPointF(b.x + b.width - 4 * s, b.y + 4 * s)), BadgeSymbol::hourglass);
        }
        p_.restore();
    }

    void viewport(const DrawNode& n, const QTransform& sceneToView, double inherited)
    {
        if (!n.viewport)
            return;
        const PipViewportDraw& v = *n.viewport;
        const Layer& layer = n.layer;
        const auto placed = placeBox(layer, sceneToView, inherited);
        if (!placed)
            return;
        const double opacity = placed->opacity;
        const QTransform& boxToView = placed->boxToView;
        const QTransform& boxToDevice = placed->boxToDevice;
        const QRectF frame(0, 0, std::max(v.size.width, 0.0), std::max(v.size.height, 0.0));
        const QPainterPath clip = continuousRoundedRect(frame, std::max(v.cornerRadius, 0.0));
        const QTransform inner = QTransform(v.scale, 0, 0, v.scale, v.originX, v.originY) * boxToView;
        const QRectF deviceBounds = boxToDevice.mapRect(frame);

        Effects fx;
        fx.opacity = opacity;
        fx.group = true;
        withEffects(deviceBounds, fx, [&](NodePainter& s) {
            s.p_.save();
            s.p_.setWorldTransform(boxToView * s.base_);
            s.p_.setClipPath(clip, Qt::IntersectClip);
            s.p_.fillPath(clip, qColor(v.background));
            NodePainter clipped = s;
            clipped.area_ &= s.toDevice(boxToView).mapRect(frame);
            clipped.nodes(v.content, inner, 1);
            s.p_.restore();
            if (o_.pipBorderOverContent) {
                s.p_.save();
                s.p_.setWorldTransform(boxToView * s.base_);
                paintMediaStroke(s.p_, layer, frame);
                s.p_.restore();
            }
        });
    }

public:
    // What a node may cover, device pixels (rings, halos and children included).
    QRectF nodeDeviceBounds(const DrawNode& n, const QTransform& sceneToView) const
    {
        QRectF r;
        const Layer& layer = n.layer;
        const QTransform boxToView = layerTransform(layer.transform, layer.size) * sceneToView;
        const QTransform boxToDevice = toDevice(boxToView);
        if (n.composition != Composition::Group && finiteTransform(boxToDevice)) {
            QRectF b = boxToDevice.mapRect(layerBodyBounds(layer));
            double margin = 0;
            if (layer.shadow != ShadowPreset::none) {
                Effects fx;
                fx.shadow = shadowHalo(layer.shadow, boxToDevice);
                margin = fx.reach();
            }
            if (n.glow > 0) {
                Effects fx;
                fx.glow = glowHalos(n.glow, n.glowColor);
                margin = std::max(margin, fx.reach());
            }
            // Badges are at most a badge's size beyond small boxes.
            margin += kBadgeDiameter * linearScale(base_ * hidpi_);
            r = b.adjusted(-margin, -margin, margin, margin);
        } else if (n.glow > 0) {
            QRectF inner;
            for (const DrawNode& c : n.children)
                inner |= nodeDeviceBounds(c, sceneToView);
            Effects fx;
            fx.glow = glowHalos(n.glow, n.glowColor);
            const double m = fx.reach();
            r = inner.adjusted(-m, -m, m, m);
        }
        if (n.composition == Composition::Group || n.composition == Composition::PipZoom)
            for (const DrawNode& c : n.children)
                r |= nodeDeviceBounds(c, sceneToView);
        if (n.composition == Composition::Group && (n.fixedFrame || n.badgeBounds) && o_.showEditorAids()) {
            if (n.fixedFrame)
                r |= toDevice(sceneToView).mapRect(qRect(*n.fixedFrame)).adjusted(-4, -4, 4, 4);
            if (n.badgeBounds) {
                const double m = kBadgeDiameter * linearScale(base_ * hidpi_);
                r |= toDevice(sceneToView).mapRect(qRect(*n.badgeBounds)).adjusted(-m, -m, m, m);
            }
        }
        if (n.rings && std::isfinite(n.rings->center.x) && std::isfinite(n.rings->center.y)) {
            const double reach = kRadiateFullRadius + kRadiateLineWidth + 2;
            const QPointF c = qPoint(n.rings->center);
            r |= toDevice(sceneToView).mapRect(QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach));
        }
        return r;
    }

private:
    // --- effects ---------------------------------------------------------------------------------

    // Draws `draw` (which paints through the NodePainter it is given) with the effects: glow halos,
    // then the shadow, then the content, all at fx.opacity.
    void withEffects(const QRectF& deviceBounds, const Effects& fx, const std::function<void(NodePainter&)>& draw)
    {
        if (!deviceBounds.isValid())
            return;
        if (!o_.halos && fx.hasHalos()) {
            Effects plain = fx;
            plain.glow.clear();
            plain.shadow.reset();
            withEffects(deviceBounds, plain, draw);
            return;
        }
        const double reach = fx.reach();
        const QRectF reached = deviceBounds.adjusted(-reach, -reach, reach, reach);
        if (!reached.intersects(area_) || !reached.intersects(QRectF(paint_)))
            return;
        const double before = p_.opacity();
        const bool needsLayer = fx.group && fx.opacity < 1;
        if (!fx.hasHalos() && !needsLayer) {
            p_.save();
            p_.setOpacity(before * fx.opacity);
            draw(*this);
            p_.restore();
            return;
        }

        // The content's alpha, at a reduced resolution when the blur is wide.
        QImage mask;
        QRect maskPixels;
        int k = 1;
        if (fx.hasHalos()) {
            const double blur = fx.blurMargin();
            const QRectF visible = area_.adjusted(-reach, -reach, reach, reach);
            maskPixels = alignedPixels(deviceBounds.adjusted(-blur, -blur, blur, blur) & visible);
            const double sigma = fx.smallestSigma();
            while (k < 8 && sigma / (2 * k) >= 1.5)
                k *= 2;
            while (k < 256 && (maskPixels.width() / k > kMaxMaskSide || maskPixels.height() / k > kMaxMaskSide))
                k *= 2;
            if (!maskPixels.isEmpty())
                mask = renderLayer(maskPixels, k, draw);
        }
        BlurKey blurKey;
        if (!mask.isNull()) {
            blurKey.maskHash = hashOfMask(mask);
            blurKey.width = mask.width();
            blurKey.height = mask.height();
        }
        auto blurredMask = [&](double sigma) {
            BlurKey key = blurKey;
            key.sigma = sigma;
            return blurCache().get(key, false, [&](bool) { return blurredAlpha(mask, sigma); });
        };
        // Under opaque content drawn at full strength the halo is hidden: it is left out there.
        auto paintHalo = [&](NodePainter& target, const Halo& h, double alphaFactor, const QPointF& shift,
                             bool covered) {
            if (mask.isNull())
                return;
            QColor c = h.color;
            c.setAlphaF(float(clamp01(c.alphaF() * alphaFactor)));
            if (c.alpha() == 0)
                return;
            const QRectF at(maskPixels.left() + h.offset.x() - shift.x(), maskPixels.top() + h.offset.y() - shift.y(),
                            double(mask.width()) * k, double(mask.height()) * k);
            if (!at.intersects(QRectF(target.paint_)))
                return;
            const QRectF hidden = covered ? fx.opaqueCore.translated(-shift) : QRectF();
            if (k == 1) {
                // Nothing to scale: the blurred mask is drawn as it is.
                target.drawDeviceImage(tintAlpha(blurredMask(h.sigma), c), at, 1, hidden);
                return;
            }
            // Scaled up into an image of whole device pixels, which is drawn as it is.
            const QRect aligned = alignedPixels(at);
            const QPointF origin(aligned.topLeft());
            ScaledHaloKey key;
            key.blur = blurKey;
            key.blur.sigma = h.sigma / k;
            key.k = k;
            key.color = c.rgba();
            key.at = at.translated(-origin);
            key.hidden = hidden.isEmpty() ? QRectF() : hidden.translated(-origin);
            // A halo seen once is drawn directly (one that moves is never seen again).
            const QImage scaled = scaledHaloCache().get(key, true, [&](bool keep) {
                if (!keep)
                    return QImage();
                QImage image(aligned.size(), QImage::Format_ARGB32_Premultiplied);
                if (image.isNull())
                    return image;
                image.fill(Qt::transparent);
                QPainter q(&image);
                NodePainter onImage(q, QTransform(), QTransform(), QRectF(image.rect()), image.rect(), o_);
                onImage.drawDeviceImage(tintAlpha(blurredMask(key.blur.sigma), c), key.at, 1, key.hidden);
                return image;
            });
            if (!scaled.isNull())
                target.drawDeviceImage(scaled, QRectF(aligned), 1, hidden);
            else
                target.drawDeviceImage(tintAlpha(blurredMask(key.blur.sigma), c), at, 1, hidden);
        };
        const bool fullStrength = before * fx.opacity >= 1;

        for (const Halo& h : fx.glow)
            paintHalo(*this, h, before * fx.opacity, {}, !needsLayer && fullStrength);

        if (needsLayer) {
            double shadowReach = 0;
            if (fx.shadow) {
                Effects only;
                only.shadow = fx.shadow;
                shadowReach = only.reach();
            }
            // The layer's pixels as the whole picture has them, of which only those painted here are made.
            const QRect whole =
                alignedPixels(deviceBounds.adjusted(-shadowReach, -shadowReach, shadowReach, shadowReach) & area_);
            const QRect pixels = whole & paint_;
            if (pixels.isEmpty())
                return;
            QImage layer = scratchImage(pixels.width(), pixels.height());
            {
                QPainter q(&layer);
                q.setRenderHints(p_.renderHints());
                NodePainter sub = child(q, pixels, 1, QRectF(whole.translated(-pixels.topLeft())));
                if (fx.shadow)
                    paintHalo(sub, *fx.shadow, 1, QPointF(pixels.topLeft()), true);
                draw(sub);
            }
            drawDeviceImage(layer, QRectF(pixels), before * fx.opacity);
            return;
        }

        if (fx.shadow)
            paintHalo(*this, *fx.shadow, before * fx.opacity, {}, fullStrength);
        p_.save();
        p_.setOpacity(before * fx.opacity);
        draw(*this);
        p_.restore();
    }

    // A painter for an image of the device `pixels` at 1/k of their resolution; `area` in the image's
    // pixels.
    NodePainter child(QPainter& q, const QRect& pixels, int k, const QRectF& area) const
    {
        const QTransform toImage = base_ * hidpi_ * QTransform::fromTranslate(-pixels.left(), -pixels.top()) *
            QTransform::fromScale(1.0 / k, 1.0 / k);
        const QRect image(0, 0, (pixels.width() + k - 1) / k, (pixels.height() + k - 1) / k);
        return NodePainter(q, toImage, QTransform(), area, image, o_);
    }

    QImage renderLayer(const QRect& pixels, int k, const std::function<void(NodePainter&)>& draw) const
    {
        const int w = std::max(1, (pixels.width() + k - 1) / k);
        const int h = std::max(1, (pixels.height() + k - 1) / k);
        QImage img = scratchImage(w, h);
        QPainter q(&img);
        q.setRenderHints(p_.renderHints());
        NodePainter sub = child(q, pixels, k, QRectF(img.rect()));
        draw(sub);
        return img;
    }

    // Draws `img` over `deviceRect` (device pixels); with a `hidden` rectangle, only around it (the
    // pixels drawn are exactly those the whole image would draw there).
    void drawDeviceImage(const QImage& img, const QRectF& deviceRect, double opacity, const QRectF& hidden = {})
    {
        p_.save();
        p_.setWorldTransform(hidpi_.inverted());
        p_.setOpacity(opacity);
        p_.setRenderHint(QPainter::SmoothPixmapTransform, true);
        auto draw = [&] {
            if (std::abs(deviceRect.width() - img.width()) < 0.01 &&
                std::abs(deviceRect.height() - img.height()) < 0.01)
                p_.drawImage(deviceRect.topLeft(), img);
            else
                p_.drawImage(deviceRect, img);
        };
        // Whole pixels inside the hidden rectangle; worth the extra draws only when it is large.
        const QRect hole = wholePixelsInside(hidden);
        const QRect outer = alignedPixels(deviceRect);
        if (hidden.isEmpty() || hole.isEmpty() ||
            4.0 * hole.width() * hole.height() < double(outer.width()) * outer.height() || !outer.contains(hole)) {
            draw();
            p_.restore();
            return;
        }
        const QRect bands[4] = {
            QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), hole.top() - 1)),
            QRect(QPoint(outer.left(), hole.bottom() + 1), QPoint(outer.right(), outer.bottom())),
            QRect(QPoint(outer.left(), hole.top()), QPoint(hole.left() - 1, hole.bottom())),
            QRect(QPoint(hole.right() + 1, hole.top()), QPoint(outer.right(), hole.bottom())),
        };
        for (const QRect& band : bands) {
            if (band.isEmpty())
                continue;
            p_.save();
            p_.setClipRect(band, Qt::IntersectClip);
            draw();
            p_.restore();
        }
        p_.restore();
    }

    QPainter& p_;
    QTransform base_;  // view coordinates to this painter's world coordinates
    QTransform hidpi_; // world coordinates to device pixels
    QRectF area_;      // device pixels that can be seen, as the whole picture has them
    QRect paint_;      // device pixels painted here (the device's; a band of the picture's)
    const PaintOptions& o_;
    QRectF hiddenBelow_; // while a node of a list is drawn: what the next one covers opaquely (device)

public:
    // The painter of a whole scene: its layers' list may be planned with the options' plan.
    bool sharedPlan_ = false;
};

// Runs `draw` with a NodePainter on `painter`, antialiased; the painter's state is restored after.
template <class Draw>
void withNodePainter(QPainter& painter, const PaintOptions& options, Draw&& draw)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    NodePainter np = NodePainter::onPainter(painter, options);
    draw(np);
    painter.restore();
}

} // namespace

void paintNodes(QPainter& painter, const std::vector<DrawNode>& nodes, const QTransform& sceneToView,
                const PaintOptions& options)
{
    withNodePainter(painter, options, [&](NodePainter& np) { np.nodes(nodes, sceneToView, 1); });
}

void paintNode(QPainter& painter, const DrawNode& node, const QTransform& sceneToView, const PaintOptions& options)
{
    withNodePainter(painter, options, [&](NodePainter& np) { np.node(node, sceneToView, 1); });
}

bool nodeCoversOpaquely(const DrawNode& node, const QTransform& sceneToView, const QTransform& viewToDevice,
                        const QRectF& deviceArea)
{
    const Layer& layer = node.layer;
    if (node.composition != Composition::Plain || node.rings || node.glow > 0 || layer.shadow != ShadowPreset::none ||
        !(layer.opacity >= 1) || deviceArea.isEmpty())
        return false;
    std::optional<QRectF> core;
    if (layer.kind == LayerKind::gradientField) {
        if (gradientFieldIsOpaque(layer))
            core = QRectF(0, 0, layer.size.width, layer.size.height);
    } else {
        core = opaqueInterior(layer);
    }
    if (!core || !core->isValid())
        return false;
    const QTransform boxToDevice = layerTransform(layer.transform, layer.size) * sceneToView * viewToDevice;
    if (!finiteTransform(boxToDevice) || boxToDevice.type() > QTransform::TxScale)
        return false;
    return boxToDevice.mapRect(*core).contains(deviceArea);
}

void paintPlacedLayer(QPainter& painter, const Layer& layer, const QTransform& sceneToView, const PaintOptions& options)
{
    withNodePainter(painter, options, [&](NodePainter& np) { np.placedLayer(layer, sceneToView); });
}

void paintRadiateRings(QPainter& painter, const RadiateRingsDraw& rings, const QTransform& sceneToView,
                       const PaintOptions& options)
{
    withNodePainter(painter, options, [&](NodePainter& np) { np.ringsOf(rings, sceneToView, 1); });
}

void paintOffCanvasShade(QPainter& painter, const QSizeF& viewSize, const QRectF& scene)
{
    QPainterPath shade;
    shade.addRect(QRectF(QPointF(0, 0), viewSize));
    shade.addRect(scene);
    shade.setFillRule(Qt::OddEvenFill);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(shade, QColor::fromRgbF(0, 0, 0, 0.35f));
    painter.restore();
}

namespace {

// The badges of `nodes` as NodePainter places them (placedBody, groupAids).
void collectBadges(const std::vector<DrawNode>& nodes, const QTransform& sceneToView, double time,
                   std::vector<EditorBadge>& out)
{
    const double s = linearScale(sceneToView);
    if (!(s > 0))
        return;
    for (const DrawNode& n : nodes) {
        const Layer& layer = n.layer;
        switch (n.composition) {
        case Composition::Group:
            collectBadges(n.children, sceneToView, time, out);
            if (n.badgeBounds) {
                const Rect& b = *n.badgeBounds;
                const double r = kBadgeDiameter / 2;
                auto at = [&](QPointF scene) {
                    const QPointF c = sceneToView.map(scene);
                    return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
                };
                if (n.hoverBadge)
                    out.push_back({at(QPointF(b.x + 4 * s, b.y + 4 * s)), hoverBadgeHelp(*n.hoverBadge), layer.id});
                if (n.waitBadge)
                    out.push_back({at(QPointF(b.x + b.width - 4 * s, b.y + 4 * s)), waitBadgeHelp(), layer.id});
            }
            continue;
        case Composition::PipZoom:
            collectBadges(n.children, sceneToView, time, out);
            break;
        case Composition::Plain:
        case Composition::PipRendition:
            break;
        }
        if (layer.kind == LayerKind::group || !(layer.opacity > 0))
            continue;
        const bool waiting = isInWait(layer, time);
        if (!layer.cursorHoverOverride && !waiting)
            continue;
        const QTransform boxToView = layerTransform(layer.transform, layer.size) * sceneToView;
        const double d = kBadgeDiameter / s;
        const double inset = 4 + d / 2;
        auto at = [&](double x) { return boxToView.mapRect(QRectF(x - d / 2, inset - d / 2, d, d)); };
        if (layer.cursorHoverOverride)
            out.push_back({at(inset), hoverBadgeHelp(*layer.cursorHoverOverride), layer.id});
        if (waiting)
            out.push_back({at(layer.size.width - inset), waitBadgeHelp(), layer.id});
    }
}

} // namespace

std::vector<EditorBadge> editorBadges(const DrawList& list, const PaintOptions& options)
{
    std::vector<EditorBadge> out;
    if (options.showEditorAids())
        collectBadges(list.nodes, options.fit.transform(), options.time, out);
    return out;
}

void paintScene(QPainter& painter, const DrawList& list, const PaintOptions& options)
{
    const QRectF scene = sceneRect(list, options.fit);
    const QRectF view(QPointF(0, 0), options.viewSize);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (options.background)
        painter.fillRect(scene, qColor(list.background));

    painter.save();
    std::optional<QRectF> visible;
    if (options.hideOffCanvas)
        visible = scene;
    else if (view.isValid() && !view.isEmpty())
        visible = view;
    if (visible)
        painter.setClipRect(*visible, Qt::IntersectClip);
    // With painted pixels (their clip set by the caller) the visible area is what the whole picture
    // shows.
    NodePainter np = NodePainter::onPainter(painter, options, options.paintedPixels.isEmpty() ? std::nullopt : visible);
    np.sharedPlan_ = true;
    np.nodesAsOneLayer(list.nodes, options.fit.transform(), clamp01(options.layersOpacity));
    painter.restore();

    if (options.offCanvasShade && !options.hideOffCanvas && !view.isEmpty())
        paintOffCanvasShade(painter, options.viewSize, scene);
    if (options.border) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(shapePen(canvas_colors::primary(0.18), 1));
        painter.drawRect(scene);
    }
    painter.restore();
}

} // namespace knt
