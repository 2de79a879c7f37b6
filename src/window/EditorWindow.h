#pragma once

// One document window: the canvas under the floating layers and inspector panels, the scene strip
// and the timeline at the bottom, the ripple toast; the menu bar; the routing of the command
// table's rows to this window and the keys that work wherever the focus is in this window.

#include "window/EditorLayout.h"
#include "window/MenuState.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;

namespace knt {

class EditorState;
class FloatingPanel;
class EditorRoot;
class CanvasModel;
class SceneCanvas;
class TimelineHost;
class MediaEntry;
class InspectorTabPicker;
class VideoTrimReadoutBubble;

class EditorWindow : public QMainWindow {
    Q_OBJECT
public:
    // Shows `state`'s document; `state` must outlive the window.
    explicit EditorWindow(EditorState& state, QWidget* parent = nullptr);
    ~EditorWindow() override;

    EditorState& state() { return m_state; }
    SceneCanvas* sceneCanvas() const { return m_canvas; }

    // ---- routing ----
    // This window, or a window-modal dialog of it, is the active window.
    bool isKeyEditor() const;
    // Runs a posted command here when its routing says so; true when it ran.
    bool receive(const QString& name, const QVariantMap& userInfo);

    // ---- parts (tests, benchmarks) ----
    QWidget* canvas() const;
    FloatingPanel* layersPanel() const { return m_layers; }
    FloatingPanel* inspectorPanel() const { return m_inspector; }
    FloatingPanel* timelinePanel() const { return m_timeline; }
    QWidget* sceneStrip() const { return m_strip; }
    QWidget* inspectorTabRow() const { return m_tabRow; }
    // Drops, file choosers and export of this window.
    MediaEntry* mediaEntry() const { return m_media; }
    EditorLayout currentLayout() const { return m_layout; }
    QString rippleToastText() const;
    // "Ripple moved N other item(s)" at the bottom of the window for a moment.
    void showRippleToast(int count);
    // Tests: how the toast's dismissal is scheduled (default: a single-shot timer).
    void setToastScheduler(std::function<void(int ms, std::function<void()>)> schedule)
    {
        m_schedule = std::move(schedule);
    }

    // Places the panels for the current size and state.
    void relayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class EditorRoot;

    void buildViews();
    void subscribe();
    // `focus`: the widget the key goes to (in a popover of this window, the popover's own focus).
    void handleKey(QKeyEvent* event, bool shortcutOverride, bool& filtered, QWidget* focus);
    // A popup frame (not a menu or list) opened from this window or from one of its popovers.
    bool ownsPopover(const QWidget* top) const;
    // The open list or menu (a pop-up button's list, a context menu) is this window's.
    bool ownsOpenList() const;
    // Runs the enabled menu action whose shortcut is `event`'s key, after closing this window's
    // popovers; false when no action has that shortcut.
    bool triggerMenuShortcut(const QKeyEvent* event);
    void updateInspectorTabs();
    void updateTrimReadout();
    void tearDown();
    void refreshMenus();

    EditorState& m_state;
    std::unique_ptr<CanvasModel> m_canvasModel;
    std::unique_ptr<TimelineHost> m_timelineHost;
    MediaEntry* m_media = nullptr; // drops, relinking, export and quick render
    EditorRoot* m_root = nullptr;
    SceneCanvas* m_canvas = nullptr;
    FloatingPanel* m_layers = nullptr;
    FloatingPanel* m_inspector = nullptr;
    FloatingPanel* m_timeline = nullptr;
    QWidget* m_strip = nullptr;
    QWidget* m_tabRow = nullptr;
    InspectorTabPicker* m_tabPicker = nullptr;
    QWidget* m_inspectorView = nullptr; // the properties inspector
    QWidget* m_assistantBody = nullptr; // the assistant tab
    QLabel* m_toast = nullptr;
    VideoTrimReadoutBubble* m_trimReadout = nullptr; // a video clip edge being trimmed
    EditorLayout m_layout;
    MenuStateMemo m_menuMemo; // where the menu state found the selected layers last
    Uuid m_toastId;
    std::function<void(int, std::function<void()>)> m_schedule;
    bool m_tornDown = false;
    bool m_shownOnce = false;
};

// The factory the document controller uses: a window over `state`.
QWidget* makeEditorWindow(EditorState& state);

} // namespace knt
