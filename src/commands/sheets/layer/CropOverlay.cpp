/*
 * A Qt widget that edits a crop rectangle over a preview image. The crop is kept in coordinates
 * relative to the image (0 … 1). imageRect() fits the preview into the widget and selectionFrame()
 * and toView() map from crop space to view space; hit testing, dragging and painting all go
 * through these mappings. A press records a target, moves past the drag threshold rebuild the crop
 * from a base captured at drag start, and a release settles which handle is selected. cropChanged
 * fires when the rectangle changes and handlesChanged when selection or drag state does. Painting
 * stacks the image, shading, outline, handles, an optional loupe and a hint capsule.
 */
#include "commands/sheets/layer/CropOverlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace knt {

namespace {

// Drawing order, which hit testing walks in reverse.
constexpr std::array<CropHandle, 8> kHandles{CropHandle::nw, CropHandle::n, CropHandle::ne, CropHandle::e,
                                             CropHandle::se, CropHandle::s, CropHandle::sw, CropHandle::w};
// Radius in view pixels around a handle's centre.
constexpr double kHandleHitRadius = 9;

QRectF qrect(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

} // namespace

// Aspect fit of a pw×ph picture in a gw×gh area, letterboxed or pillarboxed. For example, 200×100
// in 300×300 gives {0, 75, 300, 150}.
Rect cropFitRect(double pw, double ph, double gw, double gh)
{
    // Heights are floored at 1 so an empty size does not divide by zero.
    const double a = pw / std::max(ph, 1.0);
    const double g = gw / std::max(gh, 1.0);
    if (a > g)
        return {0, (gh - gw / a) / 2, gw, gw / a};
    return {(gw - gh * a) / 2, 0, gh * a, gh};
}

CropOverlay::CropOverlay(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held.
    setMouseTracking(false);
    setFocusPolicy(Qt::NoFocus);
    // This is valid because paintAll fills the whole rect first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CropOverlay::setPreview(QImage preview)
{
    m_preview = std::move(preview);
    // Drops the cached scaled copy so the next paint rescales from the new image.
    m_scaled = QImage();
    update();
}

void CropOverlay::setCrop(const Rect& crop)
{
    // Equal crops are ignored; otherwise programmatic sets emit cropChanged as drags do.
    if (crop == m_crop)
        return;
    m_crop = crop;
    update();
    Q_EMIT cropChanged();
}

void CropOverlay::setSelectedHandle(std::optional<CropHandle> handle)
{
    if (handle == m_selected)
        return;
    m_selected = handle;
    update();
    Q_EMIT handlesChanged();
}

Rect CropOverlay::imageRect() const
{
    // Without a preview, the whole widget stands in as the image area.
    if (m_preview.isNull())
        return {0, 0, static_cast<double>(width()), static_cast<double>(height())};
    return cropFitRect(m_preview.width(), m_preview.height(), width(), height());
}

Rect CropOverlay::selectionFrame() const
{
    const Rect img = imageRect();
    // For example, image {0, 75, 300, 150} with crop {0.5, 0, 0.5, 1} gives {150, 75, 150, 150}.
    return {img.x + m_crop.x * img.width, img.y + m_crop.y * img.height, m_crop.width * img.width,
            m_crop.height * img.height};
}

QPointF CropOverlay::toView(Point u) const
{
    const Rect img = imageRect();
    return {img.x + u.x * img.width, img.y + u.y * img.height};
}

std::optional<Point> CropOverlay::loupePoint() const
{
    if (m_preview.isNull())
        return std::nullopt;
    // While an edge or corner is dragged, the loupe follows the pointer. Otherwise it sits on the
    // selected edge or corner handle, and the body never gets one.
    if (m_active && isEdgeOrCorner(*m_active) && m_dragLocation)
        return m_dragLocation;
    if (m_selected && isEdgeOrCorner(*m_selected)) {
        const QPointF p = toView(cropHandlePoint(*m_selected, m_crop));
        return Point{p.x(), p.y()};
    }
    return std::nullopt;
}

CropOverlay::Target CropOverlay::hitTest(QPointF p) const
{
    if (m_preview.isNull())
        return {};
    // Handles are drawn nw … w, so the last one drawn is on top.
    for (auto it = kHandles.rbegin(); it != kHandles.rend(); ++it) {
        const QPointF c = toView(cropHandlePoint(*it, m_crop));
        // Where handles overlap, the one drawn on top is chosen.
        if (std::hypot(p.x() - c.x(), p.y() - c.y()) <= kHandleHitRadius)
            return {Hit::handle, *it};
    }
    // A press inside the frame, away from the handles, moves the whole crop as the body.
    if (qrect(selectionFrame()).contains(p))
        return {Hit::handle, CropHandle::body};
    // A press on the image outside the frame only clears the selection on release; anything else
    // hits nothing.
    if (qrect(imageRect()).contains(p))
        return {Hit::background, CropHandle::body};
    return {};
}

void CropOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The target is fixed at press time and used for the whole gesture.
    m_press = hitTest(event->position());
    m_pressPos = event->position();
    m_pressed = true;
    m_dragging = false;
}

void CropOverlay::mouseMoveEvent(QMouseEvent* event)
{
    // Background and empty presses never drag.
    if (!m_pressed || m_press.hit != Hit::handle)
        return;
    const QPointF t = event->position() - m_pressPos;
    if (!m_dragging) {
        // Until the offset from the press passes cropDragStarts, the gesture is still a click.
        if (!cropDragStarts(t.x(), t.y()))
            return;
        m_dragging = true;
    }
    const CropHandle h = m_press.handle;
    // The base is taken on the first real drag step. Each move then applies the total offset to
    // it, so nothing accumulates.
    if (!m_dragBase) {
        m_dragBase = m_crop;
        m_selected.reset();
    }
    m_active = h;
    // The loupe point is the handle's start position plus the pointer offset.
    const QPointF start = toView(cropHandlePoint(h, *m_dragBase));
    m_dragLocation = Point{start.x() + t.x(), start.y() + t.y()};
    const Rect img = imageRect();
    const Rect next = dragCrop(*m_dragBase, h, {t.x(), t.y()}, img, m_preview.width(), m_preview.height());
    update();
    if (!(next == m_crop)) {
        m_crop = next;
        Q_EMIT cropChanged();
    }
    // Emitted on every move because the loupe position and active handle change even when the crop
    // does not.
    Q_EMIT handlesChanged();
}

void CropOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    // After a drag, the dragged handle becomes the selection.
    if (m_dragging) {
        m_dragging = false;
        m_dragBase.reset();
        m_selected = m_active;
        m_active.reset();
        m_dragLocation.reset();
    } else if (m_press.hit == Hit::handle) {
        // A click on a handle selects it; a click on the body clears the selection.
        m_selected = m_press.handle == CropHandle::body ? std::nullopt : std::optional<CropHandle>(m_press.handle);
    } else if (m_press.hit == Hit::background) {
        m_selected.reset();
    }
    update();
    Q_EMIT handlesChanged();
}

void CropOverlay::resizeEvent(QResizeEvent* event)
{
    m_scaled = QImage();
    QWidget::resizeEvent(event);
}

const QImage& CropOverlay::scaledPreview(const Rect& img)
{
    const qreal dpr = devicePixelRatioF();
    const QSize want(std::max(1, static_cast<int>(std::lround(img.width * dpr))),
                     std::max(1, static_cast<int>(std::lround(img.height * dpr))));
    // Rescales only when the device-pixel size changes. For example, a 300×150 area at ratio 2
    // caches 600×300, never smaller than 1×1.
    if (m_scaled.size() != want) {
        m_scaled = m_preview.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // With the ratio set, drawImage paints the copy at its logical size.
        m_scaled.setDevicePixelRatio(dpr);
    }
    return m_scaled;
}

void CropOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintAll(p);
}

void CropOverlay::paintAll(QPainter& p)
{
    p.fillRect(rect(), palette().color(QPalette::Base));
    if (m_preview.isNull())
        return;
    const Rect img = imageRect();
    p.drawImage(QPointF(img.x, img.y), scaledPreview(img));

    // Shade outside the crop.
    const Rect sel = selectionFrame();
    const QColor shade(0, 0, 0, 115);
    // Full-width bands above and below, and side bands only at the frame's height, so no area is
    // shaded twice. Each size is floored at 0.
    p.fillRect(QRectF(img.x, img.y, img.width, std::max(sel.y - img.y, 0.0)), shade);
    const double selMaxY = sel.y + sel.height, imgMaxY = img.y + img.height;
    p.fillRect(QRectF(img.x, selMaxY, img.width, std::max(imgMaxY - selMaxY, 0.0)), shade);
    p.fillRect(QRectF(img.x, sel.y, std::max(sel.x - img.x, 0.0), sel.height), shade);
    const double selMaxX = sel.x + sel.width, imgMaxX = img.x + img.width;
    p.fillRect(QRectF(selMaxX, sel.y, std::max(imgMaxX - selMaxX, 0.0), sel.height), shade);

    // Outline, inside the frame's edge.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1-pixel pen inside the frame.
    p.drawRect(qrect(sel).adjusted(0.5, 0.5, -0.5, -0.5));

    // Handles.
    const QColor accent = palette().color(QPalette::Highlight);
    for (CropHandle h : kHandles) {
        const QPointF c = toView(cropHandlePoint(h, m_crop));
        if (m_selected == h) {
            QColor glow = accent;
            glow.setAlphaF(0.55f * 0.35f);
            p.setPen(Qt::NoPen);
            // Four translucent rings of radius 12 down to 9 stack into a glow around the 8-radius
            // selected dot.
            for (int r = 4; r >= 1; --r) {
                p.setBrush(glow);
                p.drawEllipse(c, 8.0 + r, 8.0 + r);
            }
            p.setBrush(accent);
            p.setPen(QPen(Qt::white, 1.5));
            p.drawEllipse(c, 8.0, 8.0);
        } else {
            p.setBrush(Qt::white);
            p.setPen(QPen(QColor(0, 0, 0, 153), 0.5));
            p.drawEllipse(c, 6.0, 6.0);
        }
    }

    if (const auto at = loupePoint())
        paintLoupe(p, *at);
    paintHint(p);
}

void CropOverlay::paintLoupe(QPainter& p, Point at)
{
    const Rect img = imageRect();
    const double W = std::max(m_preview.width(), 1), H = std::max(m_preview.height(), 1);
    // cropLoupe gives the loupe centre, the focus relative to the image, and the view size of one
    // source pixel.
    const CropLoupe loupe = cropLoupe(at, img, W, H);
    const double lw = CropLoupe::width, lh = CropLoupe::height;
    const QRectF frame(loupe.centre.x - lw / 2, loupe.centre.y - lh / 2, lw, lh);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Shadow: black 0.35, radius 6, offset (0, 2), as a few soft rings.
    p.setPen(Qt::NoPen);
    // Six rings of alpha 14 each stack into a soft shadow; they are drawn before clipping so they
    // fall outside the shape.
    for (int r = 6; r >= 1; r -= 1) {
        p.setBrush(QColor(0, 0, 0, static_cast<int>(0.35 * 255 / 6)));
        p.drawRoundedRect(frame.translated(0, 2).adjusted(-r, -r, r, r), 8 + r, 8 + r);
    }
    // Everything up to restore() is clipped to the rounded loupe and drawn in loupe-local
    // coordinates.
    p.setClipPath(shape);
    p.translate(frame.topLeft());
    p.fillRect(QRectF(0, 0, lw, lh), QColor::fromRgbF(0.22f, 0.22f, 0.22f));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(255, 255, 255, 31), 1));
    // Starting at −lh lets the 45° hatch lines also cover the left corner.
    for (double x = -lh; x < lw; x += 8)
        p.drawLine(QLineF(x, 0, x + lh, lh));

    // Only the source pixels under the loupe, hard-edged.
    const double q = loupe.pixelSize;
    // The focus in source pixels, for example x 0.5 on a 200-wide image gives 100.
    const double fx = loupe.focus.x * W, fy = loupe.focus.y * H;
    if (q > 0) {
        // The columns and rows that can fall under the loupe around the focus, clamped to the
        // image.
        const int i0 = std::max(0, static_cast<int>(std::floor(fx - lw / 2 / q)));
        const int i1 = std::min(static_cast<int>(W), static_cast<int>(std::ceil(fx + lw / 2 / q)));
        const int j0 = std::max(0, static_cast<int>(std::floor(fy - lh / 2 / q)));
        const int j1 = std::min(static_cast<int>(H), static_cast<int>(std::ceil(fy + lh / 2 / q)));
        if (i0 < i1 && j0 < j1) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            // Places source coordinate fx at the loupe's centre. For example, q 8 and fx 100.3 put
            // column 100 at lw/2 − 2.4.
            const QRectF target(lw / 2 + (i0 - fx) * q, lh / 2 + (j0 - fy) * q, (i1 - i0) * q, (j1 - j0) * q);
            p.drawImage(target, m_preview, QRectF(i0, j0, i1 - i0, j1 - j0));
        }
        // Pixel grid over the picture's extent.
        if (q >= 4) {
            // The picture's extent inside the loupe, where the grid is clipped.
            const double left = lw / 2 - fx * q, top = lh / 2 - fy * q;
            const double x0 = std::max(left, 0.0), x1 = std::min(left + W * q, lw);
            const double y0 = std::max(top, 0.0), y1 = std::min(top + H * q, lh);
            if (x0 < x1 && y0 < y1) {
                std::vector<QLineF> lines;
                // Lines step by q outward from the centre in each direction, kept only inside that
                // extent.
                for (double x = lw / 2; x >= 0; x -= q)
                    if (x >= x0 && x <= x1) lines.emplace_back(x, y0, x, y1);
                for (double x = lw / 2 + q; x <= lw; x += q)
                    if (x >= x0 && x <= x1) lines.emplace_back(x, y0, x, y1);
                for (double y = lh / 2; y >= 0; y -= q)
                    if (y >= y0 && y <= y1) lines.emplace_back(x0, y, x1, y);
                for (double y = lh / 2 + q; y <= lh; y += q)
                    if (y >= y0 && y <= y1) lines.emplace_back(x0, y, x1, y);
                // A dark pass under a thin light pass keeps the grid visible on both light and
                // dark pixels.
                p.setPen(QPen(QColor(0, 0, 0, 178), 1));
                p.drawLines(lines.data(), static_cast<int>(lines.size()));
                p.setPen(QPen(QColor(255, 255, 255, 178), 0.5));
                p.drawLines(lines.data(), static_cast<int>(lines.size()));
            }
        }
    }
    // Cross-hair.
    p.fillRect(QRectF(lw / 2 - 0.5, 0, 1, lh), Qt::white);
    // Each white cross-hair line is paired with a dark line beside it for contrast.
    p.fillRect(QRectF(lw / 2 + 0.5, 0, 1, lh), QColor(0, 0, 0, 140));
    p.fillRect(QRectF(0, lh / 2 - 0.5, lw, 1), Qt::white);
    p.fillRect(QRectF(0, lh / 2 + 0.5, lw, 1), QColor(0, 0, 0, 140));
    p.restore();

    // The border is drawn after restore() so the clip path does not cut the outer half of its
    // stroke.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2));
    p.drawPath(shape);
    p.setPen(QPen(QColor(0, 0, 0, 89), 1));
    p.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
    p.restore();
}

void CropOverlay::paintHint(QPainter& p)
{
    static const QString hint = QStringLiteral(
        "\u261D  Click a handle to select it, release the mouse, then press arrow keys to nudge by 1 pixel (\u21E7 = 10)");
    p.save();
    QFont f = font();
    // One point smaller than the widget font, but never below 7.
    f.setPointSizeF(std::max(7.0, f.pointSizeF() - 1));
    p.setFont(f);
    const QFontMetricsF fm(f);
    const double w = fm.horizontalAdvance(hint) + 20, h = fm.height() + 10;
    // Centred horizontally, 8 from the top, padded 20 wide and 10 high around the text.
    const QRectF capsule((width() - w) / 2, 8, w, h);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(QColor(250, 250, 250, 215));
    p.setPen(QPen(QColor(255, 255, 255, 46), 0.5));
    p.drawRoundedRect(capsule, h / 2, h / 2);
    p.setPen(QColor(40, 40, 40));
    p.drawText(capsule, Qt::AlignCenter, hint);
    p.restore();
}

} // namespace knt
