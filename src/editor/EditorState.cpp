// The document and the doors that write it (mutate, liveWrite, commit), the tidy passes after an
// edit, the content mark a save keeps, undo and redo, and the opening sequence. The clock and the
// music are in EditorStateClock.cpp, the numeric-field gate in EditorStateGate.cpp, the selection
// and the rest of the state in EditorStateSelection.cpp.

#include "editor/EditorState.h"

#include "commands/TextFit.h"
#include "editor/DocumentAudioController.h"
#include "editor/EditPasses.h"
#include "model/Interpolation.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace knt {

// The default refit is refitTextLayer, and the random engine is seeded once from
// std::random_device.
EditorState::EditorState(TweenDocument document, PreferenceStore& prefs, QObject* parent)
    : QObject(parent)
    , m_document(std::move(document))
    , m_prefs(prefs)
    , m_editorId(Uuid::random())
    , m_textRefit([](Layer& layer) { refitTextLayer(layer); })
    , m_audio(std::make_unique<DocumentAudioController>())
    , m_random(std::random_device{}())
{
    // The coordinator reads the document through this getter and calls back into documentDidChange
    // and sceneListRestored when it restores history.
    m_undo.bindDocument([this] { return &m_document; }, [this](const Uuid&) { documentDidChange(); },
                        [this](bool activeChanged) { sceneListRestored(activeChanged); });
    m_undo.setContentVersion([this] { return m_contentVersion; });
    // Kept now, so the first edit copies only what it changes.
    m_undo.keepBaseline(m_document);
    // Starting equal to the document's bed means documentDidChange re-syncs only when the bed
    // really changes; runOpenSequence does the first sync.
    m_syncedAudio = m_document.audio;
}

EditorState::~EditorState()
{
    if (m_focusConnection)
        disconnect(m_focusConnection);
    tearDownAudioAndPlayback();
}

// ---- document ----

const TweenScene& EditorState::activeScene() const
{
    // A static default scene is returned for an empty document, so callers always get a reference.
    static const TweenScene empty;
    if (m_document.scenes.empty())
        return empty;
    return m_document.scenes[m_document.clampedActiveIndex()];
}

void EditorState::replaceDocument(TweenDocument document)
{
    setPlaying(false);
    // Read before m_gateScene is reset, since gateOpen derives from it; gateChanged(false) then
    // fires at the end only if the gate was open.
    const bool gateWasOpen = gateOpen();
    m_gateScene.reset();
    m_gateActionName.clear();
    willWrite();
    m_document = std::move(document);
    // Clearing the fitted set makes the next tidy pass refit every scene of the new document.
    m_fittedScenes.clear();
    m_undoStack.clear();
    m_undo.closeGroup();
    // The history is cleared and a new baseline kept, so no step can restore a scene of the
    // previous document.
    m_undo.keepBaseline(m_document);
    Interpolation::invalidate();
    setSelectedLayerIDs({});
    setTimelineSelection({});
    setSelectedSpanID(std::nullopt);
    setSelectedKeyframeID(std::nullopt);
    setPlayhead(0);
    documentDidChange();
    Q_EMIT activeSceneChanged(activeSceneIndex());
    if (gateWasOpen)
        Q_EMIT gateChanged(false);
}

void EditorState::setActiveSceneIndex(std::int64_t index)
{
    if (m_document.scenes.empty())
        return;
    // With 3 scenes, 7 becomes 2 and −1 becomes 0; reaching the current index returns without a
    // signal.
    index = std::clamp<std::int64_t>(index, 0, std::int64_t(m_document.scenes.size()) - 1);
    if (index == m_document.activeSceneIndex)
        return;
    m_document.activeSceneIndex = index;
    Interpolation::invalidate();
    documentDidChange();
    Q_EMIT activeSceneChanged(index);
    musicFollowsScene();
}

void EditorState::switchSceneNoStep(std::int64_t index)
{
    // Unlike setActiveSceneIndex, the index is neither clamped nor checked for a change, and false
    // keeps the change count where it is.
    m_document.activeSceneIndex = index;
    Interpolation::invalidate();
    documentDidChange(false);
    Q_EMIT activeSceneChanged(index);
    musicFollowsScene();
}

void EditorState::documentDidChange(bool countChange)
{
    // Every change ends here. The content version rises for the undo history, selection ids no
    // longer present are dropped, and the music is re-synced only when the bed differs from the
    // one last synced. While playing, the video sound follows the playhead, with a negative
    // playhead read as 0.
    ++m_contentVersion;
    m_undo.versionRaised();
    if (countChange)
        ++m_changeCount;
    Q_EMIT documentChanged();
    dropVanishedSelection();
    if (!(m_document.audio == m_syncedAudio))
        syncDocumentAudio();
    if (m_isPlaying)
        m_audio->updateVideoSound(activeScene(), std::max(m_playhead, 0.0));
}

void EditorState::mutate(const QString& actionName, const std::function<void(TweenDocument&)>& edit)
{
    mutate(actionName.toStdString(), edit);
}

void EditorState::mutate(const std::string& actionName, const std::function<void(TweenDocument&)>& edit)
{
    if (m_inMutate) {
        // An edit that mutates again joins the outer edit and its one step.
        willWrite();
        if (edit)
            edit(m_document);
        return;
    }
    // Kept so an edit that switched scenes is noticed, and so the index can be put back when the
    // edit is refused.
    const std::int64_t indexBefore = activeSceneIndex();
    // Kept as a step keeps it: only the layers the history does not hold yet are copied.
    UndoCoordinator::StoredScene before = m_undo.snapshot(activeScene());
    willWrite();
    m_inMutate = true;
    try {
        if (edit)
            edit(m_document);
    } catch (...) {
        // The flag is cleared on an exception too, so a throwing edit does not turn every later
        // mutate into a nested one.
        m_inMutate = false;
        throw;
    }
    m_inMutate = false;
    if (nestsTooDeep(activeScene().layers)) {
        // The file format holds a limited depth of groups: an edit that nests past it is refused,
        // so the editor never holds a document it cannot save.
        willWrite();
        // The scene is found by the snapshot's id, not by index, since the edit may have reordered
        // scenes. A refused edit returns without a step or documentChanged.
        if (TweenScene* target = m_document.findScene(before.header.id))
            *target = before.expanded();
        m_document.activeSceneIndex = indexBefore;
        Interpolation::invalidate();
        beep();
        return;
    }
    // Runs on the snapshot's scene and the now active one, plus any scene not fitted since
    // opening.
    runTidyPasses({before.header.id, activeScene().id});
    Interpolation::invalidate();
    // While the gate is open, before is dropped and only the name is kept; the gate's held scene
    // becomes the step when it is confirmed.
    registerOrGate(std::move(before), QString::fromStdString(actionName));
    documentDidChange();
    if (activeSceneIndex() != indexBefore) {
        Q_EMIT activeSceneChanged(activeSceneIndex());
        musicFollowsScene();
    }
}

namespace {

bool sameScene(const TweenScene& a, const TweenScene& b)
{
    // Compares every saved field except the id; recordDocumentChange pairs scenes by id before
    // calling it.
    return a.name == b.name && a.width == b.width && a.height == b.height && a.fps == b.fps &&
        a.duration == b.duration && a.endPause == b.endPause && a.background == b.background &&
        a.transition == b.transition && a.layers.size() == b.layers.size() &&
        std::equal(a.layers.begin(), a.layers.end(), b.layers.begin(),
                   [](const Layer& l, const Layer& r) { return l == r; });
}

} // namespace

bool EditorState::runDocumentEdit(const std::function<void(TweenDocument&)>& edit, const TweenDocument& before)
{
    willWrite();
    m_inMutate = true;
    try {
        if (edit)
            edit(m_document);
    } catch (...) {
        m_inMutate = false;
        throw;
    }
    m_inMutate = false;
    for (const TweenScene& scene : m_document.scenes) {
        if (nestsTooDeep(scene.layers)) {
            willWrite();
            // The whole document is put back, since a document-wide edit may have touched any
            // scene or the list itself.
            m_document = before; // nested past what a file holds: refused
            Interpolation::invalidate();
            beep();
            return false;
        }
    }
    return true;
}

namespace {

bool sameSceneOrder(const std::vector<TweenScene>& a, const std::vector<TweenScene>& b)
{
    // Only ids in order are compared, so renaming a scene or editing its layers leaves the list
    // unchanged, while adding, removing or moving a scene changes it.
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(),
                   [](const TweenScene& l, const TweenScene& r) { return l.id == r.id; });
}

std::optional<Uuid> activeSceneID(const TweenDocument& doc)
{
    if (doc.scenes.empty())
        return std::nullopt;
    return doc.scenes[doc.clampedActiveIndex()].id;
}

} // namespace

bool EditorState::recordDocumentChange(const TweenDocument& before, const QString& name, bool recordUnchanged)
{
    bool recorded = false;
    if (!sameSceneOrder(before.scenes, m_document.scenes)) {
        // The list step is given the whole old scene list, so scenes that are removed or moved are
        // restored with it.
        m_undo.registerSceneListStep(&m_undoStack, before.scenes, before.activeSceneIndex, name);
        recorded = true;
    }
    for (const TweenScene& old : before.scenes) {
        const TweenScene* now = m_document.findScene(old.id);
        // Scenes the edit removed have no match by id and are left to the list step.
        if (!now || sameScene(old, *now))
            continue;
        // Registered in one turn, the snapshots form one step.
        m_undo.registerStep(&m_undoStack, old, name);
        recorded = true;
    }
    // Neither check looks at the active index, so a scene switch alone records nothing unless
    // recordUnchanged is set.
    if (!recorded && recordUnchanged) {
        m_undo.registerStep(&m_undoStack, before.scene(), name); // an edit that changes nothing still records a step
        recorded = true;
    }
    return recorded;
}

bool EditorState::mutate(const std::string& actionName, const std::function<void(TweenDocument&)>& edit,
                         EditReach reach)
{
    if (reach == EditReach::activeScene) {
        // The one-scene mutate always records a step or keeps its name under the gate, hence true.
        mutate(actionName, edit);
        return true;
    }
    if (m_inMutate) {
        // Joins the outer edit and its one step.
        willWrite();
        if (edit)
            edit(m_document);
        // False because the nested change has no step of its own; it rides in the outer edit's
        // step.
        return false;
    }
    // The gate's pending step stays a step of its own.
    confirmNumericUndoGate();
    // A full copy, used both to put the document back on a refused edit and to diff every scene
    // afterwards.
    const TweenDocument before = m_document;
    // A refused edit returns false with no step and no documentChanged.
    if (!runDocumentEdit(edit, before))
        return false;
    return closeDocumentEdit(actionName, before, reach == EditReach::everyScene);
}

bool EditorState::commit(const std::string& actionName, const TweenDocument& before)
{
    return closeDocumentEdit(actionName, before, false);
}

bool EditorState::closeDocumentEdit(const std::string& actionName, const TweenDocument& before, bool recordUnchanged)
{
    runTidyPasses();
    Interpolation::invalidate();
    const bool recorded = recordDocumentChange(before, QString::fromStdString(actionName), recordUnchanged);
    documentDidChange();
    // Both are compared. Deleting a scene before the active one keeps the id but shifts the index,
    // and replacing the active scene can keep the index but change the id.
    if (activeSceneIndex() != before.activeSceneIndex || activeSceneID(m_document) != activeSceneID(before)) {
        Q_EMIT activeSceneChanged(activeSceneIndex());
        musicFollowsScene();
    }
    return recorded;
}

void EditorState::sceneListRestored(bool activeChanged)
{
    // A restored list may lack the scene being renamed, so the rename is dropped.
    if (m_renamingSceneID && !m_document.findScene(*m_renamingSceneID))
        setRenamingSceneID(std::nullopt);
    documentDidChange();
    if (activeChanged) {
        // As when the user switches scenes: the selection belonged to the other scene.
        setSelectedLayerIDs({});
        setSelectedKeyframeID(std::nullopt);
        setSelectedSpanID(std::nullopt);
        setPlayhead(0);
        setPlaying(false);
    }
    Q_EMIT activeSceneChanged(activeSceneIndex());
    musicFollowsScene();
}

void EditorState::liveWrite(const std::function<void(TweenDocument&)>& edit)
{
    // No snapshot, tidy pass or step; the gesture's commit supplies the step later.
    willWrite();
    if (edit)
        edit(m_document);
    Interpolation::invalidate();
    documentDidChange();
}

void EditorState::liveWrite(const std::function<void(TweenScene&)>& edit, LiveTextFit fit)
{
    willWrite();
    m_document.modifyScene(edit);
    if (fit == LiveTextFit::refit)
        refitTextLayers();
    Interpolation::invalidate();
    documentDidChange();
}

void EditorState::commit(const std::string& actionName, const TweenScene& before)
{
    commit(QString::fromStdString(actionName), before);
}

void EditorState::commit(const QString& actionName, const TweenScene& before)
{
    // Unlike mutate, commit registers directly even while the gate is open.
    runTidyPasses({before.id, activeScene().id});
    Interpolation::invalidate();
    m_undo.registerStep(&m_undoStack, before, actionName);
    documentDidChange();
}

void EditorState::runTidyPasses(std::initializer_list<Uuid> editedScenes)
{
    normalizeZoomLayers();
    // With no ids, as closeDocumentEdit calls it, every scene is refitted. With ids, only those
    // scenes and any scene not yet fitted are refitted.
    if (editedScenes.size() == 0) {
        refitTextLayers();
        return;
    }
    // Only the scenes the edit wrote can hold a text that changed, besides scenes not fitted since
    // the document was opened.
    willWrite();
    for (TweenScene& scene : m_document.scenes) {
        if (std::find(editedScenes.begin(), editedScenes.end(), scene.id) != editedScenes.end() ||
            !m_fittedScenes.contains(scene.id))
            refitTextLayersOf(scene);
    }
}

void EditorState::normalizeZoomLayers()
{
    willWrite();
    m_document.modifyScene([](TweenScene& scene) { knt::normalizeZoomLayers(scene); });
}

void EditorState::refitTextLayers()
{
    willWrite();
    for (TweenScene& scene : m_document.scenes)
        refitTextLayersOf(scene);
}

void EditorState::refitTextLayersOf(TweenScene& scene)
{
    // Without a refit nothing is measured and the scene is not marked fitted, so it stays due once
    // a refit is installed.
    if (!m_textRefit)
        return;
    m_textRefitPass.run(scene.layers, m_textRefit);
    m_fittedScenes.insert(scene.id);
}

void EditorState::setTextRefit(TextRefit refit)
{
    m_textRefit = std::move(refit);
    // The remembered fits describe what the previous function produced, so the next pass measures
    // every text layer again.
    m_textRefitPass.forget();
}

void EditorState::registerOrGate(UndoCoordinator::StoredScene before, const QString& actionName)
{
    if (m_gateScene) {
        m_gateActionName = actionName.toStdString();
        return;
    }
    m_undo.registerStep(&m_undoStack, std::move(before), actionName);
}

EditorState::ContentMark EditorState::markContent()
{
    ContentMark mark;
    mark.version = m_document.version;
    mark.audio = m_document.audio;
    mark.scenes.reserve(m_document.scenes.size());
    for (const TweenScene& scene : m_document.scenes)
        mark.scenes.push_back(m_undo.snapshot(scene));
    return mark;
}

bool EditorState::hasContent(const ContentMark& mark) const
{
    // Header checks come first; a difference in version, audio, scene count, or a scene's id,
    // order, header field or layer count gives false.
    if (mark.version != m_document.version || !(mark.audio == m_document.audio) ||
        mark.scenes.size() != m_document.scenes.size())
        return false;
    for (std::size_t i = 0; i < mark.scenes.size(); ++i) {
        const TweenScene& a = mark.scenes[i].header;
        const TweenScene& b = m_document.scenes[i];
        if (!(a.id == b.id) || a.name != b.name || a.width != b.width || a.height != b.height || a.fps != b.fps ||
            a.duration != b.duration || a.endPause != b.endPause || !(a.background == b.background) ||
            !(a.transition == b.transition) || mark.scenes[i].layers.size() != b.layers.size())
            return false;
        // Layers the history still shares with the mark are the same without comparing them.
        const SharedLayerList* held = m_undo.heldLayers(b);
        // A list still shared whole is equal; otherwise each layer is compared with the held entry
        // first, and only those that differ are compared field by field.
        if (held && held->sameList(mark.scenes[i].layers))
            continue;
        for (std::size_t l = 0; l < b.layers.size(); ++l) {
            if (held && (*held)[l] == mark.scenes[i].layers[l])
                continue;
            if (!sameSavedFields(*mark.scenes[i].layers[l], b.layers[l]))
                return false;
        }
    }
    return true;
}

// ---- undo ----

bool EditorState::undo()
{
    // Refused while the gate is open, so the history never moves under a field being typed into.
    if (gateOpen() || !m_undoStack.canUndo())
        return false;
    m_undo.closeGroup();
    m_undoStack.undo();
    return true;
}

bool EditorState::redo()
{
    if (gateOpen() || !m_undoStack.canRedo())
        return false;
    m_undo.closeGroup();
    m_undoStack.redo();
    return true;
}

// ---- opening ----

void EditorState::runOpenSequence(std::function<void()> relinkCheck)
{
    // Later calls return here; registration stays off from this point until settleOpen.
    if (m_openStarted)
        return;
    m_openStarted = true;
    m_undo.setRegistrationEnabled(false);
    syncDocumentAudio();
    // Scheduled first, due last. A relink check still asking the user at 0.3 s (its dialogs run
    // their own event loop) keeps registration off until it has answered, so what it relinks is
    // never an undo step either.
    QTimer::singleShot(300, this, [this] {
        m_openClearDue = true;
        if (!m_inRelinkCheck)
            settleOpen();
    });
    QTimer::singleShot(200, this, [this, relinkCheck = std::move(relinkCheck)] {
        if (relinkCheck) {
            m_inRelinkCheck = true;
            relinkCheck();
            m_inRelinkCheck = false;
        }
        if (m_openClearDue)
            settleOpen();
    });
}

void EditorState::settleOpen()
{
    // Guarded so the two timer paths cannot settle twice; clearing the stack leaves nothing to
    // undo after opening.
    if (m_openSettled)
        return;
    m_undo.setRegistrationEnabled(true);
    m_undo.closeGroup();
    m_undoStack.clear();
    m_openSettled = true;
}

} // namespace knt
