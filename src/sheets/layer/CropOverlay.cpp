/*
 * Draws the crop editor's picture with the crop frame, its eight handles, a magnifying loupe and a
 * hint, and turns mouse drags into new crop rectangles. The crop is kept as fractions of the
 * picture and mapped to view points through imageRect, the picture's aspect-fit rectangle in the
 * widget. Hit testing, dragging and painting all share that one mapping. A press records its
 * target. Moves that cropDragStarts accepts recompute the crop from the crop at drag start, and
 * release picks the selected handle that the dialog nudges with arrow keys.
 */
#include "sheets/layer/CropOverlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace knt {

namespace {

// Clockwise from the top-left corner; paintAll draws in this order and hitTest searches it
// backwards.
constexpr std::array<CropHandle, 8> kHandles{CropHandle::nw, CropHandle::n, CropHandle::ne, CropHandle::e,
                                             CropHandle::se, CropHandle::s, CropHandle::sw, CropHandle::w};
// A little larger than the drawn handles (radius 6, or 8 when selected), so a press at a handle's
// rim still catches it.
constexpr double kHandleHitRadius = 9;

QRectF qrect(const Rect& r)
{
    return {r.x, r.y, r.width, r.height};
}

} // namespace

Rect cropFitRect(double pw, double ph, double gw, double gh)
{
    // Heights below 1 count as 1 to keep the ratios finite.
    const double a = pw / std::max(ph, 1.0);
    const double g = gw / std::max(gh, 1.0);
    // A wider picture fills the width and is centred vertically; otherwise it fills the height and
    // is centred horizontally. e.g. 1920×1080 in a 600×600 widget gives a = 1.78 > g = 1, so {0,
    // 131.25, 600, 337.5}.
    if (a > g)
        return {0, (gh - gw / a) / 2, gw, gw / a};
    return {(gw - gh * a) / 2, 0, gh * a, gh};
}

CropOverlay::CropOverlay(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, which is the only case
    // mouseMoveEvent handles.
    setMouseTracking(false);
    // The overlay never takes focus, so arrow keys reach the dialog's key handling.
    setFocusPolicy(Qt::NoFocus);
    // paintAll fills the whole rectangle first, so Qt need not clear it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CropOverlay::setPreview(QImage preview)
{
    m_preview = std::move(preview);
    m_scaled = QImage();
    update();
}

void CropOverlay::setCrop(const Rect& crop)
{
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
    if (m_preview.isNull())
        return {0, 0, static_cast<double>(width()), static_cast<double>(height())};
    return cropFitRect(m_preview.width(), m_preview.height(), width(), height());
}

Rect CropOverlay::selectionFrame() const
{
    const Rect img = imageRect();
    // Fractions to view points: e.g. crop x 0.25 in an image rectangle at x 0 and 600 wide starts
    // at 150.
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
    // While an edge or corner is being dragged the loupe follows the pointer; otherwise it sits on
    // a selected edge or corner handle, and the body never shows one.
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
        if (std::hypot(p.x() - c.x(), p.y() - c.y()) <= kHandleHitRadius)
            return {Hit::handle, *it};
    }
    // Order sets priority: handles beat the crop body, which beats the rest of the picture; a
    // press outside the picture gets a default Target.
    if (qrect(selectionFrame()).contains(p))
        return {Hit::handle, CropHandle::body};
    if (qrect(imageRect()).contains(p))
        return {Hit::background, CropHandle::body};
    return {};
}

void CropOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Only the target and position are stored here; the crop changes on a drag move and the
    // selection on release.
    m_press = hitTest(event->position());
    m_pressPos = event->position();
    m_pressed = true;
    m_dragging = false;
}

void CropOverlay::mouseMoveEvent(QMouseEvent* event)
{
    // Presses on the background or outside the picture never drag; a press inside the frame drags
    // with CropHandle::body.
    if (!m_pressed || m_press.hit != Hit::handle)
        return;
    const QPointF t = event->position() - m_pressPos;
    if (!m_dragging) {
        // Until cropDragStarts accepts the offset since the press, moves are ignored and the
        // release is handled as a click.
        if (!cropDragStarts(t.x(), t.y()))
            return;
        m_dragging = true;
    }
    const CropHandle h = m_press.handle;
    if (!m_dragBase) {
        // The crop at the first drag move is the base for the whole drag, and the selection is
        // cleared while dragging.
        m_dragBase = m_crop;
        m_selected.reset();
    }
    m_active = h;
    const QPointF start = toView(cropHandlePoint(h, *m_dragBase));
    // The loupe point is the handle's starting view position plus the pointer offset, so it
    // follows the pointer rather than the crop's handle.
    m_dragLocation = Point{start.x() + t.x(), start.y() + t.y()};
    const Rect img = imageRect();
    // Each move works from the base and the total offset rather than adding up steps, so the
    // result depends only on where the pointer is now.
    const Rect next = dragCrop(*m_dragBase, h, {t.x(), t.y()}, img, m_preview.width(), m_preview.height());
    update();
    if (!(next == m_crop)) {
        m_crop = next;
        Q_EMIT cropChanged();
    }
    // Sent on every drag move, since the active handle and loupe point change even when the crop
    // does not.
    Q_EMIT handlesChanged();
}

void CropOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        m_dragBase.reset();
        // After a drag the dragged handle becomes selected, ready for arrow-key nudges.
        m_selected = m_active;
        m_active.reset();
        m_dragLocation.reset();
    } else if (m_press.hit == Hit::handle) {
        // A click on a handle selects it and a click on the body deselects; a press that hit
        // nothing leaves the selection as it was.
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
    // The copy is made in device pixels, at least 1×1; e.g. a 600×337.5 rectangle at ratio 2 gives
    // 1200×675.
    const QSize want(std::max(1, static_cast<int>(std::lround(img.width * dpr))),
                     std::max(1, static_cast<int>(std::lround(img.height * dpr))));
    // Reused while the wanted size stays the same, so ordinary repaints do not rescale.
    if (m_scaled.size() != want) {
        m_scaled = m_preview.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
    // Four bands shade the picture outside the frame: full-width bands above and below, and left
    // and right bands only as tall as the frame, so nothing is darkened twice. max(…, 0) leaves a
    // band empty where the frame reaches the picture's edge.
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
    // Inset by half the pen width so the 1-point line lies inside the frame.
    p.drawRect(qrect(sel).adjusted(0.5, 0.5, -0.5, -0.5));

    // Handles.
    const QColor accent = palette().color(QPalette::Highlight);
    for (CropHandle h : kHandles) {
        const QPointF c = toView(cropHandlePoint(h, m_crop));
        if (m_selected == h) {
            QColor glow = accent;
            // Four discs of radius 12 down to 9 are stacked at this alpha, so the glow gets darker
            // toward the handle.
            glow.setAlphaF(0.55f * 0.35f);
            p.setPen(Qt::NoPen);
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

void CropOverlay::makeLoupeParts(qreal dpr)
{
    const double lw = CropLoupe::width, lh = CropLoupe::height;
    // All parts are built in device pixels for this ratio; paintLoupe rebuilds them when the ratio
    // changes.
    const QSize size(static_cast<int>(std::ceil(lw * dpr)), static_cast<int>(std::ceil(lh * dpr)));
    // Grey with hatching: the loupe where there is no picture.
    m_loupeBase = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_loupeBase.setDevicePixelRatio(dpr);
    m_loupeBase.fill(QColor::fromRgbF(0.22f, 0.22f, 0.22f));
    {
        QPainter p(&m_loupeBase);
        p.setPen(QPen(QColor(255, 255, 255, 31), 1));
        for (double x = -lh; x < lw; x += 8)
            p.drawLine(QLineF(x, 0, x + lh, lh));
    }
    // The rounded shape, as an alpha mask.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, lw, lh), 8, 8);
    m_loupeMask = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_loupeMask.setDevicePixelRatio(dpr);
    m_loupeMask.fill(Qt::transparent);
    {
        QPainter p(&m_loupeMask);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Only the mask's alpha matters: paintLoupe composites it with DestinationIn to cut the
        // loupe to this shape.
        p.fillPath(shape, Qt::black);
    }
    // Shadow below and outline above, with a margin for the shadow's spread.
    const int margin = kLoupeMargin;
    // The shadow and outline images are kLoupeMargin larger on each side, so the shadow's spread
    // is not cut off.
    const QSize framed(static_cast<int>(std::ceil((lw + 2 * margin) * dpr)),
                       static_cast<int>(std::ceil((lh + 2 * margin) * dpr)));
    m_loupeShadow = QImage(framed, QImage::Format_ARGB32_Premultiplied);
    m_loupeShadow.setDevicePixelRatio(dpr);
    m_loupeShadow.fill(Qt::transparent);
    {
        QPainter p(&m_loupeShadow);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        const QRectF frame(margin, margin + 2, lw, lh);
        // Six rounded rectangles, each 1 larger than the last and shifted 2 down, at alpha 14
        // each, stack into a shadow that is darkest next to the loupe.
        for (int r = 6; r >= 1; --r) {
            p.setBrush(QColor(0, 0, 0, static_cast<int>(0.35 * 255 / 6)));
            p.drawRoundedRect(frame.adjusted(-r, -r, r, r), 8 + r, 8 + r);
        }
    }
    m_loupeOutline = QImage(framed, QImage::Format_ARGB32_Premultiplied);
    m_loupeOutline.setDevicePixelRatio(dpr);
    m_loupeOutline.fill(Qt::transparent);
    {
        QPainter p(&m_loupeOutline);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(margin, margin);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 2));
        p.drawPath(shape);
        p.setPen(QPen(QColor(0, 0, 0, 89), 1));
        p.drawRoundedRect(QRectF(0, 0, lw, lh).adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
    }
    m_loupeDpr = dpr;
}

void CropOverlay::paintLoupe(QPainter& painter, Point at)
{
    const Rect img = imageRect();
    const double W = std::max(m_preview.width(), 1), H = std::max(m_preview.height(), 1);
    // The code uses centre as the loupe's view position, focus as picture fractions, and pixelSize
    // q as view points per source pixel.
    const CropLoupe loupe = cropLoupe(at, img, W, H);
    const double lw = CropLoupe::width, lh = CropLoupe::height;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (m_loupeBase.isNull() || m_loupeDpr != dpr)
        makeLoupeParts(dpr);

    // The loupe is painted into a small picture of its own, then masked to its rounded shape.
    QImage loupeImage = m_loupeBase.copy();
    // A fresh copy each paint, since the picture, grid and mask are drawn into it.
    loupeImage.setDevicePixelRatio(dpr);
    {
        QPainter p(&loupeImage);
        // Only the source pixels under the loupe, hard-edged: never a scaled copy of the picture.
        const double q = loupe.pixelSize;
        const double fx = loupe.focus.x * W, fy = loupe.focus.y * H;
        if (q > 0) {
            // The source pixels within half a loupe width (lw/2/q pixels) of the focus, clamped to
            // the picture.
            const int i0 = std::max(0, static_cast<int>(std::floor(fx - lw / 2 / q)));
            const int i1 = std::min(static_cast<int>(W), static_cast<int>(std::ceil(fx + lw / 2 / q)));
            const int j0 = std::max(0, static_cast<int>(std::floor(fy - lh / 2 / q)));
            const int j1 = std::min(static_cast<int>(H), static_cast<int>(std::ceil(fy + lh / 2 / q)));
            if (i0 < i1 && j0 < j1) {
                p.setRenderHint(QPainter::SmoothPixmapTransform, false);
                // Pixel i is placed (i − fx)·q from the centre: e.g. q = 8 and fx = 100.3 put
                // pixel 100 at lw/2 − 2.4.
                const QRectF target(lw / 2 + (i0 - fx) * q, lh / 2 + (j0 - fy) * q, (i1 - i0) * q, (j1 - j0) * q);
                p.drawImage(target, m_preview, QRectF(i0, j0, i1 - i0, j1 - j0));
            }
            // Pixel grid over the picture's extent: each line black 0.7 at 1 pt, then white 0.7 at 0.5 pt.
            if (q >= 4) {
                const double left = lw / 2 - fx * q, top = lh / 2 - fy * q;
                // The grid is limited to where the picture lies in the loupe, so no lines cross
                // the hatched area outside it.
                const double x0 = std::max(left, 0.0), x1 = std::min(left + W * q, lw);
                const double y0 = std::max(top, 0.0), y1 = std::min(top + H * q, lh);
                if (x0 < x1 && y0 < y1) {
                    std::vector<double> xs, ys;
                    // Lines step q outward from the centre in both directions, keeping only those
                    // within the picture's extent.
                    for (double x = lw / 2; x >= 0; x -= q)
                        if (x >= x0 && x <= x1)
                            xs.push_back(x);
                    for (double x = lw / 2 + q; x <= lw; x += q)
                        if (x >= x0 && x <= x1)
                            xs.push_back(x);
                    for (double y = lh / 2; y >= 0; y -= q)
                        if (y >= y0 && y <= y1)
                            ys.push_back(y);
                    for (double y = lh / 2 + q; y <= lh; y += q)
                        if (y >= y0 && y <= y1)
                            ys.push_back(y);
                    const QColor dark(0, 0, 0, 178), light(255, 255, 255, 178);
                    // All dark lines go down before all light ones, so the light lines lie on top.
                    for (const auto& [colour, width] : {std::pair{dark, 1.0}, std::pair{light, 0.5}}) {
                        for (double x : xs)
                            p.fillRect(QRectF(x - width / 2, y0, width, y1 - y0), colour);
                        for (double y : ys)
                            p.fillRect(QRectF(x0, y - width / 2, x1 - x0, width), colour);
                    }
                }
            }
        }
        // Cross-hair.
        p.fillRect(QRectF(lw / 2 - 0.5, 0, 1, lh), Qt::white);
        p.fillRect(QRectF(lw / 2 + 0.5, 0, 1, lh), QColor(0, 0, 0, 140));
        p.fillRect(QRectF(0, lh / 2 - 0.5, lw, 1), Qt::white);
        p.fillRect(QRectF(0, lh / 2 + 0.5, lw, 1), QColor(0, 0, 0, 140));
        // DestinationIn keeps the loupe's pixels only where the mask is opaque, cutting it to the
        // rounded shape.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(QPointF(0, 0), m_loupeMask);
    }
    const QPointF topLeft(loupe.centre.x - lw / 2, loupe.centre.y - lh / 2);
    const QPointF framed = topLeft - QPointF(kLoupeMargin, kLoupeMargin);
    // Shadow, loupe and outline in that order; the framed images are offset by the margin so all
    // three line up.
    painter.drawImage(framed, m_loupeShadow);
    painter.drawImage(topLeft, loupeImage);
    painter.drawImage(framed, m_loupeOutline);
}

void CropOverlay::paintHint(QPainter& painter)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The capsule is drawn once into an image and reused until the pixel ratio changes.
    if (m_hint.isNull() || m_hint.devicePixelRatio() != dpr) {
        static const QString hint = QStringLiteral(
            "\u261D  Click a handle to select it, release the mouse, then press arrow keys to nudge by 1 pixel "
            "(\u21E7 = 10)");
        QFont f = font();
        f.setPointSizeF(std::max(7.0, f.pointSizeF() - 1));
        const QFontMetricsF fm(f);
        const double w = fm.horizontalAdvance(hint) + 20, h = fm.height() + 10;
        // Two extra device pixels leave room for the capsule's half-point offset and its outline.
        m_hint = QImage(static_cast<int>(std::ceil(w * dpr)) + 2, static_cast<int>(std::ceil(h * dpr)) + 2,
                        QImage::Format_ARGB32_Premultiplied);
        m_hint.setDevicePixelRatio(dpr);
        m_hint.fill(Qt::transparent);
        QPainter p(&m_hint);
        p.setFont(f);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRectF capsule(0.5, 0.5, w, h);
        p.setBrush(QColor(250, 250, 250, 215));
        p.setPen(QPen(QColor(255, 255, 255, 46), 0.5));
        p.drawRoundedRect(capsule, h / 2, h / 2);
        p.setPen(QColor(40, 40, 40));
        p.drawText(capsule, Qt::AlignCenter, hint);
    }
    const double w = m_hint.width() / dpr;
    // Centred horizontally, 8 points from the top.
    painter.drawImage(QPointF((width() - w) / 2, 8), m_hint);
}

} // namespace knt
