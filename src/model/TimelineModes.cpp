/*
 * Turns the timeline's modes into values and wording, reads and cycles the timeline preferences,
 * and works out which layers a ripple may push. Every preference reader goes through storedString
 * or PreferenceStore::boolValue, so a missing key or a value of the wrong type gives the same
 * default as TimelinePrefs' member initialisers. TimelinePrefs::read keeps the two mode strings
 * raw, while the read* functions convert them at once under the same tolerant rules.
 * cycleRippleMode is the only function here that writes to the store. The ripple-scope functions
 * build a set of layer ids from the selection and pins, then widen it through group descendants.
 */
#include "model/TimelineModes.h"

#include "model/PreferenceStore.h"

#include <algorithm>

namespace knt {

// The build fails if entriesInDeclarationOrder rejects any of the four entry tables declared for
// these enums.
static_assert(entriesInDeclarationOrder<PlayheadSnapMode>());
static_assert(entriesInDeclarationOrder<PlayMode>());
static_assert(entriesInDeclarationOrder<TimelineRippleMode>());
static_assert(entriesInDeclarationOrder<RippleScope>());

double interval(PlayheadSnapMode mode, std::int64_t fps)
{
    // Frame snapping divides one second by the frame rate, clamped to at least 1: fps 30 gives
    // about 0.0333 s, and fps 0 or −5 gives 1 s. The other modes are fixed steps.
    switch (mode) {
    case PlayheadSnapMode::frame:
        return 1.0 / static_cast<double>(std::max<std::int64_t>(fps, 1));
    case PlayheadSnapMode::sec010:
        return 0.1;
    case PlayheadSnapMode::sec025:
        return 0.25;
    case PlayheadSnapMode::sec050:
        return 0.5;
    case PlayheadSnapMode::sec100:
        return 1.0;
    }
    // Reached only by a value outside the five enumerators; it falls back to the one-second step.
    return 1.0;
}

std::string_view singleSceneLabel(PlayMode mode)
{
    // Everything but loop, allScenes included, reads as "Don't Loop" here.
    return mode == PlayMode::loop ? "Loop" : "Don't Loop";
}

std::string_view multiSceneLabel(PlayMode mode)
{
    switch (mode) {
    case PlayMode::once:
        return "Don't Loop";
    case PlayMode::loop:
        return "Loop Current Scene";
    case PlayMode::allScenes:
        return "Play All Scenes";
    }
    // Fallback for a value outside the three enumerators.
    return "Don't Loop";
}

TimelineRippleMode rippleModeFromFlags(bool pushBefore, bool pushAfter)
{
    // Both flags are tested first, so (true, true) gives both rather than before.
    if (pushBefore && pushAfter)
        return TimelineRippleMode::both;
    if (pushBefore)
        return TimelineRippleMode::before;
    if (pushAfter)
        return TimelineRippleMode::after;
    return TimelineRippleMode::none;
}

// ---- Preferences ---------------------------------------------------------------------------

namespace {

// A stored string, or the fallback when the key is missing or holds no string.
std::string storedString(const PreferenceStore& store, const char* key, const char* fallback)
{
    // value() gives an optional variant and only its string alternative is taken, so a bool or
    // number stored under a string key still yields the fallback.
    const auto v = store.value(key);
    if (v) {
        if (const auto* s = std::get_if<std::string>(&*v))
            return *s;
    }
    return fallback;
}

} // namespace

TimelinePrefs TimelinePrefs::read(const PreferenceStore& store)
{
    TimelinePrefs p;
    // The mode strings stay exactly as stored, unknown ones included; playheadSnap(),
    // rippleScope() and playMode() interpret them only when called.
    p.playheadSnapRaw = storedString(store, timelinekeys::playheadSnap, "frame");
    p.snapToSpans = store.boolValue(timelinekeys::snapToSpans, true);
    p.snapToKeyframes = store.boolValue(timelinekeys::snapToKeyframes, true);
    p.snapToPulses = store.boolValue(timelinekeys::snapToPulses, true);
    p.pushBefore = store.boolValue(timelinekeys::ripplePushBefore, false);
    p.pushAfter = store.boolValue(timelinekeys::ripplePushAfter, false);
    p.rippleScopeRaw = storedString(store, timelinekeys::rippleScope, "all");
    p.playModeRaw = storedString(store, timelinekeys::playMode, "once");
    return p;
}

PlayheadSnapMode TimelinePrefs::playheadSnap() const
{
    return fromRaw<PlayheadSnapMode>(playheadSnapRaw).value_or(PlayheadSnapMode::frame);
}

RippleScope TimelinePrefs::rippleScope() const
{
    // Exact comparison: "Current" or "current " both select all.
    return rippleScopeRaw == "current" ? RippleScope::current : RippleScope::all;
}

PlayMode TimelinePrefs::playMode() const
{
    return fromRaw<PlayMode>(playModeRaw).value_or(PlayMode::once);
}

PlayheadSnapMode readPlayheadSnap(const PreferenceStore& store)
{
    // Same result as TimelinePrefs::read(store).playheadSnap(), without reading the other seven
    // keys.
    return fromRaw<PlayheadSnapMode>(storedString(store, timelinekeys::playheadSnap, "frame"))
        .value_or(PlayheadSnapMode::frame);
}

RippleScope readRippleScope(const PreferenceStore& store)
{
    return storedString(store, timelinekeys::rippleScope, "all") == "current" ? RippleScope::current : RippleScope::all;
}

PlayMode readPlayMode(const PreferenceStore& store)
{
    return fromRaw<PlayMode>(storedString(store, timelinekeys::playMode, "once")).value_or(PlayMode::once);
}

TimelineRippleMode readRippleMode(const PreferenceStore& store)
{
    return rippleModeFromFlags(store.boolValue(timelinekeys::ripplePushBefore, false),
                               store.boolValue(timelinekeys::ripplePushAfter, false));
}

RipplePushFlags nextRipplePushFlags(RipplePushFlags flags)
{
    // Steps none → before → after → both → none: (F,F)→(T,F), (T,F)→(F,T), (F,T)→(T,T),
    // (T,T)→(F,F). The new before flag is the old one inverted; the new after flag is set when
    // exactly one old flag was.
    return {!flags.pushBefore, flags.pushBefore != flags.pushAfter};
}

RipplePushFlags cycleRippleMode(PreferenceStore& store)
{
    const RipplePushFlags next = nextRipplePushFlags({store.boolValue(timelinekeys::ripplePushBefore, false),
                                                      store.boolValue(timelinekeys::ripplePushAfter, false)});
    // The two keys are written one after the other, and the returned pair is exactly what was
    // written.
    store.setValue(timelinekeys::ripplePushBefore, next.pushBefore);
    store.setValue(timelinekeys::ripplePushAfter, next.pushAfter);
    return next;
}

// ---- Ripple scope ---------------------------------------------------------------------------

namespace {

void collectDescendants(std::set<Uuid>& ids, const Layer& group)
{
    // Adds every child id, but descends further only through children whose kind is group; the set
    // makes repeated ids harmless.
    for (const Layer& child : group.children) {
        ids.insert(child.id);
        if (child.kind == LayerKind::group)
            collectDescendants(ids, child);
    }
}

} // namespace

void expandGroupsInScope(std::set<Uuid>& ids, const std::vector<Layer>& layers)
{
    for (const Layer& layer : layers) {
        // A matched group pulls in its whole subtree. The recursion below still walks every
        // layer's children, so a listed group nested inside an unlisted one is found too.
        if (!ids.empty() && layer.kind == LayerKind::group && ids.contains(layer.id))
            collectDescendants(ids, layer);
        expandGroupsInScope(ids, layer.children);
    }
}

std::optional<std::set<Uuid>> currentTimelineLayerIDs(const std::vector<Uuid>& selected,
                                                      const std::vector<Uuid>& pinned, const std::vector<Layer>& layers)
{
    // Selected and pinned ids merge into one set, so a layer that is both counts once.
    std::set<Uuid> ids(selected.begin(), selected.end());
    ids.insert(pinned.begin(), pinned.end());
    // No selection and no pins means no restriction, and nullopt stands for every layer.
    if (ids.empty())
        return std::nullopt;
    expandGroupsInScope(ids, layers);
    return ids;
}

std::optional<std::set<Uuid>> rippleScopeLayerIDs(RippleScope scope, const std::vector<Uuid>& selected,
                                                  const std::vector<Uuid>& pinned, const std::vector<Layer>& layers)
{
    // Scope all needs no id set at all. Only current builds one: selecting group G with children A
    // and B gives {G, A, B}.
    if (scope != RippleScope::current)
        return std::nullopt;
    return currentTimelineLayerIDs(selected, pinned, layers);
}

} // namespace knt
