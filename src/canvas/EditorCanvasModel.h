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

// Wires `canvas` to its editor and to the application's preferences, as every document window does
// (one way, for the window and the tests alike): an edit, undo or switch of scene evaluates the
// scene again; a change of selection, play state or preference repaints it with its pills (the
// drag-mode pill follows the preference, wherever it was switched); a playhead move repaints it,
// while playing only its playback area; the closing of the editor's window releases the decoders
// of playback.
void followEditor(SceneCanvas* canvas, EditorState& state);

} // namespace knt
