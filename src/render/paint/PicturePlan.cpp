// The picture plan: where each node of a draw list draws, walked from the top node down with the
// translucent covers over it, on helper threads for long lists.

#include "render/paint/PicturePlan.h"

#include "render/paint/CoverStack.h"
#include "render/paint/NodePainter.h"
#include "render/shapes/DevicePixels.h"
#include "render/shapes/PaintUtil.h"
#include "render/shapes/ShapeBodies.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace knt {

std::shared_ptr<PicturePlan> newPicturePlan()
{
    return std::make_shared<PicturePlan>();
}

namespace painting {

// Lists at least this long are planned with helper threads (reachOf), in blocks of kHelpedBlock.
constexpr std::size_t kHelpedFrom = 65536;
constexpr std::size_t kHelpedBlock = 65536;
constexpr int kMaxHelpers = 3;

std::optional<NodePainter::PlainReach> NodePainter::plainReach(const DrawNode& n, const QTransform& sceneToView,
                                                               const QTransform& sceneToDevice, double inherited,
                                                               bool withGlow) const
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
    const QRectF deviceBounds = boxToDevice.mapRect(bodyBounds(layer, b, sceneToView, bodyViewScale(o_, sceneToView)));
    if (!deviceBounds.isValid())
        return std::nullopt;
    if (layer.shadow == ShadowPreset::none && !(withGlow && n.glow > 0))
        return PlainReach{opacity, boxToDevice, deviceBounds, !b.any};
    const Effects fx = halosOf(n, boxToDevice, withGlow);
    const double reach = fx.reach();
    return PlainReach{opacity, boxToDevice, deviceBounds.adjusted(-reach, -reach, reach, reach),
                      !b.any && !fx.hasHalos()};
}

QTransform NodePainter::boxToScene(const Layer& layer)
{
    const Transform& t = layer.transform;
    if (t.rotation != 0)
        return layerTransform(t, layer.size);
    const double ax = layer.size.width * t.anchorX, ay = layer.size.height * t.anchorY;
    return QTransform(t.scaleX, 0, 0, t.scaleY, t.x + ax - t.scaleX * ax, t.y + ay - t.scaleY * ay);
}

ListReach NodePainter::reachOf(const std::vector<DrawNode>& list, const QTransform& sceneToView, double inherited,
                               bool helped) const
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

QRect NodePainter::alignedInside(const QRectF& r)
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

std::optional<NodePainter::EvenCover> NodePainter::evenCover(const Layer& layer, const QTransform& boxToDevice)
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

QRectF NodePainter::shapeBox(const Layer& layer, const PlainReach& r)
{
    if (!r.bare || (layer.kind != LayerKind::rectangle && layer.kind != LayerKind::ellipse))
        return r.reached;
    double grow = 0;
    if (layer.strokeOutside) {
        grow = std::max(layer.strokeWidth, 0.0);
        if (layer.perSideStroke)
            grow = std::max(
                {grow, layer.strokeWidthTop, layer.strokeWidthRight, layer.strokeWidthBottom, layer.strokeWidthLeft});
    }
    if (!std::isfinite(grow))
        return r.reached;
    const QRectF box = QRectF(0, 0, std::max(layer.size.width, 0.0), std::max(layer.size.height, 0.0));
    return r.boxToDevice.mapRect(box.adjusted(-grow, -grow, grow, grow));
}

} // namespace painting

} // namespace knt
