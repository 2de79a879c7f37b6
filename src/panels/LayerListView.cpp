// The layer list's painted rows: layout, painting, mouse and keys, tooltips, and the drag source and
// drop target of row drags (the panel applies a drop).
#include "panels/LayerPanel.h"

#include "commands/LayerCommands.h"
#include "commands/LayerStyleClipboard.h"
#include "commands/LayerTree.h"
#include "core/CommandHub.h"
#include "core/CommandNames.h"
#include "editor/EditorState.h"
#include "media/MediaImport.h"
#include "media/MediaPrompts.h"
#include "model/LayerLookup.h"
#include "model/LayerNaming.h"
#include "panels/LayerPanelHelpers.h"
#include "panels/LayerTree.h"
#include "panels/MediaReplace.h"
#include "render/text/TextLayout.h"
#include "widgets/SymbolIcons.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace knt {

using namespace layerlist;
using namespace layerpanel;

namespace {

// A cursor layer shows its variant; every other layer its kind.
std::string_view kindSymbol(const Layer& layer)
{
    return layer.kind == LayerKind::cursor ? iconName(layer.cursorVariant) : layerKindSymbol(layer.kind);
}

QColor accentColor(const QWidget* w)
{
    // The palette's Highlight colour, used for the selection fill, the pins and the drop lines.
    return w->palette().color(QPalette::Highlight);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// LayerRenameField

void LayerRenameField::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter commit and Escape cancels without reaching QLineEdit; every other key edits
    // the text as usual.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT commitRequested();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT cancelRequested();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void LayerRenameField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A focus loss while the field is hidden commits nothing, so hiding the field after a commit
    // or cancel does not fire a second commit.
    if (isVisible())
        Q_EMIT commitRequested();
}

// ---------------------------------------------------------------------------------------------
// LayerListView

LayerListView::LayerListView(LayerPanel& panel) : ScrollingView(nullptr), m_panel(panel)
{
    // Focus comes from Tab and from clicks on layer rows (the row click takes it); the scene row,
    // chevrons and pins leave it where it was.
    setFocusPolicy(Qt::TabFocus);
    // Row drags both start and end in this view, so it has to accept drops.
    setAcceptDrops(true);
    installPaintedAccessibility();
    // No hover tracking: mouseMoveEvent is only wanted while a button is down, to start a drag.
    setMouseTracking(false);
    // The view does not cover every pixel (unselected rows paint no background), so Qt must paint
    // the background first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

const ListedRows& LayerListView::rows() const
{
    // The key guards against a layer array replaced without a word to the panel.
    const auto& layers = sceneLayers(m_panel.m_state);
    // The cached rows point into the layer vector. They are rebuilt when marked invalid, or when
    // the vector's address, buffer or size differs from the last build. An edit that keeps all
    // three is seen only after invalidateRows().
    if (!m_rowsValid || m_rowsOf != &layers || m_rowsData != layers.data() || m_rowsSize != layers.size()) {
        // Collapsed groups contribute no child rows, so the list also depends on the expanded set.
        m_rows.build(layers, m_panel.m_state.expandedLayerGroups());
        m_rowsValid = true;
        m_rowsOf = &layers;
        m_rowsData = layers.data();
        m_rowsSize = layers.size();
    }
    return m_rows;
}

int LayerListView::rowIndexOf(const Uuid& id) const
{
    return static_cast<int>(rows().indexOf(id));
}

void LayerListView::invalidateRows()
{
    m_rowsValid = false;
    // Clearing at once means no stale row survives until the next rows() call.
    m_rows.clear();
}

void LayerListView::scrollOffsetChanged()
{
    // Keeps the rename field over its row while the list scrolls.
    m_panel.positionRenameField(false);
}

void LayerListView::ensureRowVisible(int index)
{
    // The row's centre with a row's height above and below it.
    const int centre = kPad + kRowHeight * (index + 1) + kRowHeight / 2;
    const int top = centre - kRowHeight;
    const int bottom = centre + kRowHeight;
    int offset = scrollOffset();
    if (top < offset)
        offset = top;
    else if (bottom > offset + height())
        offset = bottom - height();
    setScrollOffset(offset);
}

QRect LayerListView::sceneRowRect() const
{
    // Slot 0, which moves with the scroll offset just like the layer rows.
    return QRect(kPad, kPad - scrollOffset(), width() - 2 * kPad, kRowHeight);
}

QRect LayerListView::rowRect(int index) const
{
    // Layer row 0 lies one row height below the scene row.
    return QRect(kPad, kPad + kRowHeight * (index + 1) - scrollOffset(), width() - 2 * kPad, kRowHeight);
}

QRect LayerListView::chevronRect(int index, int depth) const
{
    const QRect r = rowRect(index);
    // A 14-pixel square, vertically centred and indented kIndent per depth level, ending just
    // before the kind icon, which starts 14 px after the row's indent.
    return QRect(r.left() + 6 + depth * kIndent - 2, r.top() + (kRowHeight - 14) / 2, 14, 14);
}

QRect LayerListView::pinRect(int index) const
{
    const QRect r = rowRect(index);
    // An 18-pixel square whose right edge lies 6 px inside the row's right edge; the + 1 is needed
    // because QRect::right() is inclusive.
    return QRect(r.right() - 6 - 18 + 1, r.top() + (kRowHeight - 18) / 2, 18, 18);
}

QRect LayerListView::unpinAllRect() const
{
    const QRect r = sceneRowRect();
    // The same column as each row's pin, on the scene row.
    return QRect(r.right() - 6 - 18 + 1, r.top() + (kRowHeight - 18) / 2, 18, 18);
}

QRect LayerListView::nameRect(int index, int depth) const
{
    const QRect r = rowRect(index);
    // Past the indent, chevron slot, icon, gap, swatch and gap: at depth 0 the name starts 64 px
    // from the row's left edge, and it ends 4 px before the pin.
    const int left = r.left() + 6 + depth * kIndent + 14 + 14 + 8 + 14 + 8;
    return QRect(left, r.top() + 1, pinRect(index).left() - 4 - left, kRowHeight - 2);
}

int LayerListView::contentHeight() const
{
    // One slot more than the layer rows, for the scene row: three layers give 2·kPad +
    // 4·kRowHeight. Summing in long long and capping at half of INT_MAX keeps a huge list from
    // overflowing int.
    const auto count = static_cast<long long>(rows().size()) + 1;
    return static_cast<int>(std::min<long long>(2 * kPad + kRowHeight * count, std::numeric_limits<int>::max() / 2));
}

QSize LayerListView::sizeHint() const
{
    // The height hint never exceeds the panel's largest height; longer lists scroll.
    return QSize(240, std::min(contentHeight(), LayerPanel::kLargestPanelHeight));
}

int LayerListView::rowIndexAt(QPoint pos) const
{
    const int y = pos.y() + scrollOffset();
    // Points over the top padding or the scene row give −1. Below the last row the index runs past
    // the list, so every caller checks it against rows().size().
    if (y < kPad + kRowHeight)
        return -1;
    return (y - kPad - kRowHeight) / kRowHeight;
}

std::optional<Uuid> LayerListView::dropTargetAt(QPoint pos) const
{
    const auto& list = rows();
    // With no layers there is nothing to drop beside, and dragMoveEvent then refuses the drag.
    if (list.empty())
        return std::nullopt;
    // The top zone covers the scene row; the bottom zone the lower edge of the last row and below.
    if (pos.y() + scrollOffset() < kPad + kRowHeight)
        return edgeTopSentinel();
    const int index = rowIndexAt(pos);
    // Below every row: the drop goes after the last one.
    if (index >= static_cast<int>(list.size()))
        return edgeBottomSentinel();
    // The lowest 7 px of the last row also mean after it, because a row's own id marks the gap
    // above that row (paintEvent draws the line on its top edge).
    if (index == static_cast<int>(list.size()) - 1 && pos.y() > rowRect(index).bottom() - 7)
        return edgeBottomSentinel();
    return list[static_cast<std::size_t>(index)].layer->id;
}

void LayerListView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const EditorState& state = m_panel.m_state;
    const auto& rows = this->rows();
    const auto& expanded = state.expandedLayerGroups();
    // An empty event rectangle is treated as the whole widget.
    const QRect exposed = event->rect().isEmpty() ? rect() : event->rect();
    const QColor accent = accentColor(this);
    const QColor secondary = secondaryColor(this);
    QColor selectedFill = accent;
    // The selection fill is the accent at 22 % alpha, shared by the scene row and the layer rows.
    selectedFill.setAlphaF(0.22);
    const QColor text = palette().color(QPalette::WindowText);

    // Scene row.
    if (sceneRowRect().intersects(exposed)) {
        const QRect r = sceneRowRect();
        // The scene row shows as selected exactly when no layer is selected.
        const bool selected = state.selectedLayerIDs().empty();
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(selectedFill);
            p.drawRoundedRect(r, 5, 5);
        }
        const QRect icon(r.left() + 6 + 14, r.top() + (kRowHeight - 14) / 2, 14, 14);
        symbolIcon("rectangle.on.rectangle").paint(&p, icon);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(selected ? text : secondary);
        // 80 px are left free on the right for the unpin-all control.
        p.drawText(QRect(icon.right() + 9, r.top(), r.width() - 80, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   tr("Scene"));
        // Back to the regular font before the layer rows.
        p.setFont(font());
        const bool pins = !state.timelinePinnedLayerIDs().empty();
        const QRectF box = QRectF(unpinAllRect()).adjusted(4.5, 4.5, -4.5, -4.5);
        QColor ring = palette().color(QPalette::WindowText);
        // Unpin-all is a ring with a short stroke across its upper left. Both are drawn stronger
        // while any layer is pinned, with each alpha scaled by 0.55.
        ring.setAlphaF(pins ? 0.75 * 0.55 : 0.35 * 0.55);
        p.setPen(QPen(ring, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        QColor slash = palette().color(QPalette::WindowText);
        slash.setAlphaF(pins ? 0.85 * 0.55 : 0.4 * 0.55);
        p.setPen(QPen(slash, 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(box.left() + 1.5, box.top() + 7.5), QPointF(box.left() + 7.5, box.top() + 1.5));
    }

    // Only the rows inside the exposed area are painted (a long list is mostly scrolled away).
    // (The event's rectangle, not the painter's clip: a widget painter has no clip of its own, so
    // its clip rectangle is empty and every row would be painted.)
    const int rowCount = static_cast<int>(rows.size());
    // The slot range comes from the exposed rectangle, widened two rows upward and one row
    // downward and clamped to the list; the rowRect check below skips the extra rows.
    const int firstRow = std::clamp((exposed.top() + scrollOffset() - kPad) / kRowHeight - 2, 0, rowCount);
    // The end is exclusive and never below firstRow, so an empty or fully scrolled-away range
    // paints nothing.
    const int endRow = std::clamp((exposed.bottom() + scrollOffset() - kPad) / kRowHeight + 1, firstRow, rowCount);
    for (int i = firstRow; i < endRow; ++i) {
        const Layer& layer = *rows[static_cast<std::size_t>(i)].layer;
        const int depth = rows[static_cast<std::size_t>(i)].depth;
        const QRect r = rowRect(i);
        if (!r.intersects(exposed))
            continue;
        if (state.selectedLayerIDs().contains(layer.id)) {
            p.setPen(Qt::NoPen);
            p.setBrush(selectedFill);
            p.drawRoundedRect(r, 5, 5);
        }
        // Any layer with children gets a chevron, which points down when its id is in the expanded
        // set and right otherwise.
        if (!layer.children.empty()) {
            const QRect c = chevronRect(i, depth);
            p.setPen(QPen(secondary, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            const QPointF m = QRectF(c).center();
            QPainterPath path;
            if (expanded.contains(layer.id)) {
                path.moveTo(m.x() - 3.5, m.y() - 1.5);
                path.lineTo(m.x(), m.y() + 2);
                path.lineTo(m.x() + 3.5, m.y() - 1.5);
            } else {
                path.moveTo(m.x() - 1.5, m.y() - 3.5);
                path.lineTo(m.x() + 2, m.y());
                path.lineTo(m.x() - 1.5, m.y() + 3.5);
            }
            p.drawPath(path);
        }
        // The save/restore limits a hidden layer's dimmed opacity and struck-out font to its icon,
        // swatch, badges and name; the pin and drop line are painted at full strength.
        p.save();
        if (layer.isHidden)
            p.setOpacity(0.55);
        const int x0 = r.left() + 6 + depth * kIndent + 14;
        const QRect icon(x0, r.top() + (kRowHeight - 14) / 2, 14, 14);
        symbolIcon(kindSymbol(layer)).paint(&p, icon);
        const QRectF swatch(icon.right() + 9 + 0.25, icon.top() + 0.25, 13.5, 13.5);
        // The swatch shows the layer's fill colour, with its components taken as 0–1 floats.
        p.setBrush(QColor::fromRgbF(layer.fill.r, layer.fill.g, layer.fill.b, layer.fill.a));
        QColor outline = text;
        outline.setAlphaF(0.15);
        p.setPen(QPen(outline, 0.5));
        p.drawRoundedRect(swatch, 3, 3);
        QRect name = nameRect(i, depth);
        int badgeRight = name.right();
        // Badges stack leftward from the name's right edge, lock first and then the eye, each
        // taking 16 px off the name's width.
        if (layer.isLocked) {
            symbolIcon("lock.fill").paint(&p, QRect(badgeRight - 12, r.top() + 6, 12, 12));
            badgeRight -= 16;
        }
        if (layer.isHidden) {
            symbolIcon("eye.slash.fill").paint(&p, QRect(badgeRight - 12, r.top() + 6, 12, 12));
            badgeRight -= 16;
        }
        name.setRight(badgeRight);
        // The row being renamed leaves its name blank, because the rename field sits over that
        // spot.
        if (m_panel.m_renamingID != layer.id) {
            QFont f = font();
            f.setStrikeOut(layer.isHidden);
            p.setFont(f);
            p.setPen(layer.isHidden ? secondary : text);
            // Long names lose their middle to fit the width left after the badges.
            const QString label = fontMetrics().elidedText(qs(layer.name), Qt::ElideMiddle, name.width());
            p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft, label);
        }
        p.restore();
        // Pin.
        const QRectF pin = QRectF(pinRect(i)).adjusted(4.5, 4.5, -4.5, -4.5);
        const bool pinned = state.timelinePinnedLayerIDs().contains(layer.id);
        // A pinned layer shows a filled accent dot; an unpinned one shows a faint ring.
        if (pinned) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(pin);
        } else {
            QColor ring = secondary;
            ring.setAlphaF(0.55 * 0.55);
            p.setPen(QPen(ring, 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(pin.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        // This row is the drop target, marked by a 2 px accent bar along its top edge.
        if (m_panel.m_dropTargetID == layer.id) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawRect(QRect(r.left(), r.top(), r.width(), 2));
        }
    }
    // The sentinels draw their bar under the scene row (top) or under the last row (bottom).
    if (m_panel.m_dropTargetID == edgeTopSentinel()) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRect(QRect(kPad, sceneRowRect().bottom() - 1, width() - 2 * kPad, 2));
    } else if (m_panel.m_dropTargetID == edgeBottomSentinel() && !rows.empty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRect(QRect(kPad, rowRect(static_cast<int>(rows.size()) - 1).bottom() - 1, width() - 2 * kPad, 2));
    }
}

void LayerListView::mousePressEvent(QMouseEvent* event)
{
    // Each press starts from a clean state, so a pending row from an earlier press never carries
    // over.
    m_pressRow.reset();
    m_dragging = false;
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (sceneRowRect().contains(pos)) {
        // The unpin-all control lies inside the scene row, so it is tested first.
        if (unpinAllRect().contains(pos)) {
            m_panel.unpinAll();
            return;
        }
        m_panel.clickSceneRow();
        return;
    }
    const auto& rows = this->rows();
    const int index = rowIndexAt(pos);
    // Presses below the last row do nothing.
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return;
    const Layer& layer = *rows[static_cast<std::size_t>(index)].layer;
    // The chevron reacts only on rows that draw one.
    if (!layer.children.empty() && chevronRect(index, rows[static_cast<std::size_t>(index)].depth).contains(pos)) {
        m_panel.toggleExpanded(layer.id);
        return;
    }
    if (pinRect(index).contains(pos)) {
        m_panel.togglePinned(layer.id);
        return;
    }
    // A plain row press is held until release, so it can still become a drag without selecting
    // anything first.
    m_pressRow = layer.id;
    m_pressPos = pos;
}

void LayerListView::mouseMoveEvent(QMouseEvent* event)
{
    // Move events count only while a row press is pending and the left button is down.
    if (!m_pressRow || m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    // Within Qt's drag distance, measured as Manhattan length, the press stays a click.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    const Uuid row = *m_pressRow;
    // The pending row is cleared before startDrag, whose QDrag::exec blocks in its own event loop,
    // so the release that ends the drag cannot also click the row.
    m_pressRow.reset();
    startDrag(row);
}

void LayerListView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release fires the row click only when no drag has started.
    if (m_pressRow && !m_dragging && event->button() == Qt::LeftButton) {
        const Uuid row = *m_pressRow;
        m_pressRow.reset();
        m_panel.clickRow(row, event->modifiers());
    }
    m_pressRow.reset();
    m_dragging = false;
}

void LayerListView::startDrag(const Uuid& rowID)
{
    auto* mime = new QMimeData;
    mime->setText(m_panel.dragPayloadFor(rowID));
    // QDrag::exec runs a nested event loop in which this view may be destroyed; the guarded
    // pointer tells whether it still exists when exec returns.
    QPointer<LayerListView> self(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // Move and copy are both offered, with move preferred.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    if (self)
        m_panel.setDropTargetID(std::nullopt);
}

void LayerListView::contextMenuEvent(QContextMenuEvent* event)
{
    const auto& rows = this->rows();
    const int index = rowIndexAt(event->pos());
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return;
    // Right-clicks on the scene row or below the rows get no menu. For a row, the panel builds the
    // menu.
    QMenu* menu = m_panel.buildRowMenu(rows[static_cast<std::size_t>(index)].layer->id, this);
    // popup() does not block, and the menu deletes itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QString LayerListView::helpTextAt(QPoint pos) const
{
    const EditorState& state = m_panel.m_state;
    // Only the scene row, the unpin-all control and the pins have help; every other point yields
    // an empty string.
    if (sceneRowRect().contains(pos)) {
        if (unpinAllRect().contains(pos))
            return state.timelinePinnedLayerIDs().empty() ? tr("No layers are pinned")
                                                          : tr("Unpin every layer's timeline rows");
        return tr("Show scene-level properties in the inspector");
    }
    const auto& rows = this->rows();
    const int index = rowIndexAt(pos);
    if (index < 0 || index >= static_cast<int>(rows.size()) || !pinRect(index).contains(pos))
        return {};
    return state.timelinePinnedLayerIDs().contains(rows[static_cast<std::size_t>(index)].layer->id)
        ? tr("Pinned to timeline \u00B7 click to unpin")
        : tr("Pin to timeline (doesn't change canvas selection)");
}

std::vector<PaintedControl> LayerListView::paintedControls() const
{
    std::vector<PaintedControl> out;
    const QRect scene = sceneRowRect();
    // Scene-row controls are listed only while the scene row is scrolled into view.
    if (scene.intersects(rect())) {
        out.push_back({scene, helpTextAt(QPoint(scene.left() + 2, scene.center().y()))});
        out.push_back({unpinAllRect(), helpTextAt(unpinAllRect().center())});
    }
    const int count = static_cast<int>(rows().size());
    // The visible layer-row range: the −1 for a top point over the scene row clamps to 0, and last
    // clamps to the final row, so an empty list yields no pin entries.
    const int first = std::max(rowIndexAt(QPoint(0, 0)), 0);
    const int last = std::min(rowIndexAt(QPoint(0, height())), count - 1);
    for (int i = first; i <= last; ++i) {
        const QRect pin = pinRect(i);
        // Each pin is announced as a check box with its current help text.
        if (const QString help = helpTextAt(pin.center()); !help.isEmpty())
            out.push_back({pin, help, QAccessible::CheckBox});
    }
    return out;
}

bool LayerListView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // An empty text hides the tip.
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), helpTextAt(help->pos()), this);
        return true;
    }
    // The list takes Tab itself while it has the focus.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab is taken here because QWidget::event uses Tab and Backtab to move focus before
        // keyPressEvent sees them; if the panel declines, normal focus navigation goes ahead.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Backtab already means Shift+Tab, and a Tab with Shift held counts the same.
            const bool shift = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            if (m_panel.handleKey(NavKey::tab, shift))
                return true;
        }
    }
    return QWidget::event(event);
}

void LayerListView::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    std::optional<NavKey> key;
    // Arrows and Return/Enter map to the panel's navigation keys; anything unmapped or declined
    // goes on to QWidget.
    switch (event->key()) {
    case Qt::Key_Up:
        key = NavKey::up;
        break;
    case Qt::Key_Down:
        key = NavKey::down;
        break;
    case Qt::Key_Left:
        key = NavKey::left;
        break;
    case Qt::Key_Right:
        key = NavKey::right;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = NavKey::returnKey;
        break;
    default:
        break;
    }
    if (key && m_panel.handleKey(*key, shift)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LayerListView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The editor state records whether the layer list holds focus, and focusOutEvent clears that
    // flag again.
    m_panel.m_state.setLayersFocused(true);
}

void LayerListView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_panel.m_state.setLayersFocused(false);
}

void LayerListView::dragEnterEvent(QDragEnterEvent* event)
{
    // Files dragged in from elsewhere (their paths come as text as well) go on to the window.
    if (!event->mimeData()->hasText() || event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // Only internal drags get this far: they carry text but no URLs. The drop line follows the
    // pointer from the first moment.
    m_panel.setDropTargetID(dropTargetAt(event->position().toPoint()));
    // The drag is always shown as a move, whatever the source offered.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void LayerListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasText() || event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    const auto target = dropTargetAt(event->position().toPoint());
    m_panel.setDropTargetID(target);
    // With no target (an empty list) the drag is refused here, and the line has already been
    // cleared.
    if (!target) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void LayerListView::dragLeaveEvent(QDragLeaveEvent*)
{
    // The pointer has left the view, so the drop line is removed.
    m_panel.setDropTargetID(std::nullopt);
}

void LayerListView::dropEvent(QDropEvent* event)
{
    // The target is recomputed at the drop point instead of reusing the last drag move's.
    const auto target = dropTargetAt(event->position().toPoint());
    // The drop line goes first, so it disappears even when the drop is refused.
    m_panel.setDropTargetID(std::nullopt);
    if (!target || !event->mimeData()->hasText() || event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // The panel applies the drop from the dragged text and the target id or sentinel.
    m_panel.dropText(event->mimeData()->text(), *target);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

} // namespace knt
