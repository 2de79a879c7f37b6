#pragma once

// The properties panel of a document window: resolves the selections to the one thing it edits
// (the scene, the selected layers, or a notice) and shows its editor. Refreshes once per turn of
// the event loop after a change of the document, the selections, the playhead or a preference:
// the same target keeps its widgets and gets its values in place; a new target commits any open
// scrub or colour batch first.
//
// Plugging it into a window: `auto* panel = new InspectorPanel(state); container->addWidget(panel);`
// then relayout on preferredHeightChanged(); sizeHint().height() is the panel's natural height.

#include <QWidget>

#include "inspector/shared/InspectorModel.h"

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace knt {
class EditorState;
} // namespace knt

namespace knt::inspector {

class InspectorEngine;
class LayerEditor;
class SceneEditor;

class InspectorPanel : public QWidget {
    Q_OBJECT
public:
    explicit InspectorPanel(EditorState& state, QWidget* parent = nullptr);
    ~InspectorPanel() override;

    InspectorEngine& engine() { return *m_engine; }
    const InspectorTarget& target() const { return m_target; }
    SceneEditor* sceneEditor() const { return m_scene; }
    LayerEditor* layerEditor() const { return m_layer; }
    // The mixed-selection notice, its title and its explanation.
    QWidget* notice() const { return m_notice; }
    QLabel* noticeTitle() const { return m_noticeTitle; }
    QLabel* noticeText() const { return m_noticeText; }
    // The text of the multi-layer note (shown with the note).
    QLabel* multiLayerNote() const { return m_note; }

    // The editors of timeline items (keyframe, span, video clip, pulse) come from elsewhere; until
    // one is installed those targets show a short line naming the item.
    using ItemEditorFactory = std::function<QWidget*(const InspectorTarget& target, QWidget* parent)>;
    void setItemEditorFactory(ItemEditorFactory factory) { m_itemFactory = std::move(factory); }

    // Runs a pending refresh now (tests; the event loop does it otherwise).
    void refreshNow();
    QSize sizeHint() const override;

Q_SIGNALS:
    void preferredHeightChanged();

protected:
    // Commits an open scrub or colour batch before Undo, Redo or any press in this window starts
    // something else, so its step holds the scene it was made in.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    // Takes `widget` (of the panel) out of the Tab chain unless it is a text field.
    static void keepTabOnFields(QWidget* widget);
    void showTarget(const InspectorTarget& target);

    EditorState& m_state;
    InspectorEngine* m_engine;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_box = nullptr;
    QWidget* m_notice = nullptr;
    QLabel* m_noticeTitle = nullptr;
    QLabel* m_noticeText = nullptr;
    QWidget* m_noteBox = nullptr;
    QLabel* m_note = nullptr;
    SceneEditor* m_scene = nullptr;
    LayerEditor* m_layer = nullptr;
    QWidget* m_item = nullptr;
    InspectorTarget m_target;
    bool m_haveTarget = false;
    bool m_pending = false;
    int m_lastHeight = -1;
    ItemEditorFactory m_itemFactory;
    std::vector<std::uint32_t> m_primaryPath; // where the first selected layer was found last
};

} // namespace knt::inspector
