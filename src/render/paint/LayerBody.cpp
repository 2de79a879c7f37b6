/*
 * Paints a layer's body by choosing the painter for its kind, with the painter's state saved
 * around it, and bounds what a body may draw by padding its box for strokes and kind-specific
 * overhang. bodyOverlapsItself sorts kinds and stroke settings into bodies reported as overlapping
 * themselves or not. Sizes and widths pass through positive() first, so a bad value adds nothing.
 */
#include "render/paint/LayerBody.h"

#include "render/paint/GradientField.h"
#include "render/shapes/PaintUtil.h"
#include "render/shapes/Placeholders.h"
#include "render/shapes/ShapeBodies.h"

#include "render/lines/LineBody.h"
#include "render/lines/LinePainter.h"
#include "render/media/MediaBodies.h"
#include "render/text/TextBody.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

// Negative, zero, NaN and infinite values all become 0, so a broken size or width never flips or
// inflates a box.
double positive(double v)
{
    return v > 0 && std::isfinite(v) ? v : 0;
}

QRectF box(const Layer& layer)
{
    return {0, 0, positive(layer.size.width), positive(layer.size.height)};
}

// False when no application object exists, so a painter without one is treated like a worker
// thread.
bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void paintLayerBody(QPainter& p, const Layer& layer, const BodyContext& context, media::VideoFrameSource* videoFrames,
                    const QRectF& hidden)
{
    // Each body starts with no pen and no brush, and whatever pen, brush or transform it leaves is
    // undone after the switch.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::NoBrush);
    switch (layer.kind) {
    case LayerKind::rectangle:
        paintRectangleBody(p, layer);
        break;
    case LayerKind::ellipse:
        paintEllipseBody(p, layer);
        break;
    case LayerKind::path:
        paintPathBody(p, layer);
        break;
    case LayerKind::text:
        paintTextBody(p, layer, context);
        break;
    case LayerKind::image: {
        // The canvas's background baker belongs to the main thread. A canvas picture painted on a
        // worker takes the keyed picture from the shared, locked cache of baked pictures instead
        // (the picture the baker shows once its bake is done).
        BodyContext imageContext = context;
        if (!imageContext.exporting && !onMainThread())
            imageContext.exporting = true;
        media::paintImageBody(p, layer, imageContext);
        break;
    }
    case LayerKind::group:
        break;
    case LayerKind::cursor:
        media::paintCursorBody(p, layer, context);
        break;
    case LayerKind::line:
        paintLineBody(p, layer, context);
        break;
    case LayerKind::gradientField:
        // minExtent is one device pixel in box units: a deviceScale of 2 gives 0.5; a zero or
        // negative scale falls back to 1.
        paintGradientField(p, layer, context.time, context.deviceScale > 0 ? 1 / context.deviceScale : 1, hidden);
        break;
    case LayerKind::hotspot:
        // Hotspot and zoom bodies are drawn only outside export, so they never reach exported
        // frames.
        if (!context.exporting)
            paintHotspotBody(p, layer);
        break;
    case LayerKind::video:
        media::paintVideoBody(p, layer, videoFrames, context);
        break;
    case LayerKind::zoom:
        if (!context.exporting)
            paintZoomBody(p, layer);
        break;
    }
    p.restore();
}

QRectF layerBodyBounds(const Layer& layer, double viewScale)
{
    QRectF r = box(layer);
    // A box narrower or lower than one unit is widened to one unit, so an empty layer still has
    // bounds to hit and repaint.
    if (r.width() < 1)
        r.setWidth(1);
    if (r.height() < 1)
        r.setHeight(1);
    const double sw = positive(layer.strokeWidth);
    double grow = 0;
    // Only outside strokes reach past the box; with per-side widths the widest side wins, e.g. 2,
    // 6, 0 and 3 give 6.
    if (layer.strokeOutside) {
        grow = sw;
        if (layer.perSideStroke)
            grow = std::max({positive(layer.strokeWidthTop), positive(layer.strokeWidthRight),
                             positive(layer.strokeWidthBottom), positive(layer.strokeWidthLeft)});
    }
    switch (layer.kind) {
    case LayerKind::path: {
        const QRectF pr = pathFromCommands(layer.path).boundingRect();
        r = r.united(pr);
        // A path's stroke widens the bounds by its full width whether or not strokeOutside is set.
        grow = std::max(grow, sw);
        break;
    }
    case LayerKind::line: {
        for (const Point& pt : layer.linePoints)
            r = r.united(QRectF(pt.x, pt.y, 0, 0));
        // What the line draws may reach well past its box and its points: an arc bent far swings
        // out of it, a curve overshoots its points, an arrowhead sticks out at an end.
        const Rect drawn = lines::lineBodyBounds(lines::planLineBody(layer, viewScale));
        if (drawn.width > 0 || drawn.height > 0)
            r = r.united(QRectF(drawn.x, drawn.y, drawn.width, drawn.height));
        // E.g. a stroke width of 3 gives a margin of 14.
        grow = std::max(grow, sw * 4 + 2);
        break;
    }
    case LayerKind::text:
        // E.g. a 20-point font with no stroke gives a margin of 15.
        grow = std::max(grow, positive(layer.fontSize) * 0.75 + sw);
        break;
    default:
        break;
    }
    // One more unit on every side: a 100 by 50 box with grow 6 becomes (-7, -7) to (107, 57).
    return r.adjusted(-grow - 1, -grow - 1, grow + 1, grow + 1);
}

bool bodyOverlapsItself(const Layer& layer)
{
    // Rectangles and ellipses count only with an inside stroke over a fill of alpha 0.999 or more
    // (rectangles also with per-side strokes), paths with any stroke; every kind not named here
    // counts.
    switch (layer.kind) {
    case LayerKind::rectangle:
        return layer.perSideStroke || (layer.strokeWidth > 0 && !layer.strokeOutside && layer.fill.a >= 0.999);
    case LayerKind::ellipse:
        return layer.strokeWidth > 0 && !layer.strokeOutside && layer.fill.a >= 0.999;
    case LayerKind::path:
        return layer.strokeWidth > 0;
    case LayerKind::group:
    case LayerKind::hotspot:
    case LayerKind::zoom:
        return false;
    default:
        return true;
    }
}

} // namespace knt
