// The scene painter's entry points: the canvas, the CPU export and the OpenGL export all draw
// through them and so through the one node painter (NodePainter.cpp), the same path for each node
// kind, halo and group layer.

#include "render/paint/ScenePainter.h"

#include "model/LayerQueries.h"
#include "render/paint/Badges.h"
#include "render/paint/GradientField.h"
#include "render/paint/NodePainter.h"
#include "render/shapes/PaintUtil.h"
#include "render/shapes/ShapeBodies.h"

#include <QPainter>
#include <QPainterPath>

#include <optional>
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

double bodyViewScale(const PaintOptions& options, const QTransform& sceneToView)
{
    const double s = painting::linearScale(sceneToView);
    return options.exporting || !(s > 0) ? 1.0 : s;
}

BodyContext bodyContextFor(const PaintOptions& options, const QTransform& sceneToView, const QTransform& boxToDevice)
{
    BodyContext c;
    const double s = painting::linearScale(boxToDevice);
    c.deviceScale = s > 0 ? s : 1.0;
    c.viewScale = bodyViewScale(options, sceneToView);
    c.time = options.time;
    c.playing = options.playing || options.exporting;
    c.exporting = options.exporting;
    return c;
}

namespace {

using painting::clamp01;
using painting::finiteTransform;
using painting::linearScale;
using painting::NodePainter;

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
