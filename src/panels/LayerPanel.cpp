#include "panels/LayerPanel.h"

#include "app/core/CommandHub.h"
#include "app/core/CommandNames.h"
#include "commands/LayerCommands.h"
#include "commands/LayerStyleClipboard.h"
#include "commands/LayerTree.h"
#include "editor/EditorState.h"
#include "media/MediaImport.h"
#include "media/MediaPrompts.h"
#include "model/LayerLookup.h"
#include "model/LayerNaming.h"
#include "panels/LayerTree.h"
#include "panels/MediaReplace.h"
#include "panels/PanelIcons.h"
#include "render/text/TextLayout.h"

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
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace knt {

using namespace layerlist;

namespace {

constexpr int kToolbarHeight = 36;

const std::vector<Layer>& sceneLayers(const EditorState& state)
{
    return state.activeScene().layers;
}

std::string_view kindSymbol(const Layer& layer)
{
    switch (layer.kind) {
    case LayerKind::rectangle: return "rectangle";
    case LayerKind::ellipse: return "circle";
    case LayerKind::path: return "scribble";
    case LayerKind::text: return "textformat";
    case LayerKind::image: return "photo";
    case LayerKind::group: return "folder";
    case LayerKind::cursor: return iconName(layer.cursorVariant);
    case LayerKind::line: return "line.diagonal";
    case LayerKind::gradientField: return "circle.hexagongrid.fill";
    case LayerKind::hotspot: return "dot.square";
    case LayerKind::video: return "play.rectangle";
    case LayerKind::zoom: return "viewfinder";
    }
    return "rectangle";
}

QColor accentColor(const QWidget* w) { return w->palette().color(QPalette::Highlight); }
QColor secondaryColor(const QWidget* w)
{
    QColor c = w->palette().color(QPalette::WindowText);
    c.setAlphaF(0.55);
    return c;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The timeline reset of one layer: no keyframes, spans or pulses; a video clip from 0 in scene and
// source, ending with the clip, over the video's length when known.
void resetLayerTimeline(Layer& layer)
{
    layer.keyframes.clear();
    layer.spans.clear();
    layer.pulses.clear();
    if (layer.kind == LayerKind::video) {
        layer.videoClip.sceneStart = 0;
        layer.videoClip.sourceStart = 0;
        layer.videoClip.endBehavior = VideoEndBehavior::end;
        if (layer.videoDuration > 0)
            layer.videoClip.sceneEnd = layer.videoDuration;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// LayerRenameField

void LayerRenameField::keyPressEvent(QKeyEvent* event)
{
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
    if (isVisible())
        Q_EMIT commitRequested();
}

// ---------------------------------------------------------------------------------------------
// LayerListView

LayerListView::LayerListView(LayerPanel& panel)
    : QWidget(nullptr)
    , m_panel(panel)
{
    // Focus comes from Tab and from clicks on layer rows (the row click takes it); the scene row,
    // chevrons and pins leave it where it was.
    setFocusPolicy(Qt::TabFocus);
    setAcceptDrops(true);
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QRect LayerListView::sceneRowRect() const
{
    return QRect(kPad, kPad, width() - 2 * kPad, kRowHeight);
}

QRect LayerListView::rowRect(int index) const
{
    return QRect(kPad, kPad + kRowHeight * (index + 1), width() - 2 * kPad, kRowHeight);
}

QRect LayerListView::chevronRect(int index, int depth) const
{
    const QRect r = rowRect(index);
    return QRect(r.left() + 6 + depth * kIndent - 2, r.top() + (kRowHeight - 14) / 2, 14, 14);
}

QRect LayerListView::pinRect(int index) const
{
    const QRect r = rowRect(index);
    return QRect(r.right() - 6 - 18 + 1, r.top() + (kRowHeight - 18) / 2, 18, 18);
}

QRect LayerListView::unpinAllRect() const
{
    const QRect r = sceneRowRect();
    return QRect(r.right() - 6 - 18 + 1, r.top() + (kRowHeight - 18) / 2, 18, 18);
}

QRect LayerListView::nameRect(int index, int depth) const
{
    const QRect r = rowRect(index);
    const int left = r.left() + 6 + depth * kIndent + 14 + 14 + 8 + 14 + 8;
    return QRect(left, r.top() + 1, pinRect(index).left() - 4 - left, kRowHeight - 2);
}

int LayerListView::contentHeight() const
{
    const auto rows = flattenedLayers(sceneLayers(m_panel.m_state), m_panel.navigationState().expanded);
    return 2 * kPad + kRowHeight * static_cast<int>(rows.size() + 1);
}

QSize LayerListView::sizeHint() const
{
    return QSize(240, contentHeight());
}

int LayerListView::rowIndexAt(QPoint pos) const
{
    if (pos.y() < kPad + kRowHeight)
        return -1;
    return (pos.y() - kPad - kRowHeight) / kRowHeight;
}

std::optional<Uuid> LayerListView::dropTargetAt(QPoint pos) const
{
    const auto ids = rowIDs(sceneLayers(m_panel.m_state), m_panel.navigationState().expanded);
    if (ids.empty())
        return std::nullopt;
    // The top zone covers the scene row; the bottom zone the lower edge of the last row and below.
    if (pos.y() < kPad + kRowHeight)
        return edgeTopSentinel();
    const int index = rowIndexAt(pos);
    if (index >= static_cast<int>(ids.size()))
        return edgeBottomSentinel();
    if (index == static_cast<int>(ids.size()) - 1 && pos.y() > rowRect(index).bottom() - 7)
        return edgeBottomSentinel();
    return ids[static_cast<std::size_t>(index)];
}

void LayerListView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const EditorState& state = m_panel.m_state;
    const auto& layers = sceneLayers(state);
    const auto nav = m_panel.navigationState();
    const auto rows = flattenedLayers(layers, nav.expanded);
    const QColor accent = accentColor(this);
    const QColor secondary = secondaryColor(this);
    QColor selectedFill = accent;
    selectedFill.setAlphaF(0.22);
    const QColor text = palette().color(QPalette::WindowText);

    // Scene row.
    {
        const QRect r = sceneRowRect();
        const bool selected = state.selectedLayerIDs().empty();
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(selectedFill);
            p.drawRoundedRect(r, 5, 5);
        }
        const QRect icon(r.left() + 6 + 14, r.top() + (kRowHeight - 14) / 2, 14, 14);
        panels::symbolIcon("rectangle.on.rectangle").paint(&p, icon);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(selected ? text : secondary);
        p.drawText(QRect(icon.right() + 9, r.top(), r.width() - 80, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   tr("Scene"));
        p.setFont(font());
        const bool pins = !state.timelinePinnedLayerIDs().empty();
        const QRectF box = QRectF(unpinAllRect()).adjusted(4.5, 4.5, -4.5, -4.5);
        QColor ring = palette().color(QPalette::WindowText);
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
    const QRect exposed = p.clipBoundingRect().toAlignedRect();
    int firstRow = 0;
    int endRow = static_cast<int>(rows.size());
    if (!exposed.isEmpty()) {
        firstRow = std::clamp((exposed.top() - kPad) / kRowHeight - 2, 0, endRow);
        endRow = std::clamp((exposed.bottom() - kPad) / kRowHeight + 1, firstRow, endRow);
    }
    for (int i = firstRow; i < endRow; ++i) {
        const Layer& layer = *rows[static_cast<std::size_t>(i)].layer;
        const int depth = rows[static_cast<std::size_t>(i)].depth;
        const QRect r = rowRect(i);
        if (!r.intersects(exposed) && !exposed.isEmpty())
            continue;
        if (state.selectedLayerIDs().contains(layer.id)) {
            p.setPen(Qt::NoPen);
            p.setBrush(selectedFill);
            p.drawRoundedRect(r, 5, 5);
        }
        if (!layer.children.empty()) {
            const QRect c = chevronRect(i, depth);
            p.setPen(QPen(secondary, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            const QPointF m = QRectF(c).center();
            QPainterPath path;
            if (nav.expanded.contains(layer.id)) {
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
        p.save();
        if (layer.isHidden)
            p.setOpacity(0.55);
        const int x0 = r.left() + 6 + depth * kIndent + 14;
        const QRect icon(x0, r.top() + (kRowHeight - 14) / 2, 14, 14);
        panels::symbolIcon(kindSymbol(layer)).paint(&p, icon);
        const QRectF swatch(icon.right() + 9 + 0.25, icon.top() + 0.25, 13.5, 13.5);
        p.setBrush(QColor::fromRgbF(layer.fill.r, layer.fill.g, layer.fill.b, layer.fill.a));
        QColor outline = text;
        outline.setAlphaF(0.15);
        p.setPen(QPen(outline, 0.5));
        p.drawRoundedRect(swatch, 3, 3);
        QRect name = nameRect(i, depth);
        int badgeRight = name.right();
        if (layer.isLocked) {
            panels::symbolIcon("lock.fill").paint(&p, QRect(badgeRight - 12, r.top() + 6, 12, 12));
            badgeRight -= 16;
        }
        if (layer.isHidden) {
            panels::symbolIcon("eye.slash.fill").paint(&p, QRect(badgeRight - 12, r.top() + 6, 12, 12));
            badgeRight -= 16;
        }
        name.setRight(badgeRight);
        if (m_panel.m_renamingID != layer.id) {
            QFont f = font();
            f.setStrikeOut(layer.isHidden);
            p.setFont(f);
            p.setPen(layer.isHidden ? secondary : text);
            const QString label = fontMetrics().elidedText(qs(layer.name), Qt::ElideMiddle, name.width());
            p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft, label);
        }
        p.restore();
        // Pin.
        const QRectF pin = QRectF(pinRect(i)).adjusted(4.5, 4.5, -4.5, -4.5);
        const bool pinned = state.timelinePinnedLayerIDs().contains(layer.id);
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
        if (m_panel.m_dropTargetID == layer.id) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawRect(QRect(r.left(), r.top(), r.width(), 2));
        }
    }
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
    m_pressRow.reset();
    m_dragging = false;
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (sceneRowRect().contains(pos)) {
        if (unpinAllRect().contains(pos)) {
            m_panel.unpinAll();
            return;
        }
        m_panel.clickSceneRow();
        return;
    }
    const auto rows = flattenedLayers(sceneLayers(m_panel.m_state), m_panel.navigationState().expanded);
    const int index = rowIndexAt(pos);
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return;
    const Layer& layer = *rows[static_cast<std::size_t>(index)].layer;
    if (!layer.children.empty() && chevronRect(index, rows[static_cast<std::size_t>(index)].depth).contains(pos)) {
        m_panel.toggleExpanded(layer.id);
        return;
    }
    if (pinRect(index).contains(pos)) {
        m_panel.togglePinned(layer.id);
        return;
    }
    m_pressRow = layer.id;
    m_pressPos = pos;
}

void LayerListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressRow || m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    const Uuid row = *m_pressRow;
    m_pressRow.reset();
    startDrag(row);
}

void LayerListView::mouseReleaseEvent(QMouseEvent* event)
{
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
    QPointer<LayerListView> self(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    if (self)
        m_panel.setDropTargetID(std::nullopt);
}

void LayerListView::contextMenuEvent(QContextMenuEvent* event)
{
    const auto ids = rowIDs(sceneLayers(m_panel.m_state), m_panel.navigationState().expanded);
    const int index = rowIndexAt(event->pos());
    if (index < 0 || index >= static_cast<int>(ids.size()))
        return;
    QMenu* menu = m_panel.buildRowMenu(ids[static_cast<std::size_t>(index)], this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QString LayerListView::helpTextAt(QPoint pos) const
{
    const EditorState& state = m_panel.m_state;
    if (sceneRowRect().contains(pos)) {
        if (unpinAllRect().contains(pos))
            return state.timelinePinnedLayerIDs().empty() ? tr("No layers are pinned")
                                                          : tr("Unpin every layer's timeline rows");
        return tr("Show scene-level properties in the inspector");
    }
    const auto rows = flattenedLayers(sceneLayers(state), m_panel.navigationState().expanded);
    const int index = rowIndexAt(pos);
    if (index < 0 || index >= static_cast<int>(rows.size()) || !pinRect(index).contains(pos))
        return {};
    return state.timelinePinnedLayerIDs().contains(rows[static_cast<std::size_t>(index)].layer->id)
        ? tr("Pinned to timeline \u00B7 click to unpin")
        : tr("Pin to timeline (doesn't change canvas selection)");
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
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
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
    switch (event->key()) {
    case Qt::Key_Up: key = NavKey::up; break;
    case Qt::Key_Down: key = NavKey::down; break;
    case Qt::Key_Left: key = NavKey::left; break;
    case Qt::Key_Right: key = NavKey::right; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: key = NavKey::returnKey; break;
    default: break;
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
    m_panel.m_state.setLayersFocused(true);
}

void LayerListView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_panel.m_state.setLayersFocused(false);
}

void LayerListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText())
        return;
    m_panel.setDropTargetID(dropTargetAt(event->position().toPoint()));
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void LayerListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasText())
        return;
    const auto target = dropTargetAt(event->position().toPoint());
    m_panel.setDropTargetID(target);
    if (!target) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void LayerListView::dragLeaveEvent(QDragLeaveEvent*)
{
    m_panel.setDropTargetID(std::nullopt);
}

void LayerListView::dropEvent(QDropEvent* event)
{
    const auto target = dropTargetAt(event->position().toPoint());
    m_panel.setDropTargetID(std::nullopt);
    if (!target || !event->mimeData()->hasText())
        return;
    m_panel.dropText(event->mimeData()->text(), *target);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// LayerPanel

LayerPanel::LayerPanel(EditorState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    m_isCommandTarget = [this] { return window() && window()->isActiveWindow(); };
    m_ownPrompts = std::make_unique<WidgetMediaPrompts>(this, state.preferences());
    m_prompts = m_ownPrompts.get();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_stack = new QStackedWidget(this);
    m_list = new LayerListView(*this);
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setWidget(m_list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);

    m_empty = new QWidget(m_stack);
    {
        auto* v = new QVBoxLayout(m_empty);
        v->setContentsMargins(12, 24, 12, 24);
        v->setSpacing(8);
        v->addStretch();
        auto* icon = new QLabel(m_empty);
        icon->setPixmap(QIcon::fromTheme(QStringLiteral("draw-rectangle")).pixmap(28, 28, QIcon::Disabled));
        icon->setAlignment(Qt::AlignCenter);
        auto* title = new QLabel(tr("No layers yet"), m_empty);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setAlignment(Qt::AlignCenter);
        auto* hint = new QLabel(tr("Click + below to add a rectangle, ellipse, cursor, or image."), m_empty);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        QPalette pal = hint->palette();
        pal.setColor(QPalette::WindowText, secondaryColor(this));
        hint->setPalette(pal);
        v->addWidget(icon);
        v->addWidget(title);
        v->addWidget(hint);
        v->addStretch();
    }
    m_stack->addWidget(m_scroll);
    m_stack->addWidget(m_empty);
    column->addWidget(m_stack, 1);

    auto* separator = new QFrame(this);
    separator->setFixedHeight(1);
    separator->setStyleSheet(QStringLiteral("background: rgba(0,0,0,20);"));
    column->addWidget(separator);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(kToolbarHeight);
    buildToolbar(bar);
    column->addWidget(bar);

    m_renameField = new LayerRenameField(m_list);
    m_renameField->hide();
    connect(m_renameField, &LayerRenameField::commitRequested, this, &LayerPanel::commitRename);
    connect(m_renameField, &LayerRenameField::cancelRequested, this, &LayerPanel::cancelRename);

    connect(&m_state, &EditorState::documentChanged, this, &LayerPanel::refresh);
    connect(&m_state, &EditorState::selectionChanged, this, &LayerPanel::refresh);
    connect(&m_state, &EditorState::pinnedLayersChanged, this, &LayerPanel::refresh);
    connect(&m_state, &EditorState::expandedLayerGroupsChanged, this, &LayerPanel::refresh);
    connect(&m_state, &EditorState::activeSceneChanged, this, &LayerPanel::refresh);

    for (const char* name : {cmd::drillIntoGroup, cmd::renameLayer, cmd::resetLayerName, cmd::replaceImage,
                             cmd::replaceVideo}) {
        const QString command = QString::fromLatin1(name);
        CommandHub::shared()->subscribe(this, command, [this, command](const QVariantMap&) {
            if (m_isCommandTarget && m_isCommandTarget())
                handleCommand(command);
        });
    }

    refresh();
}

LayerPanel::~LayerPanel()
{
    // Focus leaves the list and the rename field now, while the panel is still whole: once its
    // members are gone, the base class's teardown would otherwise tell the list it lost focus.
    hide();
}

void LayerPanel::buildToolbar(QWidget* bar)
{
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    auto makeButton = [&](std::string_view symbol, const QString& help) {
        auto* b = new QToolButton(bar);
        b->setAutoRaise(true);
        b->setIcon(panels::symbolIcon(symbol));
        b->setToolTip(help);
        b->setAccessibleName(help);
        b->setIconSize(QSize(16, 16));
        return b;
    };
    m_addButton = makeButton("plus", tr("Add Layer"));
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    m_addButton->setFixedWidth(28);
    m_addMenu = new QMenu(m_addButton);
    m_addMenu->addAction(panels::symbolIcon("rectangle"), tr("Rectangle"), this,
                         [this] { addShapeLayer(LayerKind::rectangle); });
    m_addMenu->addAction(panels::symbolIcon("circle"), tr("Ellipse"), this, [this] { addShapeLayer(LayerKind::ellipse); });
    m_addMenu->addAction(panels::symbolIcon("line.diagonal"), tr("Line"), this, [this] { addLineLayer(); });
    QMenu* cursors = m_addMenu->addMenu(panels::symbolIcon("cursorarrow"), tr("Cursor"));
    for (CursorVariant v : allCases<CursorVariant>())
        cursors->addAction(panels::symbolIcon(iconName(v)), QString::fromUtf8(label(v).data(), int(label(v).size())), this,
                           [this, v] { addCursorLayer(v); });
    m_addMenu->addAction(panels::symbolIcon("textformat"), tr("Text"), this, [this] { addTextLayer(); });
    m_addMenu->addAction(panels::symbolIcon("photo"), tr("Image\u2026"), this, [this] { addMediaLayer(LayerKind::image); });
    m_addMenu->addAction(panels::symbolIcon("play.rectangle"), tr("Video\u2026"), this,
                         [this] { addMediaLayer(LayerKind::video); });
    m_addMenu->addAction(panels::symbolIcon("viewfinder"), tr("Zoom"), this, [this] { addZoomLayer(); });
    m_addMenu->addAction(panels::symbolIcon("dot.square"), tr("Hot Spot"), this, [this] { addHotspotLayer(); });
    m_addMenu->addAction(panels::symbolIcon("circle.hexagongrid.fill"), tr("Gradient Field"), this,
                         [this] { addGradientFieldLayer(); });
    m_addMenu->addSeparator();
    m_addMenu->addAction(panels::symbolIcon("rectangle.split.3x1"), tr("Pop Out Palette"), this,
                         [this] { LayerPaletteWindow::shared().show(paletteCommands()); });
    m_addButton->setMenu(m_addMenu);

    m_upButton = makeButton("chevron.up", tr("Move Forward"));
    connect(m_upButton, &QToolButton::clicked, this, [this] { bringForward(m_state); });
    m_downButton = makeButton("chevron.down", tr("Move Backward"));
    connect(m_downButton, &QToolButton::clicked, this, [this] { sendBackward(m_state); });
    m_duplicateButton = makeButton("plus.square.on.square", tr("Duplicate Layer (Ctrl+D)"));
    connect(m_duplicateButton, &QToolButton::clicked, this, [this] { duplicateSelected(m_state, true); });
    m_deleteButton = makeButton("trash", tr("Delete Layer"));
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { deleteSelection(); });

    row->addWidget(m_addButton);
    row->addWidget(m_upButton);
    row->addWidget(m_downButton);
    row->addWidget(m_duplicateButton);
    row->addStretch(1);
    row->addWidget(m_deleteButton);
}

int LayerPanel::preferredHeight() const
{
    // As tall as its rows (the scene row included) and the toolbar, up to the largest panel; an
    // empty scene keeps room for its hint.
    if (sceneLayers(m_state).empty())
        return kEmptyPanelHeight;
    return std::min(m_list->contentHeight() + 1 + kToolbarHeight, kLargestPanelHeight);
}

QSize LayerPanel::sizeHint() const
{
    return QSize(240, preferredHeight());
}

layerlist::NavigationState LayerPanel::navigationState() const
{
    NavigationState nav;
    nav.layers = &sceneLayers(m_state);
    nav.selection = m_state.selectedLayerIDs();
    for (const Uuid& id : m_state.expandedLayerGroups())
        nav.expanded.insert(id);
    nav.rangeAnchor = m_anchor;
    nav.rangeCursor = m_cursor;
    nav.renaming = m_renamingID.has_value();
    return nav;
}

void LayerPanel::applyNavigationState(const layerlist::NavigationState& nav)
{
    m_anchor = nav.rangeAnchor;
    m_cursor = nav.rangeCursor;
    m_state.setExpandedLayerGroups(std::set<Uuid>(nav.expanded.begin(), nav.expanded.end()));
    m_state.setSelectedLayerIDs(nav.selection);
    refresh();
}

void LayerPanel::setDropTargetID(std::optional<Uuid> id)
{
    if (m_dropTargetID == id)
        return;
    m_dropTargetID = id;
    m_list->update();
}

void LayerPanel::refresh()
{
    const bool empty = sceneLayers(m_state).empty();
    m_stack->setCurrentWidget(empty ? m_empty : static_cast<QWidget*>(m_scroll));
    if (m_renamingID && !findLayerPtr(sceneLayers(m_state), *m_renamingID))
        cancelRename();
    m_list->setMinimumHeight(m_list->contentHeight());
    m_list->updateGeometry();
    positionRenameField();
    m_list->update();
    updateToolbar();
    const int h = preferredHeight();
    if (h != m_lastPreferredHeight) {
        m_lastPreferredHeight = h;
        updateGeometry();
        Q_EMIT preferredHeightChanged(h);
    }
}

void LayerPanel::updateToolbar()
{
    const auto& sel = m_state.selectedLayerIDs();
    const auto z = zOrderAvailability(sel.empty() ? std::optional<Uuid>() : std::optional<Uuid>(sel.first()),
                                      sceneLayers(m_state));
    m_upButton->setEnabled(z.bringForward);
    m_downButton->setEnabled(z.sendBackward);
    m_duplicateButton->setEnabled(!sel.empty());
    m_deleteButton->setEnabled(!sel.empty());
}

// ---- rows ----

void LayerPanel::clickRow(const Uuid& rowID, Qt::KeyboardModifiers modifiers)
{
    m_list->setFocus(Qt::MouseFocusReason);
    auto nav = navigationState();
    applyRowClick(nav, rowID, modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier);
    applyNavigationState(nav);
}

void LayerPanel::clickSceneRow()
{
    auto nav = navigationState();
    applySceneRowClick(nav);
    applyNavigationState(nav);
}

void LayerPanel::toggleExpanded(const Uuid& rowID)
{
    std::set<Uuid> expanded = m_state.expandedLayerGroups();
    if (!expanded.erase(rowID))
        expanded.insert(rowID);
    m_state.setExpandedLayerGroups(expanded);
    refresh();
}

void LayerPanel::togglePinned(const Uuid& rowID)
{
    OrderedSet<Uuid> pins = m_state.timelinePinnedLayerIDs();
    pins.toggle(rowID);
    m_state.setTimelinePinnedLayerIDs(pins);
    refresh();
}

void LayerPanel::unpinAll()
{
    if (m_state.timelinePinnedLayerIDs().empty())
        return;
    m_state.setTimelinePinnedLayerIDs({});
    refresh();
}

bool LayerPanel::handleKey(layerlist::NavKey key, bool shift)
{
    if (sceneLayers(m_state).empty())
        return false;
    auto nav = navigationState();
    if (!navigate(nav, key, shift))
        return false;
    applyNavigationState(nav);
    // Keep the row the keys moved to in view.
    if (m_cursor || m_anchor) {
        const Uuid target = key == NavKey::up || key == NavKey::down ? *(m_cursor ? m_cursor : m_anchor) : *(m_anchor ? m_anchor : m_cursor);
        const auto rows = rowIDs(sceneLayers(m_state), navigationState().expanded);
        const auto it = std::find(rows.begin(), rows.end(), target);
        if (it != rows.end()) {
            const QRect r = m_list->rowRect(static_cast<int>(it - rows.begin()));
            m_scroll->ensureVisible(r.center().x(), r.center().y(), 0, r.height());
        }
    }
    return true;
}

// ---- rename ----

void LayerPanel::startRename(const Uuid& layerID)
{
    const Layer* layer = findLayerPtr(sceneLayers(m_state), layerID);
    if (!layer)
        return;
    // A layer without a listed row (inside a closed group) gets no field: a rename with nothing
    // on screen would hold back every key of the list.
    const auto rows = rowIDs(sceneLayers(m_state), navigationState().expanded);
    if (std::find(rows.begin(), rows.end(), layerID) == rows.end())
        return;
    m_renamingID = layerID;
    m_renameField->setText(qs(layer->name));
    positionRenameField();
    m_renameField->show();
    m_renameField->selectAll();
    m_renameField->setFocus(Qt::OtherFocusReason);
    m_list->update();
}

void LayerPanel::positionRenameField()
{
    if (!m_renamingID) {
        m_renameField->hide();
        return;
    }
    const auto rows = flattenedLayers(sceneLayers(m_state), navigationState().expanded);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        if (rows[static_cast<std::size_t>(i)].layer->id == *m_renamingID) {
            m_renameField->setGeometry(m_list->nameRect(i, rows[static_cast<std::size_t>(i)].depth).adjusted(-3, 0, 0, 0));
            return;
        }
    }
    // The row is not listed (its group closed): the field waits hidden until it is listed again.
    m_renameField->hide();
}

void LayerPanel::commitRename()
{
    if (!m_renamingID)
        return;
    const Uuid id = *m_renamingID;
    const QString draft = m_renameField->text();
    // Return hands the keys back to the list; a click elsewhere keeps its own focus.
    const bool hadFocus = m_renameField->hasFocus();
    m_renamingID.reset();
    m_renameField->hide();
    const std::string name = trimmed(draft.toStdString());
    const Layer* layer = findLayerPtr(sceneLayers(m_state), id);
    // Canonically equivalent names count as equal.
    if (!name.empty() && layer
        && qs(layer->name).normalized(QString::NormalizationForm_C) != qs(name).normalized(QString::NormalizationForm_C)) {
        m_state.mutate(std::string("Rename Layer"), [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& scene) { mutateLayer(scene.layers, id, [&](Layer& l) { applyRename(l, name); }); });
        });
    }
    if (hadFocus)
        m_list->setFocus(Qt::OtherFocusReason);
    refresh();
}

void LayerPanel::cancelRename()
{
    if (!m_renamingID)
        return;
    const bool hadFocus = m_renameField->hasFocus();
    m_renamingID.reset();
    m_renameField->hide();
    if (hadFocus)
        m_list->setFocus(Qt::OtherFocusReason);
    m_list->update();
}

// ---- drag and drop ----

QString LayerPanel::dragPayloadFor(const Uuid& rowID) const
{
    return qs(dragPayload(dragIDs(rowID, sceneLayers(m_state), m_state.selectedLayerIDs())));
}

void LayerPanel::dropText(const QString& text, const Uuid& targetID)
{
    const std::vector<Uuid> ids = parseDropPayload(text.toStdString(), targetID);
    if (ids.empty())
        return;
    QPointer<LayerPanel> self(this);
    QTimer::singleShot(0, this, [self, ids, targetID] {
        if (!self)
            return;
        self->m_state.mutate(reorderActionName(ids.size()), [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& scene) {
                if (targetID == edgeTopSentinel())
                    moveLayersToEdge(ids, true, scene.layers);
                else if (targetID == edgeBottomSentinel())
                    moveLayersToEdge(ids, false, scene.layers);
                else
                    moveLayersBefore(ids, targetID, scene.layers);
            });
        });
    });
}

// ---- row menu ----

layerlist::LayerMenuModel LayerPanel::menuModel(const Uuid& rowID) const
{
    const Layer* layer = findLayerPtr(sceneLayers(m_state), rowID);
    Layer fallback;
    fallback.id = rowID;
    return buildLayerMenu(rowID, layer ? *layer : fallback, sceneLayers(m_state), m_state.selectedLayerIDs(),
                          LayerStyleClipboard::shared().hasSnapshot());
}

QMenu* LayerPanel::buildRowMenu(const Uuid& rowID, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const LayerMenuModel model = menuModel(rowID);
    for (const MenuItem& item : model.items) {
        if (item.separatorBefore)
            menu->addSeparator();
        QAction* action = menu->addAction(qs(item.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setEnabled(item.enabled);
        const MenuAction what = item.action;
        QPointer<LayerPanel> self(this);
        connect(action, &QAction::triggered, this, [self, model, what] {
            if (self)
                self->runMenuAction(model, what);
        });
    }
    return menu;
}

void LayerPanel::runMenuAction(const layerlist::LayerMenuModel& model, layerlist::MenuAction action)
{
    const Uuid row = model.rowID;
    auto selectIfNeeded = [&] {
        if (!m_state.selectedLayerIDs().contains(row))
            m_state.setSelectedLayerIDs(OrderedSet<Uuid>{row});
    };
    auto post = [&](const char* name) { m_state.post(QString::fromLatin1(name)); };
    auto editTargets = [&](const std::string& name, const std::vector<Uuid>& targets,
                           const std::function<void(Layer&)>& change) {
        m_state.mutate(name, [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& scene) {
                for (const Uuid& id : targets)
                    mutateLayer(scene.layers, id, change);
            });
        });
    };
    switch (action) {
    case MenuAction::rename: startRename(row); break;
    case MenuAction::resetName:
        if (!model.resetNameTargets.empty())
            editTargets("Reset Layer Name", model.resetNameTargets, [](Layer& l) { applyNameReset(l); });
        break;
    case MenuAction::cut: selectIfNeeded(); post(cmd::cut); break;
    case MenuAction::copy: selectIfNeeded(); post(cmd::copy); break;
    case MenuAction::paste: post(cmd::paste); break;
    case MenuAction::duplicate: selectIfNeeded(); duplicateSelected(m_state, false); break;
    case MenuAction::remove: selectIfNeeded(); post(cmd::deleteSelection); break;
    case MenuAction::group: selectIfNeeded(); groupSelection(m_state); break;
    case MenuAction::ungroup: selectIfNeeded(); ungroupSelection(m_state); break;
    case MenuAction::bringToFront: selectIfNeeded(); post(cmd::bringToFront); break;
    case MenuAction::bringForward: selectIfNeeded(); post(cmd::bringForward); break;
    case MenuAction::sendBackward: selectIfNeeded(); post(cmd::sendBackward); break;
    case MenuAction::sendToBack: selectIfNeeded(); post(cmd::sendToBack); break;
    case MenuAction::hideOrShow: {
        const bool hide = model.hide;
        editTargets(hide ? "Hide Layers" : "Show Layers", model.targets, [hide](Layer& l) { l.isHidden = hide; });
        break;
    }
    case MenuAction::lockOrUnlock: {
        const bool lock = model.lock;
        editTargets(lock ? "Lock Layers" : "Unlock Layers", model.targets, [lock](Layer& l) { l.isLocked = lock; });
        break;
    }
    case MenuAction::resetTimeline:
        editTargets(model.targets.size() >= 2 ? "Reset Timelines" : "Reset Timeline", model.targets, resetLayerTimeline);
        break;
    case MenuAction::copyProperties:
        if (const Layer* layer = findLayerPtr(sceneLayers(m_state), row))
            LayerStyleClipboard::shared().setSnapshot(LayerStyleSnapshot(*layer));
        break;
    case MenuAction::pasteProperties:
    case MenuAction::pastePropertiesWithFrame: {
        const auto snapshot = LayerStyleClipboard::shared().snapshot();
        if (!snapshot)
            break;
        const bool withFrame = action == MenuAction::pastePropertiesWithFrame;
        const auto targets = menuTargets(row, m_state.selectedLayerIDs());
        editTargets(withFrame ? "Paste Properties + Position & Size" : "Paste Properties", targets,
                    [&](Layer& l) { snapshot->apply(l, withFrame); });
        break;
    }
    case MenuAction::replaceMedia: {
        const Layer* layer = findLayerPtr(sceneLayers(m_state), row);
        if (layer && layer->kind == LayerKind::image)
            replaceImageMedia(row);
        else if (layer && layer->kind == LayerKind::video)
            replaceVideoMedia(row);
        break;
    }
    }
    refresh();
}

// ---- toolbar and add actions ----

void LayerPanel::deleteSelection()
{
    if (m_state.selectedLayerIDs().empty())
        return;
    knt::deleteSelected(m_state);
}

QPointF LayerPanel::placementCentre() const
{
    const TweenScene& scene = m_state.activeScene();
    return QPointF(scene.width / 2, scene.height / 2);
}

void LayerPanel::addBuiltLayer(const std::string& actionName, Layer layer)
{
    const Uuid id = layer.id;
    m_state.mutate(actionName, [&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& scene) { scene.layers.push_back(layer); });
    });
    m_state.setSelectedLayerIDs(OrderedSet<Uuid>{id});
}

namespace {

void centreOn(Layer& layer, QPointF c)
{
    layer.transform.x = c.x() - layer.size.width / 2;
    layer.transform.y = c.y() - layer.size.height / 2;
}

} // namespace

void LayerPanel::addShapeLayer(LayerKind kind)
{
    Layer layer;
    layer.kind = kind;
    layer.nameFollowsShape = true;
    layer.cornerRadius = kind == LayerKind::rectangle ? 12 : 0;
    layer.size = {200, 200};
    layer.name = colorBucketName(layer.fill) + (kind == LayerKind::rectangle ? " Rectangle" : " Ellipse");
    centreOn(layer, placementCentre());
    addBuiltLayer(kind == LayerKind::rectangle ? "Add Rectangle" : "Add Ellipse", std::move(layer));
}

void LayerPanel::addLineLayer()
{
    Layer layer;
    layer.kind = LayerKind::line;
    layer.fill = ColorRGBA::clear();
    layer.stroke = {0.2, 0.5, 1.0, 1.0};
    layer.strokeWidth = 5;
    layer.linePoints = {Point{0, 40}, Point{400, 40}};
    layer.lineArrowStart = false;
    layer.lineArrowEnd = true;
    layer.lineCurved = false;
    layer.nameFollowsLineShape = true;
    layer.size = {400, 80};
    layer.name = derivedLineLayerName(layer);
    centreOn(layer, placementCentre());
    addBuiltLayer("Add Line", std::move(layer));
}

void LayerPanel::addCursorLayer(CursorVariant variant)
{
    Layer layer;
    layer.kind = LayerKind::cursor;
    layer.cursorVariant = variant;
    layer.nameFollowsCursorVariant = true;
    layer.fill = ColorRGBA::clear();
    layer.cornerRadius = 0;
    layer.size = {64, 64};
    layer.name = std::string(label(variant));
    centreOn(layer, placementCentre());
    addBuiltLayer("Add Cursor", std::move(layer));
}

void LayerPanel::addTextLayer()
{
    Layer layer;
    layer.name = "Text";
    const auto fontAvailable = [](const std::string& name, double) {
        return QFont(QString::fromStdString(name)).exactMatch();
    };
    seedTextLayer(layer, sceneLayers(m_state), resolvedDefaultFont(m_state.preferences(), layer.fontSize, fontAvailable));
    const QSizeF measured = text::measureText(layer.text, layer.fontName, layer.fontSize);
    layer.size = {std::max(8.0, std::ceil(measured.width()) + 4), std::max(8.0, std::ceil(measured.height()) + 4)};
    centreOn(layer, placementCentre());
    addBuiltLayer("Add Text", std::move(layer));
}

void LayerPanel::addZoomLayer()
{
    const TweenScene& scene = m_state.activeScene();
    Layer layer;
    layer.kind = LayerKind::zoom;
    layer.fill = ColorRGBA::clear();
    layer.cornerRadius = 0;
    layer.size = {scene.width / 2, scene.height / 2};
    layer.name = "Zoom " + std::to_string(nextLayerNumber("Zoom", scene.layers));
    centreOn(layer, placementCentre());
    addBuiltLayer("Add Zoom", std::move(layer));
}

void LayerPanel::addHotspotLayer()
{
    Layer layer;
    layer.kind = LayerKind::hotspot;
    layer.size = {200, 200};
    layer.name = "Hot Spot " + std::to_string(nextLayerNumber("Hot Spot", sceneLayers(m_state)));
    centreOn(layer, placementCentre());
    addBuiltLayer("Add Hot Spot", std::move(layer));
}

void LayerPanel::addGradientFieldLayer()
{
    const TweenScene& scene = m_state.activeScene();
    Layer layer;
    layer.kind = LayerKind::gradientField;
    layer.fill = {0.96, 0.38, 0.62, 1.0};
    layer.stroke = {0.18, 0.62, 0.78, 1.0};
    layer.cornerRadius = 0;
    layer.size = {scene.width, scene.height};
    layer.transform.x = 0;
    layer.transform.y = 0;
    layer.name = "Gradient Field " + std::to_string(nextLayerNumber("Gradient Field", scene.layers));
    addBuiltLayer("Add Gradient Field", std::move(layer));
}

void LayerPanel::addMediaLayer(LayerKind kind)
{
    const TweenScene& scene = m_state.activeScene();
    const double w = scene.width, h = scene.height, duration = scene.duration;
    if (kind == LayerKind::image) {
        const QStringList files = m_prompts->chooseFiles(tr("Choose images to add to the scene."), imageFileFilter(), true);
        std::vector<Layer> built;
        for (const QString& file : files) {
            auto result = MediaImport::imageLayer(file.toStdString(), w, h, duration);
            if (!result.layer)
                continue;  // unreadable or not an image: skipped
            Layer layer = std::move(*result.layer);
            const double k = static_cast<double>(built.size());
            layer.transform.x = MediaImport::roundHalfAway(layer.transform.x + 20 * k);
            layer.transform.y = MediaImport::roundHalfAway(layer.transform.y + 20 * k);
            built.push_back(std::move(layer));
        }
        if (built.empty())
            return;
        OrderedSet<Uuid> ids;
        for (const Layer& layer : built)
            ids.insert(layer.id);
        const std::string name = built.size() == 1 ? "Add Image" : "Add " + std::to_string(built.size()) + " Images";
        m_state.mutate(name, [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) { s.layers.insert(s.layers.end(), built.begin(), built.end()); });
        });
        m_state.setSelectedLayerIDs(ids);
    } else if (kind == LayerKind::video) {
        const QStringList files = m_prompts->chooseFiles(tr("Choose a video to add to the scene."), videoFileFilter(), false);
        if (files.isEmpty())
            return;
        m_prompts->showVideoLinkedNoticeIfNeeded();
        addBuiltLayer("Add Video", MediaImport::videoLayer(files.first().toStdString(), w, h, duration));
    }
}

LayerPaletteCommands LayerPanel::paletteCommands()
{
    QPointer<LayerPanel> self(this);
    auto call = [self](void (LayerPanel::*f)()) {
        return [self, f] {
            if (self)
                (self.data()->*f)();
        };
    };
    LayerPaletteCommands c;
    c.addRectangle = [self] {
        if (self)
            self->addShapeLayer(LayerKind::rectangle);
    };
    c.addEllipse = [self] {
        if (self)
            self->addShapeLayer(LayerKind::ellipse);
    };
    c.addLine = call(&LayerPanel::addLineLayer);
    c.addCursor = [self](CursorVariant v) {
        if (self)
            self->addCursorLayer(v);
    };
    c.addText = call(&LayerPanel::addTextLayer);
    c.addImage = [self] {
        if (self)
            self->addMediaLayer(LayerKind::image);
    };
    c.addVideo = [self] {
        if (self)
            self->addMediaLayer(LayerKind::video);
    };
    c.addZoom = call(&LayerPanel::addZoomLayer);
    c.addHotspot = call(&LayerPanel::addHotspotLayer);
    return c;
}

void LayerPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    LayerPaletteWindow::shared().restoreIfWanted(paletteCommands());
}

// ---- media replacement ----

void LayerPanel::replaceImageMedia(const Uuid& layerID)
{
    using namespace mediareplace;
    const QStringList files = m_prompts->chooseFiles(tr("Choose a replacement image."), imageFileFilter(), false);
    if (files.isEmpty())
        return;
    const ImageFile image = readImageFile(files.first());
    if (!image.bytes) {
        // Said out loud rather than ignored; the layer stays as it was.
        m_prompts->inform(tr("The image could not be used"), image.error);
        return;
    }
    const Layer* layer = findLayerPtr(sceneLayers(m_state), layerID);
    if (!layer)
        return;
    const AspectChoice choice = askAspectChoice(*m_prompts, layer->size, image.size);
    if (choice == AspectChoice::cancel)
        return;
    m_state.mutate(std::string("Replace Image"), [&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& scene) {
            mutateLayer(scene.layers, layerID, [&](Layer& l) { applyImageReplacement(l, image.bytes, image.size, choice); });
        });
    });
}

void LayerPanel::replaceVideoMedia(const Uuid& layerID)
{
    using namespace mediareplace;
    const QStringList files = m_prompts->chooseFiles(tr("Choose a replacement video."), videoFileFilter(), false);
    if (files.isEmpty())
        return;
    const std::string path = files.first().toStdString();
    const MediaImport::VideoProbe probe = MediaImport::probeVideo(path);
    const Size natural = probe.width > 0 && probe.height > 0 ? Size{probe.width, probe.height} : Size{1280, 720};
    const Layer* layer = findLayerPtr(sceneLayers(m_state), layerID);
    if (!layer)
        return;
    const AspectChoice choice = askAspectChoice(*m_prompts, layer->size, natural);
    if (choice == AspectChoice::cancel)
        return;
    const SharedBytes bookmark = MediaImport::makeBookmark(path);
    m_state.mutate(std::string("Replace Video"), [&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& scene) {
            mutateLayer(scene.layers, layerID,
                        [&](Layer& l) { applyVideoReplacement(l, path, bookmark, probe.duration, natural, choice); });
        });
    });
}

// ---- hub commands ----

void LayerPanel::handleCommand(const QString& name)
{
    if (sceneLayers(m_state).empty())
        return;
    const auto& sel = m_state.selectedLayerIDs();
    if (name == QLatin1String(cmd::drillIntoGroup)) {
        handleKey(NavKey::returnKey, false);
    } else if (name == QLatin1String(cmd::renameLayer)) {
        if (!sel.empty())
            startRename(sel.first());
    } else if (name == QLatin1String(cmd::resetLayerName)) {
        const auto ids = resettableIDs(sel.items(), sceneLayers(m_state));
        if (ids.empty())
            return;
        m_state.mutate(std::string("Reset Layer Name"), [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& scene) {
                for (const Uuid& id : ids)
                    mutateLayer(scene.layers, id, [](Layer& l) { applyNameReset(l); });
            });
        });
    } else if (name == QLatin1String(cmd::replaceImage) || name == QLatin1String(cmd::replaceVideo)) {
        if (sel.empty())
            return;
        const Layer* layer = findLayerPtr(sceneLayers(m_state), sel.first());
        if (!layer)
            return;
        if (name == QLatin1String(cmd::replaceImage) && layer->kind == LayerKind::image)
            replaceImageMedia(layer->id);
        else if (name == QLatin1String(cmd::replaceVideo) && layer->kind == LayerKind::video)
            replaceVideoMedia(layer->id);
    }
}

} // namespace knt
