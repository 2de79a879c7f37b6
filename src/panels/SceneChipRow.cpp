// The scene strip's painted row of chips: laying out the chips, the transition buttons between
// them and the add-scene chip, painting them, their hover help, and the mouse on them (click to
// switch, double-click to rename, the chip menu, dragging a chip to reorder the scenes live).

#include "panels/SceneChipRow.h"

#include "editor/EditorState.h"
#include "model/Enums.h"
#include "panels/SceneStrip.h"
#include "panels/SceneStripOps.h"
#include "panels/SceneStripParts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QWheelEvent>

namespace knt {

using namespace scenestrip;

// Drops are accepted because dragging a chip over another one reorders the scenes. The row's
// height is fixed while its width follows the chips.
SceneChipRow::SceneChipRow(SceneStrip& strip) : m_strip(strip)
{
    setAcceptDrops(true);
    installPaintedAccessibility();
    setFixedHeight(kRowHeight);
}

// The layout is rebuilt from the document on every call, so hit tests, painting and help always
// match the current scenes. The order is chip 0, transition 0, chip 1, and so on, with the add
// chip always last. For example, with a 40 px name the first chip is 60 wide at x = kLeading, and
// its transition starts at kLeading + 60 + kSpacing.
std::vector<SceneChipRow::Part> SceneChipRow::parts() const
{
    std::vector<Part> out;
    const TweenDocument& doc = m_strip.m_state.document();
    const QFontMetrics fm(font());
    int x = kLeading;
    const int top = (kRowHeight - kChipHeight) / 2;
    const auto n = static_cast<int>(doc.scenes.size());
    for (int i = 0; i < n; ++i) {
        const auto& scene = doc.scenes[static_cast<std::size_t>(i)];
        // The 20 px of padding matches the 10 px taken from each side of the label in paintEvent.
        int w = fm.horizontalAdvance(qs(scene.displayName(i))) + 20;
        // A chip being renamed is at least 80 wide, even for a very short name.
        if (m_strip.m_state.renamingSceneID() == scene.id)
            w = std::max(w, 60 + 20);
        out.push_back({PartKind::chip, i, QRect(x, top, w, kChipHeight)});
        x += w + kSpacing;
        // Transitions sit only between chips, so n scenes give n − 1 of them. Transition i belongs
        // to scene i, the scene to its left.
        if (i < n - 1) {
            out.push_back({PartKind::transition, i, QRect(x, (kRowHeight - 22) / 2, 22, 22)});
            x += 22 + kSpacing;
        }
    }
    // The 13 px reserved here hold the separator line that paintEvent places back from the add
    // chip's left edge.
    x += 6 + 1 + 6 + kSpacing; // separator with its padding
    // The add chip takes index −1 and comes last, even with no scenes, which is what addChipRect
    // relies on.
    out.push_back({PartKind::addChip, -1, QRect(x, (kRowHeight - 22) / 2, 32, 22)});
    return out;
}

QRect SceneChipRow::chipRect(int index) const
{
    for (const Part& p : parts())
        if (p.kind == PartKind::chip && p.index == index)
            return p.rect;
    return {};
}

QRect SceneChipRow::transitionRect(int index) const
{
    for (const Part& p : parts())
        if (p.kind == PartKind::transition && p.index == index)
            return p.rect;
    return {};
}

QRect SceneChipRow::addChipRect() const
{
    return parts().back().rect;
}

QSize SceneChipRow::sizeHint() const
{
    // The trailing margin equals the leading one.
    return QSize(addChipRect().right() + kLeading, kRowHeight);
}

std::optional<SceneChipRow::Part> SceneChipRow::partAt(QPoint pos) const
{
    for (const Part& p : parts())
        if (p.rect.contains(pos))
            return p;
    return std::nullopt;
}

QString SceneChipRow::helpTextAt(QPoint pos) const
{
    const auto part = partAt(pos);
    if (!part)
        return {};
    const TweenDocument& doc = m_strip.m_state.document();
    switch (part->kind) {
    case PartKind::addChip:
        return tr("Add Scene");
    case PartKind::transition:
        // This index check guards the document lookup; the scene list is indexed by part->index.
        if (part->index < 0 || part->index >= static_cast<int>(doc.scenes.size()))
            return {};
        return tr(scenestrip::transitionTooltip(doc.scenes[static_cast<std::size_t>(part->index)].transition).c_str());
    case PartKind::chip:
        break;
    }
    // Chips get no hover help; their labels already show the scene names.
    return {};
}

// For accessibility, chips are exposed as page tabs named after their scenes, and the other parts
// by their help text. A part with no help text is left out.
std::vector<PaintedControl> SceneChipRow::paintedControls() const
{
    std::vector<PaintedControl> out;
    const TweenDocument& doc = m_strip.m_state.document();
    for (const Part& part : parts()) {
        if (part.kind == PartKind::chip) {
            if (part.index >= 0 && part.index < static_cast<int>(doc.scenes.size()))
                out.push_back({part.rect, qs(doc.scenes[static_cast<std::size_t>(part.index)].displayName(part.index)),
                               QAccessible::PageTab});
        } else if (const QString help = helpTextAt(part.rect.center()); !help.isEmpty()) {
            out.push_back({part.rect, help});
        }
    }
    return out;
}

bool SceneChipRow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // An empty text hides the tip.
        auto* help = static_cast<QHelpEvent*>(event);
        // The event is always consumed, so the widget's own tooltip never shows over the row.
        QToolTip::showText(help->globalPos(), helpTextAt(help->pos()), this);
        return true;
    }
    return QWidget::event(event);
}

void SceneChipRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TweenDocument& doc = m_strip.m_state.document();
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor secondary = withAlpha(primary, 0.55);
    const auto partsList = parts();
    for (const Part& part : partsList) {
        // The quarter-pixel inset keeps the antialiased 0.5 px outline inside the part's rect. A
        // radius of half the height gives round ends.
        const QRectF r = QRectF(part.rect).adjusted(0.25, 0.25, -0.25, -0.25);
        const qreal radius = r.height() / 2;
        switch (part.kind) {
        case PartKind::chip: {
            const auto& scene = doc.scenes[static_cast<std::size_t>(part.index)];
            const bool active = part.index == doc.activeSceneIndex;
            p.setPen(active ? Qt::NoPen : QPen(withAlpha(primary, 0.1), 0.5));
            p.setBrush(active ? accent : withAlpha(primary, 0.06));
            p.drawRoundedRect(r, radius, radius);
            // While the scene is being renamed, only the chip's background is painted and the
            // label is skipped.
            if (m_strip.m_state.renamingSceneID() == scene.id)
                break;
            p.setPen(active ? QColor(Qt::white) : primary);
            p.drawText(part.rect.adjusted(10, 0, -10, 0), Qt::AlignCenter, qs(scene.displayName(part.index)));
            break;
        }
        case PartKind::transition: {
            const auto& t = doc.scenes[static_cast<std::size_t>(part.index)].transition;
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(primary, 0.05));
            p.drawEllipse(r);
            // No transition is shown as a short dash in the dimmed colour. A transition is shown
            // as the glyph of its kind in the accent colour.
            const QColor ink = t ? accent : secondary;
            if (!t) {
                p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(r.center().x() - 4, r.center().y()), QPointF(r.center().x() + 4, r.center().y()));
            } else {
                // The kind's initial in the accent colour; the icon theme has no close match for all five.
                QFont f = font();
                f.setPointSizeF(f.pointSizeF() * 0.8);
                f.setBold(true);
                p.setFont(f);
                p.setPen(ink);
                const std::string_view name = label(t->kind);
                QString glyph;
                switch (t->kind) {
                case SceneTransitionKind::fade:
                    glyph = QStringLiteral("F");
                    break;
                case SceneTransitionKind::slideL:
                    glyph = QStringLiteral("\u2190");
                    break;
                case SceneTransitionKind::slideR:
                    glyph = QStringLiteral("\u2192");
                    break;
                case SceneTransitionKind::push:
                    glyph = QStringLiteral("\u21E4");
                    break;
                case SceneTransitionKind::zoom:
                    glyph = QStringLiteral("+");
                    break;
                }
                (void)name;
                p.drawText(part.rect, Qt::AlignCenter, glyph);
                // The widget font is restored so later parts draw their text at normal size.
                p.setFont(font());
            }
            break;
        }
        case PartKind::addChip: {
            // This recomputes the separator from the add chip's rect. It lands 6 px past the gap
            // after the last chip, in the middle of the 6 + 1 + 6 reserved by parts().
            const int sx = part.rect.left() - kSpacing - 6 - 1;
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(primary, 0.18));
            p.drawRect(QRectF(sx, (kRowHeight - 14) / 2.0, 0.5, 14));
            p.setPen(QPen(withAlpha(primary, 0.18), 0.5));
            p.setBrush(withAlpha(primary, 0.06));
            p.drawRoundedRect(r, radius, radius);
            p.setPen(QPen(secondary, 1.6, Qt::SolidLine, Qt::RoundCap));
            const QPointF c = r.center();
            p.drawLine(QPointF(c.x() - 4.5, c.y()), QPointF(c.x() + 4.5, c.y()));
            p.drawLine(QPointF(c.x(), c.y() - 4.5), QPointF(c.x(), c.y() + 4.5));
            break;
        }
        }
    }
}

void SceneChipRow::mousePressEvent(QMouseEvent* event)
{
    // Every press first clears the pending chip, so a right-button press can never lead to a
    // selection or a drag.
    m_pressChip.reset();
    if (event->button() != Qt::LeftButton)
        return;
    const auto part = partAt(event->position().toPoint());
    if (!part)
        return;
    switch (part->kind) {
    case PartKind::chip:
        // A chip press only records where it happened. Release selects the scene and moving far
        // enough starts a drag, so dragging never switches scenes.
        m_pressChip = part->index;
        m_pressPos = event->position().toPoint();
        break;
    case PartKind::transition:
        m_strip.openTransitionPopover(part->index);
        break;
    case PartKind::addChip: {
        QMenu* menu = m_strip.addSceneMenu(this);
        // The menu deletes itself when closed. popup does not block, so nothing after it waits for
        // a choice.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(part->rect.bottomLeft() + QPoint(0, 4)));
        break;
    }
    }
}

void SceneChipRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressChip || !(event->buttons() & Qt::LeftButton))
        return;
    // Movement shorter than the platform's drag distance stays a click.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const TweenDocument& doc = m_strip.m_state.document();
    const int index = *m_pressChip;
    // Clearing the pending chip before the drag means the release that ends the drag does not also
    // select the scene.
    m_pressChip.reset();
    if (index < 0 || index >= static_cast<int>(doc.scenes.size()))
        return;
    const Uuid id = doc.scenes[static_cast<std::size_t>(index)].id;
    m_strip.beginChipDrag(id);
    auto* mime = new QMimeData;
    mime->setText(qs(id.toString()));
    // exec runs its own event loop until the drag ends. The guard keeps the call after it from
    // running on a row deleted in the meantime.
    QPointer<SceneChipRow> self(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    // The marker names only a chip being dragged: cleared however the drag ended.
    if (self)
        m_strip.endChipDrag();
}

void SceneChipRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a press on a chip that has not turned into a drag selects that scene.
    if (m_pressChip && event->button() == Qt::LeftButton)
        m_strip.selectScene(*m_pressChip);
    m_pressChip.reset();
}

void SceneChipRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    const auto part = partAt(event->position().toPoint());
    // The first click of a double-click has already selected the chip through press and release.
    // This second step starts the rename.
    if (part && part->kind == PartKind::chip)
        m_strip.beginRename(part->index);
    else if (part && part->kind == PartKind::transition)
        m_strip.openTransitionPopover(part->index);
}

void SceneChipRow::wheelEvent(QWheelEvent* event)
{
    m_strip.scrollChips(event);
}

void SceneChipRow::contextMenuEvent(QContextMenuEvent* event)
{
    const auto part = partAt(event->pos());
    if (!part || part->kind != PartKind::chip)
        return;
    QMenu* menu = m_strip.chipMenu(part->index, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void SceneChipRow::dragEnterEvent(QDragEnterEvent* event)
{
    // Entering runs the same checks and live reorder as moving.
    dragMoveEvent(event);
}

void SceneChipRow::dragMoveEvent(QDragMoveEvent* event)
{
    // Files dragged in from elsewhere (their paths come as text as well) go on to the window.
    if (!event->mimeData()->hasText() || event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // The reorder happens while hovering, in enterChipAt, not at the drop.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    enterChipAt(event->position().toPoint());
}

void SceneChipRow::dragLeaveEvent(QDragLeaveEvent*)
{
    // Forgetting the chip lets the drag reorder again if it re-enters the same chip.
    m_dragOverScene.reset();
}

void SceneChipRow::enterChipAt(QPoint pos)
{
    // Only entering a chip reorders (once per chip), so chips of different widths do not swap
    // back and forth under a resting pointer.
    std::optional<Uuid> over;
    const auto part = partAt(pos);
    const TweenDocument& doc = m_strip.m_state.document();
    if (part && part->kind == PartKind::chip && part->index < static_cast<int>(doc.scenes.size()))
        over = doc.scenes[static_cast<std::size_t>(part->index)].id;
    // Hovering over the same chip as last time does nothing, so a pointer at rest causes no
    // repeated moves.
    if (over == m_dragOverScene)
        return;
    m_dragOverScene = over;
    if (over)
        m_strip.chipDragEntered(part->index);
    // After a move the chip under the pointer is another one; remember that one instead.
    const auto now = partAt(pos);
    if (now && now->kind == PartKind::chip && now->index < static_cast<int>(doc.scenes.size()))
        m_dragOverScene = doc.scenes[static_cast<std::size_t>(now->index)].id;
}

void SceneChipRow::dropEvent(QDropEvent* event)
{
    // Each drop ends the hover tracking, whether or not it is accepted.
    m_dragOverScene.reset();
    const auto part = partAt(event->position().toPoint());
    if (!part || part->kind != PartKind::chip || event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // The strip decides whether the drop is taken. A refused drop is ignored, so the drag reports
    // no action.
    if (m_strip.chipDropped(part->index)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace knt
