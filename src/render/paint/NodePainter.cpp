// The node painter: each node kind, badge and halo drawn one way for every output.

#include "render/paint/NodePainter.h"

#include "model/LayerQueries.h"
#include "render/eval/Radiate.h"
#include "render/paint/Badges.h"
#include "render/paint/Blur.h"
#include "render/paint/HaloCache.h"
#include "render/paint/LayerBody.h"
#include "render/paint/ScratchImage.h"
#include "render/shapes/DevicePixels.h"
#include "render/shapes/PaintUtil.h"
#include "render/shapes/ShapeBodies.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace knt::painting {

namespace {

// Blurs wider than this (device pixels) look alike; the cap keeps masks of absurdly scaled layers
// small.
constexpr double kMaxSigma = 256;
// A shadow cast further than this (device pixels) has left any view it could be seen in.
constexpr double kMaxOffset = 8192;
// Largest side of a halo mask, pixels.
constexpr int kMaxMaskSide = 2048;

// Device pixels of the painter's target, with its top left at the origin; empty when the painter
// has no device. An image's own width and height already count its pixels, so only other devices
// are scaled by their device pixel ratio.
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

} // namespace

// Builds the painter's view of its target. `area` (what can be seen) starts as the whole device
// and `painted` as its whole pixels; a part of a larger picture then either moves `area` to the
// whole picture's pixels or narrows `painted` to the part.
NodePainter NodePainter::onPainter(QPainter& painter, const PaintOptions& options, const std::optional<QRectF>& visible)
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
            // Example: a part whose pixels start at (0, 400) in an 800×600 view at ratio 2 gives
            // an area of (0, -400) sized 1600×1200, so the part's device sees the whole picture
            // shifted up by 400 rows.
            area = QRectF(-shift.x(), -shift.y(), std::round(options.viewSize.width() * dpr),
                          std::round(options.viewSize.height() * dpr));
        } else {
            painted &= options.paintedPixels;
        }
    }
    // The world transform becomes `base_` and this ratio becomes `hidpi_`, so view coordinates
    // reach device pixels as base_ then hidpi_ (see toDevice).
    const QTransform hidpi = QTransform::fromScale(dpr, dpr);
    // The visible rectangle or the clip's bounding box is mapped into device pixels before it
    // narrows the area; a clip that is not a rectangle only narrows by its bounds.
    if (visible)
        area &= painter.deviceTransform().mapRect(*visible);
    else if (painter.hasClipping())
        area &= painter.deviceTransform().mapRect(painter.clipBoundingRect());
    return NodePainter(painter, painter.worldTransform(), hidpi, area, painted, options);
}

// Full opacity draws the list straight; zero, negative or NaN opacity draws nothing. Otherwise a
// group effect without halos makes withEffects draw the list into one offscreen image over the
// visible area, which is then composited at `opacity`.
void NodePainter::nodesAsOneLayer(const std::vector<DrawNode>& list, const QTransform& sceneToView, double opacity)
{
    if (opacity >= 1) {
        nodes(list, sceneToView, 1);
        return;
    }
    // Written as a negated comparison so that NaN also draws nothing.
    if (!(opacity > 0))
        return;
    Effects fx;
    fx.opacity = opacity;
    fx.group = true;
    withEffects(area_, fx, [&](NodePainter& s) { s.nodes(list, sceneToView, 1); });
}

// Draws each node of the list that may show in the painted pixels, bottom first. With a shared
// plan, the reach of the list is computed once for every thread painting a part of the picture, in
// whole-picture pixels; other lists (children, viewport content) get their own reach on each call.
void NodePainter::nodes(const std::vector<DrawNode>& list, const QTransform& sceneToView, double inherited)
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
    // A plan only answers for the list it was made from, matched by address, so nested lists
    // compute their own reach here.
    if (!plan || plan->list != &list)
        own = reachOf(list, sceneToView, inherited);
    const ListReach& reach = plan && plan->list == &list ? plan->reach : own;
    // The plan's pixels are in whole-picture coordinates, so this part's painted pixels are moved
    // into the same space before asking the plan.
    const QRect part = plan && plan->list == &list ? paint_.translated(toWhole) : paint_;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A relaxed load of the abandon flag, checked before each node, stops the remaining nodes
        // from being drawn.
        if (o_.abandon && o_.abandon->load(std::memory_order_relaxed))
            break;
        if (!reach.draws(i, part))
            continue;
        // What the next node covers with opaque pixels need not be drawn under it.
        hiddenBelow_ = i + 1 < list.size() && inherited >= 1 ? opaqueCover(list[i + 1], sceneToView) : QRectF();
        node(list[i], sceneToView, inherited);
    }
    // Cleared so that drawing outside this loop never leaves out pixels for a node that is not
    // drawn over them.
    hiddenBelow_ = QRectF();
}

// Dispatches on the node's composition. Rings are always drawn under the layer's body, and a
// group's editor aids go over its children.
void NodePainter::node(const DrawNode& n, const QTransform& sceneToView, double inherited)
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
        // A zoom layer's children are drawn first, so its own body (without glow) lands on top of
        // them.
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

// Draws a bare layer as a node with no children, rings or badges of a group, at full inherited
// opacity and without glow.
void NodePainter::placedLayer(const Layer& layer, const QTransform& sceneToView)
{
    DrawNode n;
    n.layer = layer;
    placedBody(n, sceneToView, 1, false);
}

// Rings are drawn in view coordinates on `base_`, so their radii come from radiateRing already
// multiplied by the scene's scale `s`, not through the scene transform.
void NodePainter::ringsOf(const RadiateRingsDraw& r, const QTransform& sceneToView, double inherited)
{
    const double s = linearScale(sceneToView);
    // A degenerate or non-finite scene scale makes linearScale 0, and nothing is drawn.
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
            width = std::max(kRadiateLineWidth * s * (1 - 0.6 * std::min(r.progress - kRadiateRingDelay * i, 1.0)), s);
        p_.setPen(shapePen(qColor(r.color, ring->opacity * inherited), width));
        p_.drawEllipse(centre, ring->radius, ring->radius);
    }
    p_.restore();
}

// The layer's box transform, then the scene-to-view mapping, then toDevice; opacity is the
// layer's, clamped to 0..1, times the inherited one.
std::optional<NodePainter::BoxPlacement> NodePainter::placeBox(const Layer& layer, const QTransform& sceneToView,
                                                               double inherited) const
{
    const double opacity = clamp01(layer.opacity) * inherited;
    if (!(opacity > 0))
        return std::nullopt;
    const QTransform boxToView = layerTransform(layer.transform, layer.size) * sceneToView;
    const QTransform boxToDevice = toDevice(boxToView);
    // finiteTransform also rejects transforms that cannot be inverted, such as a box of zero
    // width.
    if (!finiteTransform(boxToDevice))
        return std::nullopt;
    return BoxPlacement{opacity, boxToView, boxToDevice};
}

// Only a plain rectangle at full opacity of its own, with an opaque interior and an unturned box
// (translation and scaling only), is known to replace whole pixels.
QRectF NodePainter::opaqueCover(const DrawNode& n, const QTransform& sceneToView) const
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
    // Inset one pixel on each side to stay inside the antialiased edge: an interior mapped to x
    // 10..110 counts as 11..109.
    return boxToDevice.mapRect(*core).adjusted(1, 1, -1, -1);
}

void NodePainter::placedBody(const DrawNode& n, const QTransform& sceneToView, double inherited, bool withGlow)
{
    const Layer& layer = n.layer;
    const QRectF hiddenBelow = hiddenBelow_;
    const auto placed = placeBox(layer, sceneToView, inherited);
    if (!placed)
        return;
    const double opacity = placed->opacity;
    const QTransform& boxToView = placed->boxToView;
    const QTransform& boxToDevice = placed->boxToDevice;
    const BodyContext context = bodyContextFor(o_, sceneToView, boxToDevice);

    // Badges of the layer itself (hover cursor, wait) are part of the framed layer.
    const double viewScale = linearScale(sceneToView);
    const BodyBadges b = badgesOf(layer, sceneToView);
    const std::optional<CursorVariant>& hover = b.hover;
    const bool waiting = b.waiting;
    const bool badges = b.any;
    const QRectF deviceBounds = boxToDevice.mapRect(bodyBounds(layer, b, sceneToView, context.viewScale));

    Effects fx = halosOf(n, boxToDevice, withGlow);
    fx.opacity = opacity;
    // A layer is needed under partial opacity when parts overlap, when the shadow must sit inside
    // the body's opacity, or when badges are drawn over the body.
    fx.group = bodyOverlapsItself(layer) || fx.shadow.has_value() || badges;
    // Halos may skip the interior only for unturned boxes, where its mapped rectangle is exact.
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
            // The badge diameter is divided by the scene-to-view scale so it keeps its size on
            // screen; each badge is centred 4 units plus its radius in from a top corner.
            const double d = kBadgeDiameter / viewScale;
            const double inset = 4 + d / 2;
            if (hover)
                paintBadge(s.p_, QPointF(inset, inset), badgeSymbol(*hover), d);
            if (waiting)
                paintBadge(s.p_, QPointF(layer.size.width - inset, inset), BadgeSymbol::hourglass, d);
        }
    });
}

// Badges only show with the editor aids and never on groups, whose badges groupAids draws instead.
NodePainter::BodyBadges NodePainter::badgesOf(const Layer& layer, const QTransform& sceneToView) const
{
    BodyBadges b;
    if (o_.showEditorAids() && layer.kind != LayerKind::group) {
        b.hover = layer.cursorHoverOverride;
        b.waiting = isInWait(layer, o_.time);
    }
    // `any` needs a positive scale because bodyBounds and placedBody divide by it.
    b.any = (b.hover || b.waiting) && linearScale(sceneToView) > 0;
    return b;
}

QRectF NodePainter::bodyBounds(const Layer& layer, const BodyBadges& badges, const QTransform& sceneToView,
                               double viewScale)
{
    QRectF local = layerBodyBounds(layer, viewScale);
    if (badges.any) {
        const double d = kBadgeDiameter / linearScale(sceneToView);
        // Each badge, centred at 4 + d/2 with radius d/2, ends at 4 + d; the squares of 8 + d at
        // the top left and top right hold it with margin.
        local = local.united(QRectF(0, 0, 8 + d, 8 + d)).united(QRectF(layer.size.width - 8 - d, 0, 8 + d, 8 + d));
    }
    return local;
}

Effects NodePainter::halosOf(const DrawNode& n, const QTransform& boxToDevice, bool withGlow) const
{
    const Layer& layer = n.layer;
    Effects fx;
    // Groups, zoom layers and hotspots cast no shadow.
    if (layer.shadow != ShadowPreset::none && layer.kind != LayerKind::group && layer.kind != LayerKind::zoom &&
        layer.kind != LayerKind::hotspot)
        fx.shadow = shadowHalo(layer.shadow, boxToDevice);
    if (withGlow && n.glow > 0)
        fx.glow = glowHalos(n.glow, n.glowColor);
    return fx;
}

// In layer space the blur scales with the box and the offset is mapped through the box, so it
// follows the layer's scale and turn. In device space the offset is always straight down: medium
// at a shadow scale of 1 and ratio 2 gives sigma blurSigmaForRadius(18)·2 and offset (0, 24).
Halo NodePainter::shadowHalo(ShadowPreset preset, const QTransform& boxToDevice) const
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
    // `none` leaves alpha 0, so its halo is skipped when painted.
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
    // A non-finite offset becomes none before clamping, since std::clamp cannot bound NaN.
    if (!std::isfinite(h.offset.x()) || !std::isfinite(h.offset.y()))
        h.offset = {};
    h.offset =
        QPointF(std::clamp(h.offset.x(), -kMaxOffset, kMaxOffset), std::clamp(h.offset.y(), -kMaxOffset, kMaxOffset));
    return h;
}

// Radii grow with `glow` and with the view-to-device scale `k`, not with the layer's own box.
// Example: glow 0.5 in the halos style gives opacities 0.2, 0.35, 0.5 at radii 24, 12, 5.
std::vector<Halo> NodePainter::glowHalos(double glow, const ColorRGBA& color) const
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
        // For a glow above 1 the innermost halo's opacity stays at 1; `add` also clamps every
        // opacity to 0..1.
        add(std::min(glow, 1.0), 10 * glow);
    } else {
        add(std::min(0.85 * glow, 1.0), 24 * glow);
    }
    return halos;
}

// A group without glow at full opacity, or with a single child, passes its opacity down to its
// children. Any other group is drawn into one layer over the union of its children's device
// bounds, with the glow around it.
void NodePainter::group(const DrawNode& n, const QTransform& sceneToView, double inherited)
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

// Editor aids of a group: the fixed frame in scene coordinates, with a translucent purple fill and
// a dashed outline, then the hover and wait badges in view coordinates; all are dimmed by the
// inherited opacity.
void NodePainter::groupAids(const DrawNode& n, const QTransform& sceneToView, double inherited)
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

// A picture-in-picture viewport: the background and the content are drawn inside the rounded
// frame, clipped to it, all in one layer, so the layer's opacity applies to them together.
// Negative sizes and corner radii count as zero.
void NodePainter::viewport(const DrawNode& n, const QTransform& sceneToView, double inherited)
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
    // Content coordinates are scaled by v.scale, then moved by the origin in box units: at scale
    // 0.5 and origin (10, 20), content point (100, 40) lands at box point (60, 40).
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
        // A copy sharing the same QPainter and options whose visible area is narrowed to the
        // frame, so that content outside it is culled.
        NodePainter clipped = s;
        clipped.area_ &= s.toDevice(boxToView).mapRect(frame);
        clipped.nodes(v.content, inner, 1);
        s.p_.restore();
        // The stroke is drawn after the clip is restored, so it lies over the content and is not
        // cut by the frame.
        if (o_.pipBorderOverContent) {
            s.p_.save();
            s.p_.setWorldTransform(boxToView * s.base_);
            paintMediaStroke(s.p_, layer, frame);
            s.p_.restore();
        }
    });
}

// A conservative device rectangle for culling and for sizing group layers: a body grown by its
// widest shadow or glow reach plus a badge's size, a glowing group's children grown by the glow's
// reach, and the children, editor aids and rings of the node added to it.
QRectF NodePainter::nodeDeviceBounds(const DrawNode& n, const QTransform& sceneToView) const
{
    QRectF r;
    const Layer& layer = n.layer;
    const QTransform boxToView = layerTransform(layer.transform, layer.size) * sceneToView;
    const QTransform boxToDevice = toDevice(boxToView);
    if (n.composition != Composition::Group && finiteTransform(boxToDevice)) {
        QRectF b = boxToDevice.mapRect(layerBodyBounds(layer, bodyViewScale(o_, sceneToView)));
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
        // The rings' largest reach in scene units: full radius, line width and a two-unit margin
        // on each side of the centre.
        const double reach = kRadiateFullRadius + kRadiateLineWidth + 2;
        const QPointF c = qPoint(n.rings->center);
        r |= toDevice(sceneToView).mapRect(QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach));
    }
    return r;
}

// Culls by the effects' reach, then takes one of three paths: opacity alone on this painter; glow,
// then an offscreen layer holding the shadow and the content composited at the opacity; or glow,
// then shadow, then content straight onto this painter. Halos come from an alpha mask of the
// content, blurred and tinted.
void NodePainter::withEffects(const QRectF& deviceBounds, const Effects& fx,
                              const std::function<void(NodePainter&)>& draw)
{
    // QRectF::isValid needs a positive width and height, so empty bounds draw nothing.
    if (!deviceBounds.isValid())
        return;
    // With halos turned off in the options, the same content is drawn with only its opacity and
    // grouping.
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
        // Coarser masks for wide blurs: sigma 20 takes k to 2, 4, then 8 (20/16 < 1.5 is never
        // tested, the cap stops it); sigma 4 stops at k = 2, as 4/4 < 1.5.
        while (k < 8 && sigma / (2 * k) >= 1.5)
            k *= 2;
        // Huge masks are halved further, past 8 up to 256: a mask 6000 pixels wide at k = 2 is
        // 3000 > 2048, so k becomes 4 (1500).
        while (k < 256 && (maskPixels.width() / k > kMaxMaskSide || maskPixels.height() / k > kMaxMaskSide))
            k *= 2;
        if (!maskPixels.isEmpty())
            mask = renderLayer(maskPixels, k, draw);
    }
    // Blurred masks are cached by the mask's hash and size, with each halo's sigma added in
    // blurredMask.
    BlurKey blurKey;
    if (!mask.isNull()) {
        blurKey.maskHash = hashOfMask(mask);
        blurKey.width = mask.width();
        blurKey.height = mask.height();
    }
    auto blurredMask = [&](double sigma) {
        BlurKey key = blurKey;
        key.sigma = sigma;
        return cachedBlurredMask(key, [&] { return blurredAlpha(mask, sigma); });
    };
    // Under opaque content drawn at full strength the halo is hidden: it is left out there.
    auto paintHalo = [&](NodePainter& target, const Halo& h, double alphaFactor, const QPointF& shift, bool covered) {
        if (mask.isNull())
            return;
        QColor c = h.color;
        c.setAlphaF(float(clamp01(c.alphaF() * alphaFactor)));
        if (c.alpha() == 0)
            return;
        // The mask, at 1/k resolution, is stretched back over k times its size at the mask's
        // device pixels, moved by the halo's offset and into the target's coordinates by `shift`.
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
        // Scaled up into an image of the whole device pixels it covers where the target paints, which
        // is drawn as it is (a halo far larger than the view is made only where it shows).
        const QRect aligned = alignedPixels(at) & target.paint_;
        if (aligned.isEmpty())
            return;
        const QPointF origin(aligned.topLeft());
        ScaledHaloKey key;
        key.blur = blurKey;
        // The mask has 1/k of the device resolution, so its blur is 1/k of the device sigma.
        key.blur.sigma = h.sigma / k;
        key.k = k;
        key.color = c.rgba();
        key.at = at.translated(-origin);
        key.hidden = hidden.isEmpty() ? QRectF() : hidden.translated(-origin);
        key.size = aligned.size();
        // A halo seen once is drawn directly (one that moves is never seen again).
        const QImage scaled = cachedScaledHalo(key, [&](bool keep) {
            if (!keep)
                return QImage();
            QImage image(aligned.size(), QImage::Format_ARGB32_Premultiplied);
            if (image.isNull())
                return image;
            image.fill(Qt::transparent);
            QPainter q(&image);
            // Identity transforms make the image's pixels the device pixels of `aligned`, with its
            // top left at the origin.
            NodePainter onImage(q, QTransform(), QTransform(), QRectF(image.rect()), image.rect(), o_);
            onImage.drawDeviceImage(tintAlpha(blurredMask(key.blur.sigma), c), key.at, 1, key.hidden);
            return image;
        });
        if (!scaled.isNull())
            target.drawDeviceImage(scaled, QRectF(aligned), 1, hidden);
        else
            target.drawDeviceImage(tintAlpha(blurredMask(key.blur.sigma), c), at, 1, hidden);
    };
    // Halos are left out under the opaque core only when the content over them is drawn at full
    // strength.
    const bool fullStrength = before * fx.opacity >= 1;

    for (const Halo& h : fx.glow)
        paintHalo(*this, h, before * fx.opacity, {}, !needsLayer && fullStrength);

    if (needsLayer) {
        // Only the shadow is drawn into the layer, so the layer is grown by its reach alone.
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
            // The layer's own painter at full resolution (k = 1); its visible area is the whole
            // picture's reach moved into the image's pixels.
            NodePainter sub = child(q, pixels, 1, QRectF(whole.translated(-pixels.topLeft())));
            if (fx.shadow)
                paintHalo(sub, *fx.shadow, 1, QPointF(pixels.topLeft()), true);
            draw(sub);
        }
        // The finished layer is composited once, at the parent opacity times the effect's.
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

// Maps this painter's world coordinates into an image of `pixels` at 1/k resolution; the image
// size rounds up, so 101 pixels at k = 4 need 26.
NodePainter NodePainter::child(QPainter& q, const QRect& pixels, int k, const QRectF& area) const
{
    const QTransform toImage = base_ * hidpi_ * QTransform::fromTranslate(-pixels.left(), -pixels.top()) *
        QTransform::fromScale(1.0 / k, 1.0 / k);
    const QRect image(0, 0, (pixels.width() + k - 1) / k, (pixels.height() + k - 1) / k);
    return NodePainter(q, toImage, QTransform(), area, image, o_);
}

QImage NodePainter::renderLayer(const QRect& pixels, int k, const std::function<void(NodePainter&)>& draw) const
{
    // At least one pixel each way, so the scratch image is never empty.
    const int w = std::max(1, (pixels.width() + k - 1) / k);
    const int h = std::max(1, (pixels.height() + k - 1) / k);
    QImage img = scratchImage(w, h);
    QPainter q(&img);
    q.setRenderHints(p_.renderHints());
    NodePainter sub = child(q, pixels, k, QRectF(img.rect()));
    draw(sub);
    return img;
}

// Undoing `hidpi_` makes the coordinates device pixels. A hidden rectangle is skipped only when
// its whole pixels fill at least a quarter of the image's and lie inside it; the image is then
// drawn four times, each clipped to one band: full-width strips above and below, then left and
// right of the hole.
void NodePainter::drawDeviceImage(const QImage& img, const QRectF& deviceRect, double opacity, const QRectF& hidden)
{
    p_.save();
    p_.setWorldTransform(hidpi_.inverted());
    p_.setOpacity(opacity);
    p_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    auto draw = [&] {
        // Sizes within 0.01 pixel of the image's draw it unscaled at its top left; any other size
        // stretches it over the rectangle.
        if (std::abs(deviceRect.width() - img.width()) < 0.01 && std::abs(deviceRect.height() - img.height()) < 0.01)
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
    // Example: outer pixels 0..99 square with hole 20..79 give rows 0..19 and 80..99 at full
    // width, then columns 0..19 and 80..99 over rows 20..79.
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

} // namespace knt::painting
