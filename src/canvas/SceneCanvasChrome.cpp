// The chrome the canvas paints over its scene picture: snapping guides and their labels, the
// marquee, the wait ghost, the selection box and handles, the line point handles and the zoom
// readout. It reads the overlay's drag state and the selection; it paints no scene.

#include "canvas/SceneCanvas.h"

#include "model/Interpolation.h"
#include "model/LayerLookup.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace knt {

using canvas::Handle;

namespace {

// Guides that come from a layer (fromLayer) are drawn orange, and all other guides pink, as chosen
// in paintChrome.
const QColor kGuidePink(255, 45, 85);
const QColor kGuideOrange(255, 149, 0);

QPointF qpoint(Point p)
{
    return {p.x, p.y};
}

// Takes the colour by value, so the caller's colour keeps its own alpha.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// A pen of `width` view points with a dash pattern given in view points.
QPen dashedPen(const QColor& color, double width, double on, double off)
{
    // Qt reads a dash pattern in multiples of the pen width, so dividing by `width` turns view
    // points into those units: width 1.5 with on 4 and off 4 gives {2.67, 2.67}, which is 4 points
    // each. FlatCap keeps each dash from growing past its length. An `on` of zero or less leaves
    // the pen solid.
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (on > 0)
        pen.setDashPattern({on / width, off / width});
    return pen;
}

// Maps each edge as origin + coordinate × scale. For example, originX 100, scale 2, minX 10 and
// maxX 30 give x 120 and width 40. A negative extent is clamped to zero width or height.
QRectF viewRect(const SceneFit& fit, const Rect& r)
{
    const double x0 = fit.originX + minX(r) * fit.scale;
    const double y0 = fit.originY + minY(r) * fit.scale;
    const double x1 = fit.originX + maxX(r) * fit.scale;
    const double y1 = fit.originY + maxY(r) * fit.scale;
    return QRectF(x0, y0, std::max(x1 - x0, 0.0), std::max(y1 - y0, 0.0));
}

// Draws a capsule centred on `centre`: 6 points of padding on each side and 2 above and below,
// with corners of half the height. It leaves the font, pen and brush it set on the painter.
void paintGuideLabel(QPainter& painter, const QString& text, const QColor& color, QPointF centre)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(10);
    painter.setFont(font);
    const QFontMetricsF fm(font);
    const QSizeF size(fm.horizontalAdvance(text) + 12, fm.height() + 4);
    const QRectF box(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(color, 0.9));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

// An accent disc of radius 10 with a white outline path: the top edge, a diagonal to the bottom
// left, the bottom edge, then closing diagonally back. This traces two triangles that meet at the
// centre.
void paintHourglass(QPainter& painter, QPointF centre, const QColor& accent)
{
    const double r = 10;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(accent, 0.9));
    painter.drawEllipse(centre, r, r);
    QPainterPath glass;
    const double w = 4.5, h = 6;
    glass.moveTo(centre.x() - w, centre.y() - h);
    glass.lineTo(centre.x() + w, centre.y() - h);
    glass.lineTo(centre.x() - w, centre.y() + h);
    glass.lineTo(centre.x() + w, centre.y() + h);
    glass.closeSubpath();
    painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(glass);
}

} // namespace

// Paints in a fixed order: guides, then marquee, then wait ghost, then the selection. Each later
// part lies on top of the earlier ones. The selection part returns early for several layers, for
// groups of dynamic size and when there are no handles.
void SceneCanvas::paintChrome(QPainter& painter, const SceneFit& fit)
{
    const QColor accent = palette().color(QPalette::Highlight);
    const canvas::DragState& st = m_overlay.state();
    const TweenScene& scene = m_model.activeScene();
    const double t = m_model.playhead();
    const LayerResolver resolve = m_model.resolver();
    // Bundles the scene, the playhead and the resolver for the canvas helpers that measure layers
    // at time `t`.
    const canvas::SceneAt at{scene, t, resolve};
    const OrderedSet<Uuid>& selection = m_model.selectedLayerIDs();

    // Guides and their labels, measured from the edges of the area the floating panels leave free
    // (on a bare canvas, from its own edges).
    if (st.guideX) {
        const QColor c = st.guideX->fromLayer ? kGuideOrange : kGuidePink;
        // Guide values are in scene coordinates; they are mapped to view x like any other scene
        // point.
        const double gx = fit.originX + st.guideX->value * fit.scale;
        // A one-point line centred on the guide, across the whole height of the canvas and not
        // only the free area.
        painter.fillRect(QRectF(gx - 0.5, 0, 1, height()), withAlpha(c, 0.85));
        if (!st.guideX->label.empty())
            paintGuideLabel(painter, QString::fromStdString(st.guideX->label), c, {gx, m_insets.top + 16});
    }
    if (st.guideY) {
        const QColor c = st.guideY->fromLayer ? kGuideOrange : kGuidePink;
        const double gy = fit.originY + st.guideY->value * fit.scale;
        painter.fillRect(QRectF(0, gy - 0.5, width(), 1), withAlpha(c, 0.85));
        if (!st.guideY->label.empty())
            paintGuideLabel(painter, QString::fromStdString(st.guideY->label), c, {m_insets.leading + 80, gy});
    }

    // Marquee.
    if (st.marqueeRect) {
        // The marquee is a faint accent fill with a dashed outline drawn over it, so the two calls
        // need separate pen and brush settings.
        const QRectF r = viewRect(fit, *st.marqueeRect);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(accent, 0.12));
        painter.drawRect(r);
        painter.setPen(dashedPen(accent, 1, 3, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
    }

    // Wait ghost.
    if (st.waitGhostRect) {
        // Same as the marquee but with a wider, longer dash, and an hourglass at the rectangle's
        // centre.
        const QRectF r = viewRect(fit, *st.waitGhostRect);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(accent, 0.10));
        painter.drawRect(r);
        painter.setPen(dashedPen(accent, 1.5, 5, 4));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        paintHourglass(painter, r.center(), accent);
    }

    // Several layers: one dashed box around them.
    if (selection.size() >= 2) {
        // Measured again only when the scene, the selection or the time changed.
        const SelectionBoxKey key{Interpolation::generation(), &scene, scene.id, t};
        // The key alone does not change when only the selection changes, so the selected IDs are
        // compared as well.
        if (!(m_selectionBoxKey == key && m_selectionBoxOf.items() == selection.items())) {
            m_selectionBox = canvas::unionAABBOfSelected(at, selection);
            m_selectionBoxKey = key;
            m_selectionBoxOf = selection;
        }
        // An empty union (for example, no selected layer found at `t`) draws no box.
        if (const NullableRect& u = m_selectionBox) {
            painter.setPen(dashedPen(accent, 1.5, 4, 4));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(viewRect(fit, *u));
        }
        // Several selected layers get no handles.
        return;
    }
    if (selection.size() != 1)
        return;
    const Layer* stored = findLayerPtr(scene.layers, selection.first());
    // An ID not among the active scene's layers draws nothing.
    if (!stored)
        return;

    // A group of dynamic size gets only a dashed outline: its hit rectangle, shifted by
    // ancestorOffset before being mapped to the view.
    if (stored->kind == LayerKind::group && stored->groupSizeMode == GroupSizeMode::dynamic) {
        if (const NullableRect b = canvas::groupHitRect(*stored, at)) {
            const Point o = canvas::ancestorOffset(at, stored->id);
            painter.setPen(dashedPen(accent, 1.5, 4, 4));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(viewRect(fit, offsetBy(*b, o.x, o.y)));
        }
        return;
    }
    // Handle positions come from the overlay's handleLayer, not from the stored layer. When it
    // gives none, nothing more is drawn.
    const std::optional<Layer> placed = m_overlay.handleLayer();
    if (!placed)
        return;
    // The same crop sub-rectangle goes to every handleViewPoint call, so the frame, knob and
    // squares agree.
    const std::optional<Rect> sub = canvas::mediaCropSubRect(*placed);
    QPointF corners[4];
    // Corners taken round the rectangle, so the polygon does not cross itself even when rotated.
    const Handle order[4] = {Handle::nw, Handle::ne, Handle::se, Handle::sw};
    for (int i = 0; i < 4; ++i)
        corners[i] = qpoint(canvas::handleViewPoint(fit, order[i], *placed, sub));
    painter.setPen(dashedPen(accent, 1.5, 4, 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(corners, 4);

    // Zoom layers get no rotation knob or stem.
    if (stored->kind != LayerKind::zoom) {
        const QPointF top = qpoint(canvas::handleViewPoint(fit, Handle::n, *placed, sub));
        const QPointF knob = qpoint(canvas::rotateHandleViewPoint(fit, *placed, sub));
        painter.setPen(dashedPen(accent, 1, 2, 2));
        painter.drawLine(top, knob);
        painter.setPen(QPen(accent, 1));
        painter.setBrush(Qt::white);
        painter.drawEllipse(knob, 5, 5);
    }
    painter.setPen(QPen(accent, 1));
    painter.setBrush(Qt::white);
    // Squares are drawn last, so they sit over the frame and the knob's stem. Each is 2 ×
    // kHandleSquareHalfSide wide, centred on its handle point.
    for (Handle h : canvas::kAllHandles) {
        const QPointF c = qpoint(canvas::handleViewPoint(fit, h, *placed, sub));
        const double half = canvas::kHandleSquareHalfSide;
        painter.drawRect(QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half));
    }
}

void SceneCanvas::paintLinePoints(QPainter& painter, const SceneFit& fit)
{
    const TweenScene& scene = m_model.activeScene();
    const LayerResolver resolve = m_model.resolver();
    const auto handles = canvas::linePointHandles(scene, m_model.selectedLayerIDs(),
                                                  canvas::SceneAt{scene, m_model.playhead(), resolve}, fit);
    if (!handles)
        return;
    const QColor accent = palette().color(QPalette::Highlight);
    QFont labelFont = font();
    // 80 % of the widget font, never below 7 pt: 13 pt gives 10.4 pt, while 8 pt gives 7 pt.
    labelFont.setPointSizeF(std::max(labelFont.pointSizeF() * 0.8, 7.0));
    labelFont.setWeight(QFont::DemiBold);
    const QFontMetricsF fm(labelFont);
    // With an empty view list this wraps, but the loop then never runs.
    const std::size_t last = handles->view.size() - 1;
    for (std::size_t i = 0; i < handles->view.size(); ++i) {
        const QPointF v = qpoint(handles->view[i]);
        painter.setPen(Qt::NoPen);
        // A soft dark disc one point lower and 1.5 points wider than the ring gives the ring a
        // drop shadow.
        painter.setBrush(QColor(0, 0, 0, 46));
        painter.drawEllipse(v + QPointF(0, 1), 6.5, 6.5);
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::white);
        painter.drawEllipse(v, 5, 5);
        // The first point is tested first, so a single point is labelled Start.
        const QString label = i == 0 ? QStringLiteral("Start") : i == last ? QStringLiteral("End") : QString();
        if (label.isEmpty())
            continue;
        const QSizeF size(fm.horizontalAdvance(label) + 10, fm.height() + 4);
        // The label is centred 14 points above its point.
        const QRectF box(v.x() - size.width() / 2, v.y() - 14 - size.height() / 2, size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(accent, 0.9));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setFont(labelFont);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, label);
    }
}

QFont SceneCanvas::readoutFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // 90 % of the system fixed-width font, at least 8 pt.
    font.setPointSizeF(std::max(font.pointSizeF() * 0.9, 8.0));
    return font;
}

QRectF SceneCanvas::readoutBox(const QFont& font, const QString& text) const
{
    const QFontMetricsF fm(font);
    // 8 points of padding on each side horizontally and 4 vertically.
    const QSizeF size(fm.horizontalAdvance(text) + 16, fm.height() + 8);
    // Top right of the area the floating panels leave free (the canvas's own corner when bare).
    return QRectF(width() - m_insets.trailing - 8 - size.width(), m_insets.top + 8, size.width(), size.height());
}

void SceneCanvas::paintReadout(QPainter& painter)
{
    // save/restore keep the faded opacity, the font and the pen from reaching anything painted
    // afterwards.
    painter.save();
    painter.setOpacity(m_hudOpacity);
    const QFont font = readoutFont();
    painter.setFont(font);
    const QString text = zoomReadoutText();
    const QRectF box = readoutBox(font, text);
    // A faint half-point outline on a near-white, mostly opaque box keeps the text readable over
    // any scene.
    painter.setPen(QPen(QColor(0, 0, 0, 30), 0.5));
    painter.setBrush(QColor(250, 250, 250, 225));
    painter.drawRoundedRect(box, 6, 6);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

} // namespace knt
