/*
 * Places the canvas pills in view points and provides the widgets that draw and click them. Two
 * free functions derive the pill positions from the resolved scene: the drag-mode pill from
 * selected layers with position keys, and the lock pill from a single selected fixed-size group.
 * PillButton is the shared hit target, with a paint callback and a help tooltip on its own delay.
 * DragModePill hosts two buttons that write and mirror the keyframe-at-playhead preference, and
 * LockPill flips a group's lock through a live scene write. The helpers in the anonymous namespace
 * paint the shadowed capsule and the diamond, arrow and padlock glyphs.
 */
#include "canvas/Pills.h"

#include "canvas/AccessibleHelp.h"
#include "model/LayerLookup.h"
#include "widgets/SchemeColors.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace knt::canvas {

namespace {

// Segment size in widget pixels; the drag-mode pill is two segments wide.
constexpr int kSegmentW = 28;
constexpr int kSegmentH = 22;
constexpr int kShadowMargin = 8; // room around a pill for its shadow
// The fill of the locked pill, and the outline and glyph colour of the unlocked one.
const QColor kPurple(175, 82, 222);

// Only x and y keys count; a layer keyed only in other properties raises no pill.
bool hasPositionKeys(const Layer& layer)
{
    return std::any_of(layer.keyframes.begin(), layer.keyframes.end(), [](const Keyframe& k) {
        return k.property == AnimatableProperty::x || k.property == AnimatableProperty::y;
    });
}

// Walks the layer tree and unites into `box` the rect of each selected layer that has x or y keys.
// `offset` is the summed position of the ancestors, because a child's transform is taken relative
// to its parent.
void collectAnimatedBoxes(const std::vector<Layer>& layers, Point offset, const SceneAt& at,
                          const OrderedSet<Uuid>& selection, NullableRect& box)
{
    for (const Layer& layer : layers) {
        // Only the frames are sampled, and only where they are read: the pill is placed at every
        // repaint, and a copy of each selected layer would cost most with thousands selected.
        const bool boxed = hasPositionKeys(layer) && selection.contains(layer.id);
        // An unboxed layer without children is skipped unresolved; an unboxed group is still
        // resolved, because its position shifts its children.
        if (!boxed && layer.children.empty())
            continue;
        // The frame at the playhead gives both this layer's rect and the offset handed down to its
        // children.
        const LayerFrame p = resolveFrame(layer, at.time);
        if (boxed) {
            Rect b;
            NullableRect g;
            // A group's box comes from groupHitRect, moved only by `offset`. When that gives none,
            // or for other kinds, the frame's rect is used with width and height of at least 1, so
            // a zero-size layer still adds a box.
            if (layer.kind == LayerKind::group)
                g = groupHitRect(layer, at);
            if (g)
                b = offsetBy(*g, offset.x, offset.y);
            else
                b = Rect{offset.x + p.transform.x, offset.y + p.transform.y, std::max(p.size.width, 1.0),
                         std::max(p.size.height, 1.0)};
            box = unite(box, NullableRect(b));
        }
        // Children get the offset plus this layer's own position, so nested rects land in scene
        // space.
        if (!layer.children.empty())
            collectAnimatedBoxes(layer.children, {offset.x + p.transform.x, offset.y + p.transform.y}, at, selection,
                                 box);
    }
}

// Three widening rounded rects under the capsule form a soft shadow shifted down by
// `shadowOffset`. Each gets a third of `shadowAlpha`, so the darkness adds up where they overlap;
// the capsule and a 0.5-wide outline go on top. E.g. shadowAlpha 0.28 gives each ring alpha 23 of
// 255.
void paintShadowedCapsule(QPainter& painter, const QRectF& r, const QColor& fill, const QColor& outline,
                          double shadowAlpha, double shadowOffset)
{
    const double radius = r.height() / 2;
    // The largest ring is drawn first, so the smaller ones paint over it.
    for (int i = 3; i >= 1; --i) {
        QColor s(0, 0, 0, static_cast<int>(255 * shadowAlpha / 3));
        painter.setPen(Qt::NoPen);
        painter.setBrush(s);
        painter.drawRoundedRect(r.adjusted(-i, -i + shadowOffset, i, i + shadowOffset), radius + i, radius + i);
    }
    painter.setBrush(fill);
    painter.setPen(QPen(outline, 0.5));
    painter.drawRoundedRect(r, radius, radius);
}

// A filled diamond centred on c with half-diagonals of 5, drawn by the keyframe segment.
void paintDiamond(QPainter& painter, QPointF c, const QColor& color)
{
    QPainterPath p;
    p.moveTo(c.x(), c.y() - 5);
    p.lineTo(c.x() + 5, c.y());
    p.lineTo(c.x(), c.y() + 5);
    p.lineTo(c.x() - 5, c.y());
    p.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(p);
}

// A plus sign with arms of 6 and an arrowhead at each tip; each head's two strokes run h back
// along d and h out along its normal n.
void paintMoveArrows(QPainter& painter, QPointF c, const QColor& color)
{
    painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const double r = 6, h = 2.2;
    painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
    const QPointF tips[4] = {{c.x() - r, c.y()}, {c.x() + r, c.y()}, {c.x(), c.y() - r}, {c.x(), c.y() + r}};
    // Each direction points from its tip back toward the centre, so the heads open outward.
    const QPointF dirs[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int i = 0; i < 4; ++i) {
        const QPointF t = tips[i];
        const QPointF d = dirs[i];
        const QPointF n(-d.y(), d.x());
        painter.drawLine(t, t + d * h + n * h);
        painter.drawLine(t, t + d * h - n * h);
    }
}

// A padlock: closed, the shackle's two legs both end in the body; open, the shackle is raised and
// swung to the right, its left leg in the body and its right leg free beside it.
void paintLock(QPainter& painter, QPointF c, const QColor& color, bool locked)
{
    const double shift = locked ? 0 : -1.5; // the open lock is wider: body a little to the left
    const QRectF body(c.x() - 4.5 + shift, c.y() - 1, 9, 7);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(body, 1.5, 1.5);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    if (locked) {
        const double left = c.x() - 2.8, right = c.x() + 2.8, top = c.y() - 6;
        shackle.moveTo(left, c.y() - 1);
        shackle.lineTo(left, top + 2.8);
        // The arc's rect is exactly right - left wide, so the half circle from 180° sweeping -180°
        // joins the two legs over the top.
        shackle.arcTo(QRectF(left, top, right - left, 5.6), 180, -180);
        shackle.lineTo(right, c.y() - 1);
    } else {
        // Open: the left leg stands 3.2 inside the body's right edge and the shackle is raised by
        // 1.5. The right leg stops at top + 4.5, above the body's top at c.y() - 1, so it hangs
        // free.
        const double left = body.right() - 3.2, right = left + 5.6, top = c.y() - 7.5;
        shackle.moveTo(left, c.y() - 1);
        shackle.lineTo(left, top + 2.8);
        shackle.arcTo(QRectF(left, top, right - left, 5.6), 180, -180);
        shackle.lineTo(right, top + 4.5);
    }
    painter.drawPath(shackle);
}

} // namespace

// An empty selection returns none before any walk. The box maps to view points through the fit.
// E.g. a box spanning x 100 to 300 with its bottom at 200, at scale 0.5 and origin (10, 20), gives
// a centre of (110, 142).
std::optional<Point> dragModePillAnchor(const SceneAt& at, const OrderedSet<Uuid>& selection, const SceneFit& fit)
{
    if (selection.empty())
        return std::nullopt;
    NullableRect box;
    collectAnimatedBoxes(at.scene.layers, {0, 0}, at, selection, box);
    if (!box)
        return std::nullopt;
    const double left = fit.originX + minX(*box) * fit.scale;
    const double right = fit.originX + maxX(*box) * fit.scale;
    return Point{(left + right) / 2, fit.originY + maxY(*box) * fit.scale + 22};
}

// Only a single selected group with a fixed size mode gets a lock pill. Its box is shifted by the
// group's ancestor offset before the fit maps it to view points.
std::optional<Point> lockPillCenter(const SceneAt& at, const OrderedSet<Uuid>& selection, const SceneFit& fit)
{
    if (selection.size() != 1)
        return std::nullopt;
    const Layer* g = findLayerPtr(at.scene.layers, selection.first());
    if (!g || g->kind != LayerKind::group || g->groupSizeMode != GroupSizeMode::fixed)
        return std::nullopt;
    const NullableRect b = groupHitRect(*g, at);
    if (!b)
        return std::nullopt;
    const Point o = ancestorOffset(at, g->id);
    return Point{fit.originX + (o.x + maxX(*b)) * fit.scale - 18, fit.originY + (o.y + minY(*b)) * fit.scale - 18};
}

// ---- PillButton -----------------------------------------------------------------------------------

PillButton::PillButton(const char* help, QWidget* parent) : QWidget(parent)
{
    setFixedSize(kSegmentW, kSegmentH);
    // The arrow cursor replaces the canvas's gesture cursor while the pointer is over the button.
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    setHelp(help);
    // The help comes from this single-shot timer, because Qt's own ToolTip event is swallowed in
    // event().
    m_tooltipTimer.setSingleShot(true);
    m_tooltipTimer.setInterval(kTooltipDelayMs);
    connect(&m_tooltipTimer, &QTimer::timeout, this, &PillButton::showHelp);
}

void PillButton::setHelp(const char* help)
{
    // The untranslated text goes to the accessible help; the text the tooltip shows is translated.
    setAccessibleHelp(this, help);
    m_help = QCoreApplication::translate("Kinetrope", help);
}

void PillButton::setActive(bool active)
{
    // An unchanged state causes no repaint.
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void PillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a look set, the button paints nothing. The callback also gets the hover state, which
    // neither look in this file uses.
    if (m_paint)
        m_paint(painter, QRectF(rect()), m_active, m_hovered);
}

void PillButton::mousePressEvent(QMouseEvent* event)
{
    // Every press is accepted so it does not reach the canvas beneath, but only a left press arms
    // a click.
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    event->accept();
}

void PillButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs an armed press and a left release inside the button; releasing outside after
    // pressing inside gives no click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        Q_EMIT clicked();
}

void PillButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    m_tooltipTimer.start(); // restarts: only a stay of 0.5 s shows the help
    update();
    QWidget::enterEvent(event);
}

void PillButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    m_tooltipTimer.stop();
    // The tooltip is hidden only if this button showed it.
    if (m_tooltipShown) {
        m_tooltipShown = false;
        QToolTip::hideText();
    }
    update();
    QWidget::leaveEvent(event);
}

bool PillButton::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip)
        return true; // our own timer shows the help
    return QWidget::event(event);
}

void PillButton::showHelp()
{
    m_tooltipShown = true;
    // Shown at the bottom centre of the button, mapped to global coordinates.
    QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), m_help, this);
}

// ---- DragModePill ---------------------------------------------------------------------------------

DragModePill::DragModePill(CanvasModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    // Room for two segments plus the shadow margin on every side; the segments sit side by side
    // inside the margin.
    setFixedSize(2 * kSegmentW + 2 * kShadowMargin, kSegmentH + 2 * kShadowMargin);
    m_keyframe = new PillButton("Set keyframe at playhead. Dragging sets a new position at the current time, leaving "
                                "other keyframes alone.",
                                this);
    m_wholePath = new PillButton("Move whole path. Dragging shifts every X/Y keyframe by the same offset, preserving "
                                 "the existing animation.",
                                 this);
    m_keyframe->move(kShadowMargin, kShadowMargin);
    m_wholePath->move(kShadowMargin + kSegmentW, kShadowMargin);
    // look(diamond) builds one segment's paint callback: when active, a highlight capsule inset by
    // 2; then the glyph, white when active and in the faded text colour otherwise.
    auto look = [](bool diamond) {
        return [diamond](QPainter& p, const QRectF& r, bool active, bool) {
            const QPalette colors = QGuiApplication::palette();
            if (active) {
                const QRectF hi = r.adjusted(2, 2, -2, -2);
                p.setPen(Qt::NoPen);
                p.setBrush(colors.color(QPalette::Highlight));
                p.drawRoundedRect(hi, hi.height() / 2, hi.height() / 2);
            }
            // The secondary label colour: the text colour, faded (it reads on a light and a dark pill).
            QColor secondary = colors.color(QPalette::WindowText);
            secondary.setAlphaF(0.55);
            const QColor fg = active ? QColor(Qt::white) : secondary;
            if (diamond)
                paintDiamond(p, r.center(), fg);
            else
                paintMoveArrows(p, r.center(), fg);
        };
    };
    m_keyframe->setLook(look(true));
    m_wholePath->setLook(look(false));
    // Each click writes the preference and resyncs both segments, so exactly one shows as active.
    connect(m_keyframe, &PillButton::clicked, this, [this] {
        m_model.setBoolPreference(canvasprefs::keyframeAtPlayhead, true);
        sync();
    });
    connect(m_wholePath, &PillButton::clicked, this, [this] {
        m_model.setBoolPreference(canvasprefs::keyframeAtPlayhead, false);
        sync();
    });
    sync();
}

void DragModePill::sync()
{
    // The preference defaults to true, so with none stored the keyframe segment is active.
    const bool atPlayhead = m_model.boolPreference(canvasprefs::keyframeAtPlayhead, true);
    m_keyframe->setActive(atPlayhead);
    m_wholePath->setActive(!atPlayhead);
}

void DragModePill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The capsule fills the widget minus the shadow margin; the child segments paint their
    // highlight and glyph over it.
    const QRectF capsule(kShadowMargin, kShadowMargin, 2 * kSegmentW, kSegmentH);
    const QPalette colors = QGuiApplication::palette();
    QColor material = colors.color(QPalette::Window);
    material.setAlphaF(0.92);
    QColor outline = colors.color(QPalette::WindowText);
    outline.setAlphaF(0.18);
    paintShadowedCapsule(painter, capsule, material, outline, 0.28, 2);
    painter.setPen(Qt::NoPen);
    // A palette tint over the window-coloured material.
    painter.setBrush(materialTint(colors));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

// ---- LockPill -------------------------------------------------------------------------------------

namespace {
constexpr const char* kLockedHelp = "Locked: moving this group's rect also moves its contents.";
constexpr const char* kUnlockedHelp = "Unlocked: moving the rect leaves contents in place.";
} // namespace

// Starts with the unlocked help; setGroup switches the text when the state flips.
LockPill::LockPill(CanvasModel& model, QWidget* parent) : PillButton(kUnlockedHelp, parent), m_model(model)
{
    // The active state stands for locked: a purple capsule with a white padlock, else a white
    // capsule with a purple one. The rect is inset by 2 at the bottom, leaving room for the
    // shadow's downward shift.
    setLook([](QPainter& p, const QRectF& r, bool locked, bool) {
        paintShadowedCapsule(p, r.adjusted(1, 1, -1, -2), locked ? kPurple : QColor(Qt::white),
                             QColor(kPurple.red(), kPurple.green(), kPurple.blue(), 128), 0.18, 1);
        paintLock(p, r.adjusted(1, 1, -1, -2).center(), locked ? QColor(Qt::white) : kPurple, locked);
    });
    connect(this, &PillButton::clicked, this, &LockPill::toggle);
}

void LockPill::setGroup(const Uuid& id, bool locked)
{
    m_group = id;
    // Compared before setActive changes isActive, so the help text is reset only when the shown
    // state flips.
    if (locked != isActive())
        setHelp(locked ? kLockedHelp : kUnlockedHelp);
    setActive(locked);
}

void LockPill::toggle()
{
    // No undo step; the live write still counts as a change of the document, so closing the
    // window asks to save it.
    const Uuid id = m_group;
    m_model.liveWriteScene([&](TweenScene& scene) {
        // Flips the flag of the group found by id. The pill's own look changes only on a later
        // setGroup call.
        mutateLayer(scene.layers, id, [](Layer& layer) { layer.groupFixedLocked = !layer.groupFixedLocked; });
    });
}

} // namespace knt::canvas
