/*
 * Shows the active scene's layers as a scrollable list, with an empty-state page and a toolbar
 * below it, and turns clicks, keys, renames, drops, row menus and hub commands into edits on the
 * EditorState. Row clicks and keys work on a snapshot: navigationState() copies the selection, the
 * open groups and the panel's own range anchor and cursor, a layerlist function changes that copy,
 * and applyNavigationState() writes it back and calls refresh(). Editor signals also end in
 * refresh(), which picks the page, places the rename field, redraws, enables the toolbar buttons
 * and reports height changes. Only document, open-group and scene changes make the list rebuild
 * its rows.
 */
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
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace knt {

using namespace layerlist;
using namespace layerpanel;

namespace {

// Fixed height of the bottom toolbar; preferredHeight() adds the same value to the list height, so
// the two must agree.
constexpr int kToolbarHeight = 36;

// The timeline reset of one layer: no keyframes, spans or pulses; a video clip from 0 in scene and
// source, ending with the clip, over the video's length when known.
void resetLayerTimeline(Layer& layer)
{
    layer.keyframes.clear();
    layer.spans.clear();
    layer.pulses.clear();
    // Only video layers have a clip to reset; every other kind loses just its keyframes, spans and
    // pulses.
    if (layer.kind == LayerKind::video) {
        layer.videoClip.sceneStart = 0;
        layer.videoClip.sourceStart = 0;
        layer.videoClip.endBehavior = VideoEndBehavior::end;
        // A duration of zero or less leaves sceneEnd as it was, so a video whose length is unknown
        // keeps its previous end.
        if (layer.videoDuration > 0)
            layer.videoClip.sceneEnd = layer.videoDuration;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// LayerPanel

LayerPanel::LayerPanel(EditorState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    // Hub commands reach every subscribed panel, so only the panel whose window is active acts on
    // them (checked before handleCommand is called).
    m_isCommandTarget = [this] { return window() && window()->isActiveWindow(); };
    // The selection the panel last set or saw; selectionChanged() compares against it to tell
    // selections made elsewhere from its own.
    m_knownSelection = state.selectedLayerIDs();
    // The panel owns its default prompts, and m_prompts points at that object, which lives as long
    // as the panel.
    m_ownPrompts = std::make_unique<WidgetMediaPrompts>(this, state.preferences());
    m_prompts = m_ownPrompts.get();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_stack = new QStackedWidget(this);
    m_list = new LayerListView(*this);
    m_listBox = new QWidget(m_stack);
    {
        // The list is as tall as the box and scrolls its rows itself; its bar shows when needed.
        auto* row = new QHBoxLayout(m_listBox);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(m_list, 1);
        // The list's scroll bar sits beside it in the same row, so it takes width only where the
        // layout gives it.
        row->addWidget(m_list->scrollBar());
    }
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
    // Index order of the stack does not matter: refresh() picks the page with setCurrentWidget.
    m_stack->addWidget(m_listBox);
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

    // A child of the list, so its geometry is in list coordinates, the same ones nameRect()
    // returns.
    m_renameField = new LayerRenameField(m_list);
    m_renameField->hide();
    connect(m_renameField, &LayerRenameField::commitRequested, this, &LayerPanel::commitRename);
    connect(m_renameField, &LayerRenameField::cancelRequested, this, &LayerPanel::cancelRename);

    // The rows are built again after a change of the layers or the open groups only.
    const auto rowsChanged = [this] {
        m_list->invalidateRows();
        refresh();
    };
    // Document, open-group and scene changes alter which rows exist, so they rebuild; selection
    // and pin changes only need a refresh and repaint.
    connect(&m_state, &EditorState::documentChanged, this, rowsChanged);
    connect(&m_state, &EditorState::selectionChanged, this, &LayerPanel::selectionChanged);
    connect(&m_state, &EditorState::pinnedLayersChanged, this, &LayerPanel::refresh);
    connect(&m_state, &EditorState::expandedLayerGroupsChanged, this, rowsChanged);
    connect(&m_state, &EditorState::activeSceneChanged, this, rowsChanged);

    // One subscription per command name; the name is captured by value so each handler passes its
    // own command on.
    for (const char* name :
         {cmd::drillIntoGroup, cmd::renameLayer, cmd::resetLayerName, cmd::replaceImage, cmd::replaceVideo}) {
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
    // Auto-raised buttons with 16-pixel icons whose tooltip also serves as the accessible name.
    auto makeButton = [&](std::string_view symbol, const QString& help) {
        auto* b = new QToolButton(bar);
        b->setAutoRaise(true);
        b->setIcon(symbolIcon(symbol));
        b->setToolTip(help);
        b->setAccessibleName(help);
        b->setIconSize(QSize(16, 16));
        return b;
    };
    m_addButton = makeButton("plus", tr("Add Layer"));
    // InstantPopup opens the menu on the first click, since the button has no default action of
    // its own.
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    m_addButton->setFixedWidth(28);
    m_addMenu = new QMenu(m_addButton);
    m_addMenu->addAction(layerKindIcon(LayerKind::rectangle), tr("Rectangle"), this,
                         [this] { addShapeLayer(LayerKind::rectangle); });
    m_addMenu->addAction(layerKindIcon(LayerKind::ellipse), tr("Ellipse"), this,
                         [this] { addShapeLayer(LayerKind::ellipse); });
    m_addMenu->addAction(layerKindIcon(LayerKind::line), tr("Line"), this, [this] { addLineLayer(); });
    QMenu* cursors = m_addMenu->addMenu(layerKindIcon(LayerKind::cursor), tr("Cursor"));
    // One entry per cursor variant; label(v) is a string_view, so it is converted with its
    // explicit size rather than read as a C string.
    for (CursorVariant v : allCases<CursorVariant>())
        cursors->addAction(symbolIcon(iconName(v)), QString::fromUtf8(label(v).data(), int(label(v).size())), this,
                           [this, v] { addCursorLayer(v); });
    m_addMenu->addAction(layerKindIcon(LayerKind::text), tr("Text"), this, [this] { addTextLayer(); });
    m_addMenu->addAction(layerKindIcon(LayerKind::image), tr("Image\u2026"), this,
                         [this] { addMediaLayer(LayerKind::image); });
    m_addMenu->addAction(layerKindIcon(LayerKind::video), tr("Video\u2026"), this,
                         [this] { addMediaLayer(LayerKind::video); });
    m_addMenu->addAction(layerKindIcon(LayerKind::zoom), tr("Zoom"), this, [this] { addZoomLayer(); });
    m_addMenu->addAction(layerKindIcon(LayerKind::hotspot), tr("Hot Spot"), this, [this] { addHotspotLayer(); });
    m_addMenu->addAction(layerKindIcon(LayerKind::gradientField), tr("Gradient Field"), this,
                         [this] { addGradientFieldLayer(); });
    m_addMenu->addSeparator();
    // Each show() replaces the palette's commands, so the palette's rows act through whichever
    // panel popped it out or restored it last.
    m_addMenu->addAction(symbolIcon("rectangle.split.3x1"), tr("Pop Out Palette"), this,
                         [this] { LayerPaletteWindow::shared().show(paletteCommands()); });
    m_addButton->setMenu(m_addMenu);

    m_upButton = makeButton("chevron.up", tr("Move Forward"));
    // These buttons act on the editor's current selection through the shared layer commands, not
    // on the list's rows.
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
    // The 1 is the separator line. For example, rows 300 high give 300 + 1 + 36 = 337, unless
    // kLargestPanelHeight is smaller.
    return std::min(m_list->contentHeight() + 1 + kToolbarHeight, kLargestPanelHeight);
}

QSize LayerPanel::sizeHint() const
{
    return QSize(240, preferredHeight());
}

layerlist::NavigationState LayerPanel::navigationState() const
{
    // The snapshot points at the scene's layers instead of copying them; it is rebuilt for each
    // click or key and not kept.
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
    // Writing the groups back and rebuilding the rows happens only when a group was opened or
    // closed, not on every selection move.
    std::set<Uuid> expanded(nav.expanded.begin(), nav.expanded.end());
    if (expanded != m_state.expandedLayerGroups()) {
        m_state.setExpandedLayerGroups(std::move(expanded));
        m_list->invalidateRows();
    }
    // The known selection is updated first, so a selectionChanged() raised by the next line finds
    // no difference and leaves the anchor and cursor alone.
    m_knownSelection = nav.selection;
    m_state.setSelectedLayerIDs(nav.selection);
    refresh();
}

void LayerPanel::selectionChanged()
{
    // A selection made elsewhere (canvas, menu, undo) moves the anchor and cursor to follow it,
    // given the selection it replaced.
    if (m_state.selectedLayerIDs().items() != m_knownSelection.items()) {
        auto nav = navigationState();
        followOutsideSelection(nav, m_knownSelection);
        m_anchor = nav.rangeAnchor;
        m_cursor = nav.rangeCursor;
        m_knownSelection = m_state.selectedLayerIDs();
    }
    refresh();
}

void LayerPanel::setDropTargetID(std::optional<Uuid> id)
{
    // Same target or both empty: no repaint.
    if (m_dropTargetID == id)
        return;
    m_dropTargetID = id;
    m_list->update();
}

void LayerPanel::refresh()
{
    const bool empty = sceneLayers(m_state).empty();
    m_stack->setCurrentWidget(empty ? m_empty : m_listBox);
    // A rename whose layer is gone from the scene (deleted, undone, other scene) is dropped, so
    // the field never edits a missing layer.
    if (m_renamingID && !findLayerPtr(sceneLayers(m_state), *m_renamingID))
        cancelRename();
    m_list->updateScrollRange();
    positionRenameField();
    m_list->update();
    updateToolbar();
    const int h = preferredHeight();
    // The signal goes out only on a real change; for example, adding the first layer moves the
    // height from kEmptyPanelHeight to the rows' height.
    if (h != m_lastPreferredHeight) {
        m_lastPreferredHeight = h;
        updateGeometry();
        Q_EMIT preferredHeightChanged(h);
    }
}

void LayerPanel::updateToolbar()
{
    const auto& sel = m_state.selectedLayerIDs();
    // The first selected layer is looked for where it was found last: an edit that leaves it in
    // place costs no walk of the tree.
    knt::ZOrderAvailability z;
    // With nothing selected, or the first layer not found, z stays default-constructed and the
    // buttons take its values.
    if (!sel.empty()) {
        m_primaryID.assign(1, sel.first());
        // m_primaryPath keeps the last found path between calls; front() tells whether the single
        // looked-for ID was found.
        if (locateLayers(sceneLayers(m_state), m_primaryID, m_primaryPath).front())
            z = zOrderAvailabilityAt(sceneLayers(m_state), m_primaryPath.front());
    }
    m_upButton->setEnabled(z.bringForward);
    m_downButton->setEnabled(z.sendBackward);
    m_duplicateButton->setEnabled(!sel.empty());
    m_deleteButton->setEnabled(!sel.empty());
}

// ---- rows ----

void LayerPanel::clickRow(const Uuid& rowID, Qt::KeyboardModifiers modifiers)
{
    // The list takes focus first, so the keys that follow the click go to the list.
    m_list->setFocus(Qt::MouseFocusReason);
    auto nav = navigationState();
    // Only Shift and Ctrl matter; they are passed as two flags and every other modifier is
    // ignored.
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
    // erase returns 0 when the group was not open, and then it is opened instead: one call
    // toggles.
    if (!expanded.erase(rowID))
        expanded.insert(rowID);
    m_state.setExpandedLayerGroups(expanded);
    m_list->invalidateRows();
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
    // With nothing pinned there is nothing to set, so no signal and no refresh.
    if (m_state.timelinePinnedLayerIDs().empty())
        return;
    m_state.setTimelinePinnedLayerIDs({});
    refresh();
}

bool LayerPanel::handleKey(layerlist::NavKey key, bool shift)
{
    // With no layers the key is reported unhandled, and so is any key navigate() does not use.
    if (sceneLayers(m_state).empty())
        return false;
    auto nav = navigationState();
    if (!navigate(nav, key, shift))
        return false;
    applyNavigationState(nav);
    // Keep the row the keys moved to in view.
    if (m_cursor || m_anchor) {
        // Up and Down follow the cursor, the moving end of a range; other keys follow the anchor.
        // Each falls back to the other when it is unset.
        const Uuid target = key == NavKey::up || key == NavKey::down ? *(m_cursor ? m_cursor : m_anchor)
                                                                     : *(m_anchor ? m_anchor : m_cursor);
        // A negative index means the row is not listed (for example inside a closed group), and
        // nothing is scrolled.
        if (const int index = m_list->rowIndexOf(target); index >= 0)
            m_list->ensureRowVisible(index);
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
    const int index = m_list->rowIndexOf(layerID);
    if (index < 0)
        return;
    // The ID is set before positionRenameField(), which reads it; scrolling comes first so the
    // field is placed over the row where it is now drawn.
    m_renamingID = layerID;
    m_renameField->setText(qs(layer->name));
    m_list->ensureRowVisible(index);
    positionRenameField();
    m_renameField->show();
    m_renameField->selectAll();
    m_renameField->setFocus(Qt::OtherFocusReason);
    m_list->update();
}

void LayerPanel::positionRenameField(bool relocate)
{
    if (!m_renamingID) {
        m_renameRow = -1;
        m_renameField->hide();
        return;
    }
    if (relocate)
        m_renameRow = m_list->rowIndexOf(*m_renamingID);
    const auto& rows = m_list->rows();
    if (m_renameRow >= 0 && m_renameRow < static_cast<int>(rows.size())) {
        m_renameField->setGeometry(
            m_list->nameRect(m_renameRow, rows[static_cast<std::size_t>(m_renameRow)].depth).adjusted(-3, 0, 0, 0));
        return;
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
    // Return hands the keys back to the list; a click elsewhere keeps its own focus. (The window
    // commits a field on Return by clearing its focus: then the field has just lost it to no widget.)
    const bool hadFocus = m_renameField->hasFocus() || !QApplication::focusWidget();
    m_renamingID.reset();
    m_renameField->hide();
    // Surrounding spaces are dropped, so "  Box " becomes "Box"; a name that trims to nothing
    // keeps the layer's old name.
    const std::string name = trimmed(draft.toStdString());
    const Layer* layer = findLayerPtr(sceneLayers(m_state), id);
    // Canonically equivalent names count as equal.
    if (!name.empty() && layer &&
        qs(layer->name).normalized(QString::NormalizationForm_C) != qs(name).normalized(QString::NormalizationForm_C)) {
        m_state.mutate(std::string("Rename Layer"), [&](TweenDocument& doc) {
            doc.modifyScene(
                [&](TweenScene& scene) { mutateLayer(scene.layers, id, [&](Layer& l) { applyRename(l, name); }); });
        });
    }
    if (hadFocus)
        m_list->setFocus(Qt::OtherFocusReason);
    // Refreshes even when the name is unchanged, so the list redraws without the field.
    refresh();
}

void LayerPanel::cancelRename()
{
    if (!m_renamingID)
        return;
    // Unlike commitRename(), focus goes back to the list only if the field itself held it.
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
    // The payload lists the IDs dragIDs() picks for this row given the current selection.
    return qs(dragPayload(dragIDs(rowID, sceneLayers(m_state), m_state.selectedLayerIDs())));
}

void LayerPanel::dropText(const QString& text, const Uuid& targetID)
{
    // A payload that names no layers for this target does nothing.
    const std::vector<Uuid> ids = parseDropPayload(text.toStdString(), targetID);
    if (ids.empty())
        return;
    // The reorder runs on the next turn of the event loop, after the drop has returned; the
    // guarded pointer skips it if the panel is gone by then.
    QPointer<LayerPanel> self(this);
    QTimer::singleShot(0, this, [self, ids, targetID] {
        if (!self)
            return;
        self->m_state.mutate(reorderActionName(ids.size()), [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& scene) {
                // The two sentinel IDs stand for the top and bottom edges of the list, not for
                // layers.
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
    // A layer that cannot be found still gets a menu, built from a default layer that carries only
    // the row's ID.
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
        // An ampersand is doubled so a title like "A & B" shows it literally instead of making a
        // mnemonic.
        QAction* action = menu->addAction(qs(item.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setEnabled(item.enabled);
        const MenuAction what = item.action;
        QPointer<LayerPanel> self(this);
        // The model is copied into the handler, so the action uses the targets as they were when
        // the menu was built.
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
    // A row outside the selection becomes the only selected layer first, because the posted
    // commands and the group and duplicate helpers act on the selection.
    auto selectIfNeeded = [&] {
        if (!m_state.selectedLayerIDs().contains(row))
            m_state.setSelectedLayerIDs(OrderedSet<Uuid>{row});
    };
    auto post = [&](const char* name) { m_state.post(QString::fromLatin1(name)); };
    // All targets change inside one mutation, so the change is recorded once under one name.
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
    case MenuAction::rename:
        startRename(row);
        break;
    case MenuAction::resetName:
        // No targets means no mutation at all.
        if (!model.resetNameTargets.empty())
            editTargets("Reset Layer Name", model.resetNameTargets, [](Layer& l) { applyNameReset(l); });
        break;
    case MenuAction::cut:
        selectIfNeeded();
        post(cmd::cut);
        break;
    case MenuAction::copy:
        selectIfNeeded();
        post(cmd::copy);
        break;
    case MenuAction::paste:
        post(cmd::paste);
        break;
    case MenuAction::duplicate:
        selectIfNeeded();
        duplicateSelected(m_state, false);
        break;
    case MenuAction::remove:
        selectIfNeeded();
        post(cmd::deleteSelection);
        break;
    case MenuAction::group:
        selectIfNeeded();
        groupSelection(m_state);
        break;
    case MenuAction::ungroup:
        selectIfNeeded();
        ungroupSelection(m_state);
        break;
    case MenuAction::bringToFront:
        selectIfNeeded();
        post(cmd::bringToFront);
        break;
    case MenuAction::bringForward:
        selectIfNeeded();
        post(cmd::bringForward);
        break;
    case MenuAction::sendBackward:
        selectIfNeeded();
        post(cmd::sendBackward);
        break;
    case MenuAction::sendToBack:
        selectIfNeeded();
        post(cmd::sendToBack);
        break;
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
        // The name is plural once two or more layers are reset.
        editTargets(model.targets.size() >= 2 ? "Reset Timelines" : "Reset Timeline", model.targets,
                    resetLayerTimeline);
        break;
    case MenuAction::copyProperties:
        if (const Layer* layer = findLayerPtr(sceneLayers(m_state), row))
            LayerStyleClipboard::shared().setSnapshot(LayerStyleSnapshot(*layer));
        break;
    case MenuAction::pasteProperties:
    case MenuAction::pastePropertiesWithFrame: {
        // Pasting with nothing copied does nothing; the targets come from the row and the current
        // selection, not from the model.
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
        // Only image and video layers can have their media replaced; every other kind is ignored.
        if (layer && layer->kind == LayerKind::image)
            replaceImageMedia(row);
        else if (layer && layer->kind == LayerKind::video)
            replaceVideoMedia(row);
        break;
    }
    }
    // Every action ends in a refresh, including those that only posted a command.
    refresh();
}
// ---- hub commands ----

void LayerPanel::handleCommand(const QString& name)
{
    // An empty scene ignores every hub command.
    if (sceneLayers(m_state).empty())
        return;
    const auto& sel = m_state.selectedLayerIDs();
    if (name == QLatin1String(cmd::drillIntoGroup)) {
        // Drilling into a group is handled as the Return key, so it follows the same rules as the
        // list's own navigation.
        handleKey(NavKey::returnKey, false);
    } else if (name == QLatin1String(cmd::renameLayer)) {
        if (!sel.empty())
            startRename(sel.first());
    } else if (name == QLatin1String(cmd::resetLayerName)) {
        // Only the selected layers that resettableIDs() accepts are reset; with none, no mutation
        // is made.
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
        // The command must match the layer's kind: Replace Image on a video layer does nothing,
        // and so does Replace Video on an image layer.
        if (name == QLatin1String(cmd::replaceImage) && layer->kind == LayerKind::image)
            replaceImageMedia(layer->id);
        else if (name == QLatin1String(cmd::replaceVideo) && layer->kind == LayerKind::video)
            replaceVideoMedia(layer->id);
    }
}

} // namespace knt
