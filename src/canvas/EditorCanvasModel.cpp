#include "canvas/EditorCanvasModel.h"

#include "canvas/SceneCanvas.h"
#include "core/CommandHub.h"
#include "core/CommandInfo.h"
#include "core/CommandNames.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "model/PreferenceStore.h"

namespace knt {

const TweenScene& EditorCanvasModel::activeScene() const
{
    return m_state.activeScene();
}

void EditorCanvasModel::liveWriteScene(const std::function<void(TweenScene&)>& edit)
{
    m_state.liveWrite(edit);
}

void EditorCanvasModel::commit(const std::string& actionName, const TweenScene& before)
{
    m_state.commit(actionName, before);
}

void EditorCanvasModel::restoreScene(const TweenScene& before)
{
    m_state.liveWrite([&](TweenDocument& doc) {
        if (TweenScene* scene = doc.findScene(before.id))
            *scene = before;
    });
}

QObject* EditorCanvasModel::lifetime() const
{
    return &m_state;
}

const OrderedSet<Uuid>& EditorCanvasModel::selectedLayerIDs() const
{
    return m_state.selectedLayerIDs();
}

void EditorCanvasModel::setSelectedLayerIDs(const OrderedSet<Uuid>& ids)
{
    m_state.setSelectedLayerIDs(ids);
}

double EditorCanvasModel::playhead() const
{
    return m_state.playhead();
}

bool EditorCanvasModel::isPlaying() const
{
    return m_state.isPlaying();
}

bool EditorCanvasModel::boolPreference(const char* key, bool fallback) const
{
    return m_state.preferences().boolValue(key, fallback);
}

void EditorCanvasModel::setBoolPreference(const char* key, bool value)
{
    m_state.preferences().setValue(key, value);
}

void EditorCanvasModel::beep()
{
    m_state.beep();
}

SharedLayers EditorCanvasModel::sharedLayers()
{
    // The undo history keeps one shared copy of each layer, which the next step shares while the
    // layer stays as it is: taking the scene that way now costs a copy of the changed layers only
    // (which the next step then need not make), and the draw lists hold no copies of their own.
    // When the scene is as the history stored it last (the edit's own snapshot, an undo), the layers
    // are shared as they are, without comparing them again.
    return m_state.undoCoordinator().snapshot(m_state.activeScene()).layers.items();
}

void followEditor(SceneCanvas* canvas, EditorState& state)
{
    QObject::connect(&state, &EditorState::documentChanged, canvas, &SceneCanvas::refreshScene);
    QObject::connect(&state, &EditorState::activeSceneChanged, canvas, &SceneCanvas::refreshScene);
    QObject::connect(&state, &EditorState::selectionChanged, canvas, &SceneCanvas::refresh);
    QObject::connect(&state, &EditorState::playStateChanged, canvas, &SceneCanvas::refresh);
    QObject::connect(&state, &EditorState::playheadChanged, canvas, [canvas, &state] {
        if (state.isPlaying())
            canvas->updatePlaybackArea();
        else
            canvas->refresh();
    });
    QObject::connect(&Preferences::shared(), &Preferences::changed, canvas, &SceneCanvas::refresh);
    // This editor's window closing releases the video decoders of playback.
    const Uuid editorId = state.editorId();
    CommandHub::shared()->subscribe(canvas, cmd::editorWindowClosing, [canvas, editorId](const QVariantMap& info) {
        const QVariant id = info.value(QStringLiteral("editorID"));
        if (id.canConvert<Uuid>() && id.value<Uuid>() == editorId)
            canvas->releasePlaybackVideo();
    });
}

} // namespace knt
