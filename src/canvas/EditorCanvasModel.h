#pragma once

// The canvas's view of one editor: an adapter over EditorState (live writes, commits, selection,
// playhead, play state, preferences, the alert sound).

#include "canvas/CanvasModel.h"

#include <QObject>

namespace knt {

class EditorState;
class SceneCanvas;

class EditorCanvasModel final : public CanvasModel {
public:
    explicit EditorCanvasModel(EditorState& state) : m_state(state) { }

    const TweenScene& activeScene() const override;
    void liveWriteScene(const std::function<void(TweenScene&)>& edit) override;
    void commit(const std::string& actionName, const TweenScene& before) override;
    // By the scene's id, through the editor; an edit outliving the editor writes nothing.
    void restoreScene(const TweenScene& before) override;
    QObject* lifetime() const override;
    const OrderedSet<Uuid>& selectedLayerIDs() const override;
    void setSelectedLayerIDs(const OrderedSet<Uuid>& ids) override;
    double playhead() const override;
    bool isPlaying() const override;
    bool boolPreference(const char* key, bool fallback) const override;
    void setBoolPreference(const char* key, bool value) override;
    void beep() override;
    // The layers as the undo history keeps them (unchanged ones shared with its steps).
    SharedLayers sharedLayers() override;

    EditorState& state() { return m_state; }

private:
    EditorState& m_state;
};

// Repaints `canvas` whenever the editor's document, selection, playhead or play state changes.
void followEditor(SceneCanvas* canvas, EditorState& state);
// Repaints `canvas` (pills included) whenever a shared preference changes.
void followPreferences(SceneCanvas* canvas);

} // namespace knt
