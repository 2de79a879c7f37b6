// Selection and the rest of the window's state that is not the document: the selected layers
// (kept through undo and redo by where each was found last), the timeline selection, the inspected
// keyframe or span, pinned and expanded layers, the scene being renamed, the crop editor, the video
// trim readout, the inspector tab, the preferences the commands read and the window's services.

#include "editor/EditorState.h"

#include "core/CommandHub.h"
#include "model/PreferenceStore.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace knt {

namespace {

// Equal only when both hold the same items in the same order, so the setters below skip a call
// that changes nothing but still take a pure reordering.
bool sameOrder(const auto& a, const auto& b)
{
    return a.items() == b.items();
}

} // namespace

// ---- selections ----

namespace {

// The layer at `path` (child indices from the top), or nullptr where the tree has no such place.
const Layer* layerAt(const std::vector<Layer>& layers, const std::uint32_t* path, std::size_t length)
{
    // Each index picks a child of the layer the previous index reached: the path {2, 0} is the
    // first child of the third top-level layer. An empty path gives nullptr.
    const std::vector<Layer>* level = &layers;
    const Layer* layer = nullptr;
    for (std::size_t k = 0; k < length; ++k) {
        // An index past the end of its level means the tree has changed under the hint, so there
        // is no layer there.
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
    // `item` is the layer's position in the selection, which is what `found` is indexed by later.
    void add(const Uuid& id, std::size_t item) { m_few.emplace_back(id, item); }
    bool empty() const { return m_few.empty(); }

    // Walks `layers`; `found[item]` gets the offset and length of the item's path in `paths`.
    void find(const std::vector<Layer>& layers, std::vector<std::pair<std::uint32_t, std::uint32_t>>& found,
              std::vector<std::uint32_t>& paths)
    {
        // Counts down as layers are taken, so the walk can stop as soon as the last one is found
        // instead of visiting the whole tree.
        m_left = m_few.size();
        m_indexed = m_few.size() > kFew;
        // Above kFew lost layers the list is copied into the hash table, so each layer the walk
        // visits costs one lookup rather than a scan of the whole list.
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
        // Taken entries stay in the list marked kTaken; in the indexed case they were erased from
        // the map, so whatever is left in it is missing.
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
    // No selection position can equal the largest size_t, so it marks both "not looked for" and
    // "already found".
    static constexpr std::size_t kTaken = static_cast<std::size_t>(-1);

    // The item selected as `id` when it is still looked for (then no longer), else kTaken.
    std::size_t take(const Uuid& id)
    {
        // Erasing on a hit means a second layer with the same id is not matched to the same item.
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

    // Returns true once every lost layer is found, which unwinds the whole recursion without
    // visiting the rest of the tree; `path` is then left unpopped, which no caller reads.
    bool walk(const std::vector<Layer>& layers, std::vector<std::uint32_t>& path,
              std::vector<std::pair<std::uint32_t, std::uint32_t>>& found, std::vector<std::uint32_t>& paths)
    {
        for (std::size_t i = 0; i < layers.size(); ++i) {
            path.push_back(static_cast<std::uint32_t>(i));
            // Pre-order: a layer is checked before its children, and `path` already ends with its
            // own index.
            if (const std::size_t item = take(layers[i].id); item != kTaken) {
                // Records where the copy of the path begins and how long it is: a path {1, 3}
                // appended when `paths` holds 5 values gives {5, 2}.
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

// The hints are a flat list of paths plus count + 1 start offsets: starts {0, 2, 3} for two layers
// put the first path at paths[0..2) and the second at paths[2..3). Each layer is first checked at
// its hinted place, and only the misses go through one tree walk.
void EditorState::dropVanishedSelection()
{
    if (m_selectedLayerIDs.empty())
        return;
    const std::vector<Uuid>& ids = m_selectedLayerIDs.items();
    const std::vector<Layer>& layers = activeScene().layers;
    const std::size_t count = ids.size();
    // A start list of any other length does not describe this selection, so no hint is used and
    // every layer is searched for.
    const bool hinted = m_selectionPathStart.size() == count + 1;
    std::vector<bool> inPlace(count, false);
    LostLayers lost;
    for (std::size_t i = 0; i < count; ++i) {
        if (hinted) {
            const std::uint32_t from = m_selectionPathStart[i];
            const std::uint32_t to = m_selectionPathStart[i + 1];
            // An empty range counts as no hint.
            const Layer* at = to > from ? layerAt(layers, m_selectionPaths.data() + from, to - from) : nullptr;
            if (at && at->id == ids[i]) {
                inPlace[i] = true;
                continue;
            }
        }
        lost.add(ids[i], i);
    }
    // Every layer is where its hint says, so the stored paths are still right and nothing changes.
    if (lost.empty())
        return;

    // Entries for layers found in place stay {0, 0} and are never read.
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
    // Built only when a layer is gone; otherwise the selection itself stays as it is and only the
    // paths are refreshed.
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
    // The closing offset keeps the list at one more than the number of kept layers, the length the
    // next call checks for.
    start.push_back(static_cast<std::uint32_t>(paths.size()));
    m_selectionPathStart = std::move(start);
    m_selectionPaths = std::move(paths);
    // Called after the new paths are stored; a removed layer changes membership, so this also
    // clears the inspected span and keyframe and the timeline selection.
    if (anyGone)
        setSelectedLayerIDs(kept);
}

// The stored paths are not touched here; dropVanishedSelection checks each hint against its id, so
// a hint that no longer matches only costs a search.
void EditorState::setSelectedLayerIDs(const OrderedSet<Uuid>& ids)
{
    if (sameOrder(ids, m_selectedLayerIDs))
        return;
    // Only a change of membership clears the inspected items; a reordering keeps them and just
    // emits selectionChanged.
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
    // The primary layer is the first in selection order.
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
    // A linear scan of the new items for an entry of that kind and id.
    auto holds = [&](TimelineItemRef::Kind kind, const Uuid& id) {
        return std::any_of(items.begin(), items.end(),
                           [&](const TimelineItemRef& r) { return r.kind == kind && r.itemID == id; });
    };
    // The inspected span or keyframe is kept only while the timeline selection still holds it.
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
    // Counts only span entries; keyframes and other kinds are ignored.
    return int(std::count_if(m_timelineSelection.begin(), m_timelineSelection.end(),
                             [](const TimelineItemRef& r) { return r.kind == TimelineItemRef::Kind::span; }));
}

void EditorState::setTimelinePinnedLayerIDs(const OrderedSet<Uuid>& ids)
{
    // Pinned layers hang off nothing else, so any change is stored and announced as it is.
    if (sameOrder(ids, m_pinnedLayerIDs))
        return;
    m_pinnedLayerIDs = ids;
    Q_EMIT pinnedLayersChanged();
}

void EditorState::setExpandedLayerGroups(const std::set<Uuid>& ids)
{
    // A std::set compares by members alone, so the order ids were added in does not matter.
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
    // Returns early only when nothing is being held or handed in; passing a snapshot, or clearing
    // one that is held, always stores and emits even for the same layer.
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
    // Equality of the optional covers both being empty and both holding equal readouts.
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

// ---- preferences and services ----

bool EditorState::keyframeAtPlayhead() const
{
    // With the preference unset a new keyframe goes at the playhead; the two ripple pushes below
    // default to off.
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
    // The stored scope is resolved against the current selection, the pinned layers and the active
    // scene's layer tree.
    return knt::rippleScopeLayerIDs(readRippleScope(m_prefs), m_selectedLayerIDs.items(), m_pinnedLayerIDs.items(),
                                    activeScene().layers);
}

void EditorState::beep()
{
    // Without a beep callback this does nothing.
    if (m_beep)
        m_beep();
}

QStringList EditorState::chooseImageFiles(const QString& message)
{
    // Returns an empty list when no image chooser is set, so callers need not check for one.
    return m_media.chooseImageFiles ? m_media.chooseImageFiles(message) : QStringList{};
}

void EditorState::importMediaFiles(const QStringList& paths, Point at, int cascadeOffset)
{
    // Like the insert below, this is a silent no-op when the window has not provided the service.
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
    // With no post callback set the notification goes to the shared CommandHub.
    if (m_post)
        m_post(name, userInfo);
    else
        CommandHub::shared()->post(name, userInfo);
}

} // namespace knt
