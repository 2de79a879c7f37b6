// The editor state in one file: the document, selection, undo with its numeric gate, the playback
// clock and the music all change through the same few edit paths, which are kept side by side.

#include "editor/EditorState.h"

#include "commands/TextFit.h"
#include "core/CommandHub.h"
#include "editor/DocumentAudioController.h"
#include "editor/EditPasses.h"
#include "model/Interpolation.h"
#include "model/PreferenceStore.h"

#include <QGuiApplication>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace knt {

namespace {

constexpr double kTick = 1.0 / 60.0;
constexpr double kTickMs = 1000.0 / 60.0;
constexpr std::int64_t kMaxCatchUpTicks = 30; // ticks one timer fire may run to catch up

double monotonicMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool sameOrder(const auto& a, const auto& b)
{
    return a.items() == b.items();
}

double clamp01(double v)
{
    if (!(v > 0))
        return 0;
    return v > 1 ? 1 : v;
}

} // namespace

double globalPlayheadTime(const TweenDocument& document, double playhead)
{
    return playhead + document.sceneStartTime(document.activeSceneIndex);
}

double audioFadeVolume(const TweenDocument& document, double globalTime)
{
    const double remaining = document.totalDuration() - globalTime;
    double factor = 0;
    if (remaining >= 1)
        factor = 1;
    else if (remaining > 0)
        factor = remaining;
    const double volume = document.audio ? document.audio->volume : 1.0;
    return factor * volume;
}

// ---------------------------------------------------------------------------------------------

EditorState::EditorState(TweenDocument document, PreferenceStore& prefs, QObject* parent)
    : QObject(parent)
    , m_document(std::move(document))
    , m_prefs(prefs)
    , m_editorId(Uuid::random())
    , m_textRefit([](Layer& layer) { refitTextLayer(layer); })
    , m_audio(std::make_unique<DocumentAudioController>())
    , m_random(std::random_device{}())
{
    m_undo.bindDocument([this] { return &m_document; }, [this](const Uuid&) { documentDidChange(); },
                        [this](bool activeChanged) { sceneListRestored(activeChanged); });
    m_undo.setContentVersion([this] { return m_contentVersion; });
    // Kept now, so the first edit copies only what it changes.
    m_undo.keepBaseline(m_document);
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
    static const TweenScene empty;
    if (m_document.scenes.empty())
        return empty;
    return m_document.scenes[m_document.clampedActiveIndex()];
}

void EditorState::replaceDocument(TweenDocument document)
{
    setPlaying(false);
    const bool gateWasOpen = gateOpen();
    m_gateScene.reset();
    m_gateActionName.clear();
    willWrite();
    m_document = std::move(document);
    m_fittedScenes.clear();
    m_undoStack.clear();
    m_undo.closeGroup();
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
    m_document.activeSceneIndex = index;
    Interpolation::invalidate();
    documentDidChange(false);
    Q_EMIT activeSceneChanged(index);
    musicFollowsScene();
}

void EditorState::documentDidChange(bool countChange)
{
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
    const std::int64_t indexBefore = activeSceneIndex();
    // Kept as a step keeps it: only the layers the history does not hold yet are copied.
    UndoCoordinator::StoredScene before = m_undo.snapshot(activeScene());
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
    if (nestsTooDeep(activeScene().layers)) {
        // The file format holds a limited depth of groups: an edit that nests past it is refused,
        // so the editor never holds a document it cannot save.
        willWrite();
        if (TweenScene* target = m_document.findScene(before.header.id))
            *target = before.expanded();
        m_document.activeSceneIndex = indexBefore;
        Interpolation::invalidate();
        beep();
        return;
    }
    runTidyPasses({before.header.id, activeScene().id});
    Interpolation::invalidate();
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
            m_document = before; // nested past what a file holds: refused
            Interpolation::invalidate();
            beep();
            return false;
        }
    }
    return true;
}

void EditorState::mutateEveryScene(const std::string& actionName, const std::function<void(TweenDocument&)>& edit)
{
    if (m_inMutate) {
        willWrite();
        if (edit)
            edit(m_document);
        return;
    }
    confirmNumericUndoGate();
    const std::int64_t indexBefore = activeSceneIndex();
    const TweenDocument before = m_document;
    if (!runDocumentEdit(edit, before))
        return;
    runTidyPasses();
    Interpolation::invalidate();
    recordDocumentChange(before, QString::fromStdString(actionName), true);
    documentDidChange();
    if (activeSceneIndex() != indexBefore) {
        Q_EMIT activeSceneChanged(activeSceneIndex());
        musicFollowsScene();
    }
}

namespace {

bool sameSceneOrder(const std::vector<TweenScene>& a, const std::vector<TweenScene>& b)
{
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
        m_undo.registerSceneListStep(&m_undoStack, before.scenes, before.activeSceneIndex, name);
        recorded = true;
    }
    for (const TweenScene& old : before.scenes) {
        const TweenScene* now = m_document.findScene(old.id);
        if (!now || sameScene(old, *now))
            continue;
        // Registered in one turn, the snapshots form one step.
        m_undo.registerStep(&m_undoStack, old, name);
        recorded = true;
    }
    if (!recorded && recordUnchanged) {
        m_undo.registerStep(&m_undoStack, before.scene(), name); // an edit that changes nothing still records a step
        recorded = true;
    }
    return recorded;
}

bool EditorState::mutateDocument(const std::string& actionName, const std::function<void(TweenDocument&)>& edit)
{
    if (m_inMutate) {
        willWrite();
        if (edit)
            edit(m_document);
        return false;
    }
    confirmNumericUndoGate();
    const TweenDocument before = m_document;
    if (!runDocumentEdit(edit, before))
        return false;
    return commitDocument(actionName, before);
}

bool EditorState::commitDocument(const std::string& actionName, const TweenDocument& before)
{
    runTidyPasses();
    Interpolation::invalidate();
    const bool recorded = recordDocumentChange(before, QString::fromStdString(actionName), false);
    documentDidChange();
    if (activeSceneIndex() != before.activeSceneIndex || activeSceneID(m_document) != activeSceneID(before)) {
        Q_EMIT activeSceneChanged(activeSceneIndex());
        musicFollowsScene();
    }
    return recorded;
}

void EditorState::sceneListRestored(bool activeChanged)
{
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
    willWrite();
    if (edit)
        edit(m_document);
    Interpolation::invalidate();
    documentDidChange();
}

void EditorState::liveWriteScene(const std::function<void(TweenScene&)>& edit)
{
    liveWrite([&](TweenDocument& doc) { doc.modifyScene(edit); });
}

void EditorState::commit(const std::string& actionName, const TweenScene& before)
{
    commit(QString::fromStdString(actionName), before);
}

void EditorState::commit(const QString& actionName, const TweenScene& before)
{
    runTidyPasses({before.id, activeScene().id});
    Interpolation::invalidate();
    m_undo.registerStep(&m_undoStack, before, actionName);
    documentDidChange();
}

void EditorState::runTidyPasses(std::initializer_list<Uuid> editedScenes)
{
    normalizeZoomLayers();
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
    if (!m_textRefit)
        return;
    m_textRefitPass.run(scene.layers, m_textRefit);
    m_fittedScenes.insert(scene.id);
}

void EditorState::setTextRefit(TextRefit refit)
{
    m_textRefit = std::move(refit);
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

// ---- gate ----

void EditorState::openNumericUndoGate()
{
    confirmNumericUndoGate();
    m_gateScene = m_undo.snapshot(activeScene());
    m_gateActionName.clear();
    Q_EMIT gateChanged(true);
}

void EditorState::confirmNumericUndoGate()
{
    if (!m_gateScene)
        return;
    UndoCoordinator::StoredScene held = std::move(*m_gateScene);
    m_gateScene.reset();
    if (!m_gateActionName.empty()) {
        const QString name = QString::fromStdString(m_gateActionName);
        m_gateActionName.clear();
        // The held scene carries its id: the step restores that scene even after a scene switch.
        m_undo.registerStep(&m_undoStack, std::move(held), name);
    }
    Q_EMIT gateChanged(false);
}

void EditorState::cancelNumericUndoGate()
{
    if (!m_gateScene)
        return;
    const UndoCoordinator::StoredScene held = std::move(*m_gateScene);
    m_gateScene.reset();
    // Written back to the scene it was taken from, whichever scene is active now.
    if (TweenScene* target = m_document.findScene(held.header.id)) {
        willWrite();
        *target = held.expanded();
        Interpolation::invalidate();
        documentDidChange();
    }
    Q_EMIT gateChanged(false);
}

void EditorState::followTextFocus(QObject* window)
{
    if (m_focusConnection)
        disconnect(m_focusConnection);
    m_focusConnection = {};
    m_gateWindow = window;
    m_gateField = nullptr;
    if (window && qGuiApp) {
        m_focusConnection =
            connect(qGuiApp, &QGuiApplication::focusObjectChanged, this, &EditorState::onFocusObjectChanged);
    }
}

bool EditorState::isOwnGateField(QObject* object) const
{
    if (!object || !m_gateWindow)
        return false;
    const bool field = object->property("kntGateField").toBool() ||
        ((object->inherits("QLineEdit") || object->inherits("QAbstractSpinBox") || object->inherits("QTextEdit") ||
          object->inherits("QPlainTextEdit")) &&
         !object->property("readOnly").toBool());
    if (!field)
        return false;
    for (QObject* p = object; p; p = p->parent()) {
        if (p == m_gateWindow)
            return true;
    }
    return false;
}

void EditorState::onFocusObjectChanged(QObject* object)
{
    if (object && object == m_gateField)
        return;
    if (m_gateField) {
        m_gateField = nullptr;
        confirmNumericUndoGate();
    }
    if (isOwnGateField(object)) {
        m_gateField = object;
        openNumericUndoGate();
    }
}

// ---- selections ----

namespace {

// The layer at `path` (child indices from the top), or nullptr where the tree has no such place.
const Layer* layerAt(const std::vector<Layer>& layers, const std::uint32_t* path, std::size_t length)
{
    const std::vector<Layer>* level = &layers;
    const Layer* layer = nullptr;
    for (std::size_t k = 0; k < length; ++k) {
        if (path[k] >= level->size())
            return nullptr;
        layer = &(*level)[path[k]];
        level = &layer->children;
    }
    return layer;
}

// Selected layers not found where they were last, looked for in one pre-order walk that stops once
// each is found. A few are compared one by one; many go through a hash table.
class LostLayers {
public:
    void add(const Uuid& id, std::size_t item) { m_few.emplace_back(id, item); }
    bool empty() const { return m_few.empty(); }

    // Walks `layers`; `found[item]` gets the offset and length of the item's path in `paths`.
    void find(const std::vector<Layer>& layers, std::vector<std::pair<std::uint32_t, std::uint32_t>>& found,
              std::vector<std::uint32_t>& paths)
    {
        m_left = m_few.size();
        m_indexed = m_few.size() > kFew;
        if (m_indexed) {
            m_many.reserve(m_few.size());
            for (const auto& [id, item] : m_few)
                m_many.emplace(id, item);
        }
        std::vector<std::uint32_t> path;
        walk(layers, path, found, paths);
    }

    // The items the walk did not find.
    template <class Visit>
    void forEachMissing(Visit&& visit) const
    {
        if (!m_indexed) {
            for (const auto& [id, item] : m_few)
                if (item != kTaken)
                    visit(item);
        } else {
            for (const auto& [id, item] : m_many)
                visit(item);
        }
    }

private:
    static constexpr std::size_t kFew = 16;
    static constexpr std::size_t kTaken = static_cast<std::size_t>(-1);

    // The item selected as `id` when it is still looked for (then no longer), else kTaken.
    std::size_t take(const Uuid& id)
    {
        if (m_indexed) {
            const auto it = m_many.find(id);
            if (it == m_many.end())
                return kTaken;
            const std::size_t item = it->second;
            m_many.erase(it);
            return item;
        }
        for (auto& [wanted, item] : m_few) {
            if (item != kTaken && wanted == id)
                return std::exchange(item, kTaken);
        }
        return kTaken;
    }

    bool walk(const std::vector<Layer>& layers, std::vector<std::uint32_t>& path,
              std::vector<std::pair<std::uint32_t, std::uint32_t>>& found, std::vector<std::uint32_t>& paths)
    {
        for (std::size_t i = 0; i < layers.size(); ++i) {
            path.push_back(static_cast<std::uint32_t>(i));
            if (const std::size_t item = take(layers[i].id); item != kTaken) {
                found[item] = {static_cast<std::uint32_t>(paths.size()), static_cast<std::uint32_t>(path.size())};
                paths.insert(paths.end(), path.begin(), path.end());
                if (--m_left == 0)
                    return true;
            }
            if (!layers[i].children.empty() && walk(layers[i].children, path, found, paths))
                return true;
            path.pop_back();
        }
        return false;
    }

    std::vector<std::pair<Uuid, std::size_t>> m_few; // every lost item while few; the list to index otherwise
    std::unordered_map<Uuid, std::size_t> m_many;
    bool m_indexed = false;
    std::size_t m_left = 0;
};

} // namespace

void EditorState::dropVanishedSelection()
{
    if (m_selectedLayerIDs.empty())
        return;
    const std::vector<Uuid>& ids = m_selectedLayerIDs.items();
    const std::vector<Layer>& layers = activeScene().layers;
    const std::size_t count = ids.size();
    const bool hinted = m_selectionPathStart.size() == count + 1;
    std::vector<bool> inPlace(count, false);
    LostLayers lost;
    for (std::size_t i = 0; i < count; ++i) {
        if (hinted) {
            const std::uint32_t from = m_selectionPathStart[i];
            const std::uint32_t to = m_selectionPathStart[i + 1];
            const Layer* at = to > from ? layerAt(layers, m_selectionPaths.data() + from, to - from) : nullptr;
            if (at && at->id == ids[i]) {
                inPlace[i] = true;
                continue;
            }
        }
        lost.add(ids[i], i);
    }
    if (lost.empty())
        return;

    std::vector<std::pair<std::uint32_t, std::uint32_t>> found(count, {0, 0});
    std::vector<std::uint32_t> foundPaths;
    lost.find(layers, found, foundPaths);
    std::vector<bool> gone(count, false);
    bool anyGone = false;
    lost.forEachMissing([&](std::size_t item) {
        gone[item] = true;
        anyGone = true;
    });

    // The paths of the layers still there, in the order of the selection that keeps them.
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> paths;
    start.reserve(count + 1);
    paths.reserve(m_selectionPaths.size() + foundPaths.size());
    OrderedSet<Uuid> kept;
    for (std::size_t i = 0; i < count; ++i) {
        if (gone[i])
            continue;
        start.push_back(static_cast<std::uint32_t>(paths.size()));
        if (inPlace[i]) {
            paths.insert(paths.end(), m_selectionPaths.begin() + m_selectionPathStart[i],
                         m_selectionPaths.begin() + m_selectionPathStart[i + 1]);
        } else {
            const auto [from, length] = found[i];
            paths.insert(paths.end(), foundPaths.begin() + from, foundPaths.begin() + from + length);
        }
        if (anyGone)
            kept.insert(ids[i]);
    }
    start.push_back(static_cast<std::uint32_t>(paths.size()));
    m_selectionPathStart = std::move(start);
    m_selectionPaths = std::move(paths);
    if (anyGone)
        setSelectedLayerIDs(kept);
}

void EditorState::setSelectedLayerIDs(const OrderedSet<Uuid>& ids)
{
    if (sameOrder(ids, m_selectedLayerIDs))
        return;
    const bool membershipChanged = !(ids == m_selectedLayerIDs);
    m_selectedLayerIDs = ids;
    Q_EMIT selectionChanged();
    if (membershipChanged) {
        setSelectedSpanID(std::nullopt);
        setSelectedKeyframeID(std::nullopt);
        setTimelineSelection({});
    }
}

std::optional<Uuid> EditorState::primaryLayerID() const
{
    if (m_selectedLayerIDs.empty())
        return std::nullopt;
    return m_selectedLayerIDs.first();
}

void EditorState::setTimelineSelection(const OrderedSet<TimelineItemRef>& items)
{
    if (sameOrder(items, m_timelineSelection))
        return;
    const bool membershipChanged = !(items == m_timelineSelection);
    m_timelineSelection = items;
    Q_EMIT timelineSelectionChanged();
    if (!membershipChanged)
        return;
    auto holds = [&](TimelineItemRef::Kind kind, const Uuid& id) {
        return std::any_of(items.begin(), items.end(),
                           [&](const TimelineItemRef& r) { return r.kind == kind && r.itemID == id; });
    };
    if (m_selectedSpanID && !holds(TimelineItemRef::Kind::span, *m_selectedSpanID))
        setSelectedSpanID(std::nullopt);
    if (m_selectedKeyframeID && !holds(TimelineItemRef::Kind::keyframe, *m_selectedKeyframeID))
        setSelectedKeyframeID(std::nullopt);
}

void EditorState::setSelectedKeyframeID(std::optional<Uuid> id)
{
    if (id == m_selectedKeyframeID)
        return;
    m_selectedKeyframeID = id;
    Q_EMIT inspectedItemChanged();
}

void EditorState::setSelectedSpanID(std::optional<Uuid> id)
{
    if (id == m_selectedSpanID)
        return;
    m_selectedSpanID = id;
    Q_EMIT inspectedItemChanged();
}

int EditorState::currentSelectedSpanCount() const
{
    return int(std::count_if(m_timelineSelection.begin(), m_timelineSelection.end(),
                             [](const TimelineItemRef& r) { return r.kind == TimelineItemRef::Kind::span; }));
}

void EditorState::setTimelinePinnedLayerIDs(const OrderedSet<Uuid>& ids)
{
    if (sameOrder(ids, m_pinnedLayerIDs))
        return;
    m_pinnedLayerIDs = ids;
    Q_EMIT pinnedLayersChanged();
}

void EditorState::setExpandedLayerGroups(const std::set<Uuid>& ids)
{
    if (ids == m_expandedGroups)
        return;
    m_expandedGroups = ids;
    Q_EMIT expandedLayerGroupsChanged();
}

void EditorState::setRenamingSceneID(std::optional<Uuid> id)
{
    if (id == m_renamingSceneID)
        return;
    m_renamingSceneID = id;
    Q_EMIT renamingSceneChanged();
}

void EditorState::setLayersFocused(bool focused)
{
    if (focused == m_layersFocused)
        return;
    m_layersFocused = focused;
    Q_EMIT layersFocusedChanged(focused);
}

void EditorState::setCropEditor(std::optional<Uuid> layerID, std::optional<TweenScene> snapshot,
                                bool openedFromFreshToggle)
{
    if (layerID == m_cropEditorLayerID && openedFromFreshToggle == m_cropFreshToggle && !snapshot &&
        !m_cropOpenSnapshot)
        return;
    m_cropEditorLayerID = layerID;
    m_cropOpenSnapshot = std::move(snapshot);
    m_cropFreshToggle = openedFromFreshToggle;
    Q_EMIT cropEditorChanged();
}

void EditorState::setVideoTrimOverlay(std::optional<VideoTrimOverlayState> overlay)
{
    if (overlay == m_videoTrimOverlay)
        return;
    m_videoTrimOverlay = std::move(overlay);
    Q_EMIT videoTrimOverlayChanged();
}

void EditorState::setInspectorTab(InspectorTab tab)
{
    if (tab == m_inspectorTab)
        return;
    m_inspectorTab = tab;
    Q_EMIT inspectorTabChanged(tab);
}

// ---- time and playback ----

void EditorState::setPlayhead(double seconds)
{
    if (!std::isfinite(seconds) || seconds == m_playhead)
        return;
    m_playhead = seconds;
    if (m_isPlaying && !m_inTick)
        videoSoundFollowsPlayhead(); // a seek while playing
    Q_EMIT playheadChanged(seconds);
}

double EditorState::globalPlayheadTime() const
{
    return knt::globalPlayheadTime(m_document, m_playhead);
}

void EditorState::setPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    stopClock();
    if (playing) {
        m_runningMode = playMode();
        startClock();
    }
    musicFollowsPlayState();
    Q_EMIT playStateChanged(playing);
}

void EditorState::togglePlay()
{
    if (m_isPlaying) {
        setPlaying(false);
        return;
    }
    if (m_playhead >= activeScene().duration - 0.0005)
        setPlayhead(0);
    setPlaying(true);
}

PlayMode EditorState::playMode() const
{
    return readPlayMode(m_prefs);
}

void EditorState::setPlayMode(PlayMode mode)
{
    const std::string raw(toRaw(mode));
    if (m_prefs.stringValue(editorprefs::playMode, "once") == raw && m_prefs.contains(editorprefs::playMode))
        return;
    m_prefs.setValue(editorprefs::playMode, raw);
    Q_EMIT playModeChanged(mode);
}

void EditorState::stepFrame(int frames)
{
    const TweenScene& scene = activeScene();
    const double dt = double(frames) / double(std::max<std::int64_t>(scene.fps, 1));
    setPlayhead(std::max(std::min(m_playhead + dt, scene.duration), 0.0));
}

void EditorState::startClock()
{
    if (!m_playTimer) {
        m_playTimer = new QTimer(this);
        m_playTimer->setSingleShot(true);
        m_playTimer->setTimerType(Qt::PreciseTimer);
        connect(m_playTimer, &QTimer::timeout, this, &EditorState::onTimer);
    }
    m_clockStartMs = monotonicMs();
    m_clockTicks = 0;
    scheduleTick();
}

void EditorState::stopClock()
{
    // Stopped, never deleted: the end of a scene stops the clock from inside the timer's own signal.
    if (m_playTimer)
        m_playTimer->stop();
}

bool EditorState::hasPlayTimer() const
{
    return m_playTimer && m_playTimer->isActive();
}

void EditorState::scheduleTick()
{
    // Aim at start + k/60 s from one base, so rounding to whole milliseconds never accumulates.
    const double target = m_clockStartMs + double(m_clockTicks + 1) * kTickMs;
    const double delay = std::max(0.0, target - monotonicMs());
    m_playTimer->start(int(std::lround(delay)));
}

void EditorState::onTimer()
{
    if (!m_isPlaying || !m_playTimer)
        return;
    // Every tick that is due by now runs, one 1/60 s step each, so the playhead keeps to the wall
    // clock when the main thread was held up (a slow paint, a busy machine). After a long stall
    // (half a second and more: a suspended machine, a modal loop) the count starts again from now
    // rather than racing through the time lost.
    const double now = monotonicMs();
    std::int64_t due = std::int64_t(std::floor((now - m_clockStartMs) / kTickMs));
    if (due <= m_clockTicks)
        due = m_clockTicks + 1; // woken a little early: still one step
    if (due - m_clockTicks > kMaxCatchUpTicks) {
        m_clockStartMs = now - double(m_clockTicks + 1) * kTickMs;
        due = m_clockTicks + 1;
    }
    while (m_clockTicks < due && m_isPlaying) {
        ++m_clockTicks;
        tick();
    }
    if (m_isPlaying && m_playTimer)
        scheduleTick();
}

void EditorState::tick()
{
    if (!m_isPlaying)
        return; // a tick that arrives after a pause does nothing
    m_inTick = true;
    struct TickEnds {
        bool& flag;
        ~TickEnds() { flag = false; }
    } tickEnds{m_inTick};
    const double next = m_playhead + kTick;
    const TweenScene& scene = activeScene();
    if (scene.duration > next) {
        setPlayhead(next);
        m_audio->keepVideoSoundAt(scene, m_playhead);
    } else {
        const std::int64_t index = activeSceneIndex();
        const std::int64_t count = std::int64_t(m_document.scenes.size());
        switch (m_runningMode) {
        case PlayMode::loop:
            setPlayhead(0);
            if (m_audio->isLoaded())
                m_audio->play(m_document.sceneStartTime(index));
            videoSoundFollowsPlayhead();
            break;
        case PlayMode::allScenes:
            if (index < count - 1) {
                setPlayhead(0);
                switchSceneNoStep(index + 1);
                break;
            }
            [[fallthrough]];
        case PlayMode::once:
            setPlayhead(scene.duration);
            setPlaying(false);
            break;
        }
    }
    applyMusicVolume();
}

void EditorState::tearDownAudioAndPlayback()
{
    stopClock();
    if (m_isPlaying) {
        m_isPlaying = false;
        Q_EMIT playStateChanged(false);
    }
    if (m_audio) {
        m_audio->stopVideoSound();
        m_audio->unload();
    }
}

// ---- music ----

void EditorState::setMusicResolver(MusicResolver resolver)
{
    m_musicResolver = std::move(resolver);
}

void EditorState::syncDocumentAudio()
{
    m_syncedAudio = m_document.audio;
    if (!m_document.audio) {
        m_audio->unload();
        return;
    }
    std::optional<std::string> path;
    if (m_musicResolver)
        path = m_musicResolver(*m_document.audio);
    else if (!m_document.audio->urlString.empty())
        path = m_document.audio->urlString;
    if (!path) {
        m_audio->unload();
        return;
    }
    if (m_audio->load(*path))
        applyMusicVolume();
}

void EditorState::applyMusicVolume()
{
    if (m_audio->isLoaded())
        m_audio->setVolume(clamp01(audioFadeVolume(m_document, globalPlayheadTime())));
}

void EditorState::musicFollowsPlayState()
{
    if (!m_isPlaying) {
        m_audio->pause();
        m_audio->stopVideoSound();
        return;
    }
    applyMusicVolume();
    m_audio->play(globalPlayheadTime());
    videoSoundFollowsPlayhead();
}

void EditorState::musicFollowsScene()
{
    applyMusicVolume();
    if (m_isPlaying) {
        m_audio->play(globalPlayheadTime());
        videoSoundFollowsPlayhead();
    } else {
        m_audio->seek(globalPlayheadTime());
    }
}

void EditorState::videoSoundFollowsPlayhead()
{
    m_audio->playVideoSound(activeScene(), std::max(m_playhead, 0.0));
}

// ---- opening ----

void EditorState::runOpenSequence(std::function<void()> relinkCheck)
{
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
    if (m_openSettled)
        return;
    m_undo.setRegistrationEnabled(true);
    m_undo.closeGroup();
    m_undoStack.clear();
    m_openSettled = true;
}

// ---- preferences and services ----

bool EditorState::keyframeAtPlayhead() const
{
    return m_prefs.boolValue(editorprefs::keyframeAtPlayhead, true);
}

bool EditorState::ripplePushBefore() const
{
    return m_prefs.boolValue(editorprefs::ripplePushBefore, false);
}

bool EditorState::ripplePushAfter() const
{
    return m_prefs.boolValue(editorprefs::ripplePushAfter, false);
}

TimelineRippleMode EditorState::rippleMode() const
{
    return readRippleMode(m_prefs);
}

std::optional<std::set<Uuid>> EditorState::rippleScopeLayerIDs() const
{
    return knt::rippleScopeLayerIDs(readRippleScope(m_prefs), m_selectedLayerIDs.items(), m_pinnedLayerIDs.items(),
                                    activeScene().layers);
}

void EditorState::beep()
{
    if (m_beep)
        m_beep();
}

QStringList EditorState::chooseImageFiles(const QString& message)
{
    return m_media.chooseImageFiles ? m_media.chooseImageFiles(message) : QStringList{};
}

void EditorState::importMediaFiles(const QStringList& paths, Point at, int cascadeOffset)
{
    if (m_media.importMediaFiles)
        m_media.importMediaFiles(paths, at, cascadeOffset);
}

void EditorState::insertVideoLayer(Point at)
{
    if (m_media.insertVideoLayer)
        m_media.insertVideoLayer(at);
}

void EditorState::post(const QString& name, const QVariantMap& userInfo)
{
    if (m_post)
        m_post(name, userInfo);
    else
        CommandHub::shared()->post(name, userInfo);
}

} // namespace knt
