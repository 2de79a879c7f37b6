#pragma once

// The scene strip under the canvas: a capsule bar with one chip per scene (click to switch,
// double-click to rename, menu to duplicate or delete, drag to reorder live), a transition button
// between neighbouring chips, the add-scene chip and the music chip. Scene edits are undo steps
// like every other edit (a rename and a chip drag one step each, however many letters or places);
// choosing the music bed is not. The chip row (SceneChipRow) and the transition popover
// (TransitionPopover) have files of their own; the strip here lays them out and holds the actions.

#include "model/Document.h"
#include "model/Layer.h"
#include "model/Scene.h"
#include "model/Uuid.h"
#include "panels/SceneChipRow.h"
#include "panels/TransitionPopover.h"

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QScrollArea;
class QToolButton;
class QWheelEvent;

namespace knt {

class EditorState;
class MediaPrompts;
class SceneStrip;

// The in-place scene name field: stores the trimmed text on every keystroke; Return and focus
// loss end renaming.
class SceneNameField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
Q_SIGNALS:
    void commitRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class SceneStrip : public QWidget {
    Q_OBJECT
public:
    explicit SceneStrip(EditorState& state, QWidget* parent = nullptr);
    ~SceneStrip() override;

    EditorState& state() { return m_state; }
    // The bar's height; the widget reaches past the bar by the shadow's margins.
    int preferredHeight() const;
    QSize sizeHint() const override;
    static QMargins shadowMargins() { return {18, 14, 18, 24}; }
    // Places the bar at `bar` (parent coordinates), its shadow around it.
    void setBarGeometry(const QRect& bar) { setGeometry(bar + shadowMargins()); }
    QRect barGeometry() const { return geometry() - shadowMargins(); }
    // The colour laid over the bar's material: a grey of white level 0.1 in a dark scheme, else
    // white; at 0.55.
    QColor panelTintColor() const;

    // The file dialogs of media work (window-modal dialogs of the strip by default).
    void setMediaPrompts(MediaPrompts* prompts) { m_prompts = prompts; }
    // Picks a music file (nullopt when cancelled). By default through the media prompts.
    void setAudioFileChooser(std::function<std::optional<QString>()> chooser) { m_chooseAudio = std::move(chooser); }
    // Makes the bookmark stored with a music bed (a file bookmark by default).
    void setBookmarkMaker(std::function<SharedBytes(const std::string& path)> maker)
    {
        m_makeBookmark = std::move(maker);
    }

    // ---- actions (the chips, menus and popovers call these) ----
    void selectScene(std::int64_t index);
    void beginRename(std::int64_t index);
    void endRename();
    void duplicateScene(std::int64_t index);
    void deleteScene(std::int64_t index);
    void addNewScene();
    void duplicateCurrentScene();
    void setTransitionKind(std::int64_t index, std::optional<SceneTransitionKind> kind);
    void setTransitionDuration(std::int64_t index, double seconds);
    void stepTransitionDuration(std::int64_t index, int step);
    void pickAudioFile();
    void removeMusic();

    // ---- drag of chips ----
    void beginChipDrag(const Uuid& sceneID);
    // Ends the drag: the moves it made become one step.
    void endChipDrag();
    const std::optional<Uuid>& draggingSceneID() const { return m_draggingSceneID; }
    // A drag entering the chip of scene `index` (live reorder) and a release over it.
    void chipDragEntered(std::int64_t index);
    bool chipDropped(std::int64_t index);

    // ---- pieces, for the window and tests ----
    SceneChipRow* chipRow() const { return m_row; }
    SceneNameField* nameField() const { return m_nameField; }
    QToolButton* musicButton() const { return m_music; }
    QMenu* chipMenu(std::int64_t index, QWidget* parent);
    QMenu* addSceneMenu(QWidget* parent);
    // Opens the transition popover of `index` (closing another one).
    TransitionPopover* openTransitionPopover(std::int64_t index);
    TransitionPopover* transitionPopover() const { return m_popover; }

    void refresh();
    // Scrolls the chip row by a wheel turn, whichever way the wheel turns.
    void scrollChips(QWheelEvent* event);

Q_SIGNALS:
    // The pointer left the strip (the window may move it again: it keeps still under the pointer).
    void pointerLeft();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class SceneChipRow;
    void resetSelectionAfterSwitch();
    void write(const std::function<void(TweenDocument&)>& change);
    void updateMusicChip();
    void positionNameField();
    void finishRenameStep();
    // Scrolls the row as little as needed to show the active scene's chip.
    void showActiveChip();

    EditorState& m_state;
    QScrollArea* m_scroll = nullptr;
    SceneChipRow* m_row = nullptr;
    SceneNameField* m_nameField = nullptr;
    QToolButton* m_music = nullptr;
    QPointer<TransitionPopover> m_popover;
    std::optional<Uuid> m_draggingSceneID;
    std::optional<Uuid> m_fieldSceneID;  // the scene the open name field edits
    std::optional<Uuid> m_shownActiveID; // the active scene whose chip was scrolled into view
    QImage m_shadow;                     // the bar's shadow for the strip's current size
    // The renamed scene and its name when the rename began (nullopt inside: no name).
    std::optional<std::pair<Uuid, std::optional<std::string>>> m_renameBefore;
    std::optional<std::vector<Uuid>> m_dragBefore; // the scene order when the chip drag began
    std::unique_ptr<MediaPrompts> m_ownPrompts;
    MediaPrompts* m_prompts = nullptr;
    std::function<std::optional<QString>()> m_chooseAudio;
    std::function<SharedBytes(const std::string&)> m_makeBookmark;
};

} // namespace knt
