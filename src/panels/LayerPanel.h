#pragma once

// The "Layers" panel: the active scene's layer tree as a painted list (front layer first, groups
// opened on demand), a toolbar with the add menu, Move Forward/Backward, Duplicate and Delete.
// It reads the editor state, writes through its mutate door and the layer commands, and keeps
// only its own view state (range ends, rename, drop highlight).

#include "model/Enums.h"
#include "model/Layer.h"
#include "model/Uuid.h"
#include "panels/LayerMenu.h"
#include "panels/LayerNavigation.h"
#include "panels/LayerPalette.h"
#include "panels/LayerTree.h"
#include "widgets/PaintedAccessible.h"
#include "widgets/ScrollingView.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QScrollBar;
class QStackedWidget;
class QToolButton;

namespace knt {

class EditorState;
class MediaPrompts;
class LayerPanel;

// The in-place name field of a row: Return commits, Escape cancels, losing focus commits.
class LayerRenameField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
Q_SIGNALS:
    void commitRequested();
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// The painted rows: drop zone, scene row, one row per listed layer, drop zone. The view is only as
// tall as the visible part of the list and keeps its own scroll position (its scroll bar sits beside
// it): rows are laid out in content coordinates and painted from the visible range alone, so any
// number of rows scrolls.
class LayerListView : public ScrollingView, public PaintedControls {
    Q_OBJECT
public:
    explicit LayerListView(LayerPanel& panel);

    static constexpr int kPad = 4;
    static constexpr int kRowHeight = 24;
    static constexpr int kIndent = 14;

    // Geometry, in the view's coordinates (the scroll position applied).
    QRect sceneRowRect() const;
    QRect rowRect(int index) const;
    QRect chevronRect(int index, int depth) const;
    QRect pinRect(int index) const;
    QRect unpinAllRect() const;
    QRect nameRect(int index, int depth) const;
    // The height of every row with the scene row and the padding (the scrolled content).
    int contentHeight() const override;
    // The drop target under a point: a row's layer id or an edge sentinel.
    std::optional<Uuid> dropTargetAt(QPoint pos) const;
    // The hover help under a point: the pin controls and the scene row; empty elsewhere.
    QString helpTextAt(QPoint pos) const;
    // The scene row, the unpin-all button and the pin dots of the rows in view, each named with its
    // hover help.
    std::vector<PaintedControl> paintedControls() const override;

    // The listed rows, front first; built again only after the layers or the open groups changed
    // (the top level is read in place, so no row is made per layer).
    const layerlist::ListedRows& rows() const;
    // The row of a layer id, or -1 when it is not listed.
    int rowIndexOf(const Uuid& id) const;
    // The layers or the open groups changed: the rows are built again when next needed.
    void invalidateRows();

    // ---- scrolling (the bar, the position and the wheel: ScrollingView) ----
    // Scrolls as little as needed to show the row with a row's margin above and below.
    void ensureRowVisible(int index);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollOffsetChanged() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class LayerPanel;
    int rowIndexAt(QPoint pos) const;
    void startDrag(const Uuid& rowID);

    LayerPanel& m_panel;
    std::optional<Uuid> m_pressRow;
    QPoint m_pressPos;
    bool m_dragging = false;

    // The row cache and what it was built from.
    mutable layerlist::ListedRows m_rows;
    mutable bool m_rowsValid = false;
    mutable const std::vector<Layer>* m_rowsOf = nullptr;
    mutable const Layer* m_rowsData = nullptr;
    mutable std::size_t m_rowsSize = 0;
};

class LayerPanel : public QWidget {
    Q_OBJECT
public:
    explicit LayerPanel(EditorState& state, QWidget* parent = nullptr);
    ~LayerPanel() override;

    EditorState& state() { return m_state; }
    const EditorState& state() const { return m_state; }

    // The height the panel wants for its current rows (list with its scene row, separator and
    // toolbar), for the frame that hosts it: never more than kLargestPanelHeight (the list scrolls
    // beyond), kEmptyPanelHeight for an empty scene.
    int preferredHeight() const;
    static constexpr int kLargestPanelHeight = 656;
    static constexpr int kEmptyPanelHeight = 226;
    QSize sizeHint() const override;

    // Commands from the hub act only while this returns true (the window sets the routing test:
    // the key editor, else the primary one). By default: the panel's window is active.
    void setCommandTargetTest(std::function<bool()> test) { m_isCommandTarget = std::move(test); }

    // ---- view state ----
    const std::optional<Uuid>& rangeAnchorID() const { return m_anchor; }
    const std::optional<Uuid>& rangeCursorID() const { return m_cursor; }
    const std::optional<Uuid>& renamingLayerID() const { return m_renamingID; }
    const std::optional<Uuid>& dropTargetID() const { return m_dropTargetID; }
    void setDropTargetID(std::optional<Uuid> id);
    LayerListView* listView() const { return m_list; }
    LayerRenameField* renameField() const { return m_renameField; }
    QToolButton* addButton() const { return m_addButton; }
    QToolButton* moveUpButton() const { return m_upButton; }
    QToolButton* moveDownButton() const { return m_downButton; }
    QToolButton* duplicateButton() const { return m_duplicateButton; }
    QToolButton* deleteButton() const { return m_deleteButton; }
    QMenu* addMenu() const { return m_addMenu; }

    // ---- rows ----
    // Selection rules of a click on a layer row, and of the scene row.
    void clickRow(const Uuid& rowID, Qt::KeyboardModifiers modifiers);
    void clickSceneRow();
    void toggleExpanded(const Uuid& rowID);
    void togglePinned(const Uuid& rowID);
    void unpinAll();
    // Runs a key of the list; true when handled.
    bool handleKey(layerlist::NavKey key, bool shift);

    // ---- rename ----
    void startRename(const Uuid& layerID);
    void commitRename();
    void cancelRename();

    // ---- drag and drop ----
    // The text a drag of this row carries.
    QString dragPayloadFor(const Uuid& rowID) const;
    // A drop of text on a row or an edge sentinel; the reorder runs on the next turn of the event
    // loop (as a platform drop would), through one undo step.
    void dropText(const QString& text, const Uuid& targetID);

    // ---- row menu ----
    layerlist::LayerMenuModel menuModel(const Uuid& rowID) const;
    // The QMenu of the row (owned by the caller).
    QMenu* buildRowMenu(const Uuid& rowID, QWidget* parent);
    // Runs one item of the row's menu as the menu would.
    void runMenuAction(const layerlist::LayerMenuModel& model, layerlist::MenuAction action);

    // ---- toolbar and add actions ----
    void deleteSelection();
    void addShapeLayer(LayerKind kind); // rectangle or ellipse
    void addLineLayer();
    void addCursorLayer(CursorVariant variant);
    void addTextLayer();
    void addZoomLayer();
    void addHotspotLayer();
    void addGradientFieldLayer();
    void addMediaLayer(LayerKind kind); // image or video: hands over to media import

    // The palette's commands, reaching this panel while it lives.
    LayerPaletteCommands paletteCommands();

    // ---- media replacement ----
    // The file dialogs and alerts of media work (window-modal dialogs of the panel by default).
    void setMediaPrompts(MediaPrompts* prompts) { m_prompts = prompts; }
    void replaceImageMedia(const Uuid& layerID);
    void replaceVideoMedia(const Uuid& layerID);

    // ---- hub commands ----
    void handleCommand(const QString& name);

    // The list's rows changed or the state moved: refresh rows, toolbar and size.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

Q_SIGNALS:
    // The preferred height changed (the hosting frame may resize).
    void preferredHeightChanged(int height);

private:
    friend class LayerListView;
    layerlist::NavigationState navigationState() const;
    void applyNavigationState(const layerlist::NavigationState& nav);
    void selectionChanged();
    void addBuiltLayer(const std::string& actionName, Layer layer);
    QPointF placementCentre() const;
    void updateToolbar();
    void buildToolbar(QWidget* bar);
    // Places the rename field over its row's name; `relocate` finds the row again (after the rows
    // changed), else the row found last is kept (a scroll).
    void positionRenameField(bool relocate = true);

    EditorState& m_state;
    LayerListView* m_list = nullptr;
    QWidget* m_listBox = nullptr; // the list and its scroll bar
    QWidget* m_empty = nullptr;
    QStackedWidget* m_stack = nullptr;
    LayerRenameField* m_renameField = nullptr;
    QToolButton* m_addButton = nullptr;
    QToolButton* m_upButton = nullptr;
    QToolButton* m_downButton = nullptr;
    QToolButton* m_duplicateButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QMenu* m_addMenu = nullptr;

    std::optional<Uuid> m_anchor;
    std::optional<Uuid> m_cursor;
    // The layer selection as the list last set or saw it: a change from elsewhere moves the range.
    OrderedSet<Uuid> m_knownSelection;
    std::optional<Uuid> m_renamingID;
    std::optional<Uuid> m_dropTargetID;
    std::function<bool()> m_isCommandTarget;
    std::unique_ptr<MediaPrompts> m_ownPrompts;
    MediaPrompts* m_prompts = nullptr;
    int m_lastPreferredHeight = -1;
    int m_renameRow = -1; // the renamed layer's row while one is renamed
    // Where the toolbar found the first selected layer last.
    std::vector<Uuid> m_primaryID;
    std::vector<std::vector<std::uint32_t>> m_primaryPath;
};

} // namespace knt
