/*
 * Builds, once, a fixed table that maps each command name posted to the editor to a routing rule
 * and a handler acting on an EditorCommandTarget, and holds the handlers whose logic is more than
 * one call. Most routes wrap a single target call through plainAction, which drops the user info.
 * The few routes that read the user info pull values out with typedValue or integerValue, which
 * never convert between types. findEditorCommandRoute scans the one static table that
 * editorCommandRoutes builds lazily. planMoveToPlayhead and rippleToastMessage take only plain
 * values, while the other handlers work through the target alone.
 */
#include "window/EditorCommands.h"

#include <QMetaType>
#include <QVariant>

#include <cmath>

namespace knt {

namespace {

// Returns the value only when the stored variant's type is exactly T; a variant holding a
// convertible type, such as an int where T is an enum, gives nullopt rather than a conversion.
template <class T>
std::optional<T> typedValue(const QVariantMap& info, const char* key)
{
    auto it = info.constFind(QString::fromLatin1(key));
    if (it == info.constEnd() || it->metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return it->value<T>();
}

// Accepts the three integer meta types only, widening them to long long; a double 2.0 or a string
// "2" under the key gives nullopt, so callers treat it as absent.
std::optional<long long> integerValue(const QVariantMap& info, const char* key)
{
    auto it = info.constFind(QString::fromLatin1(key));
    if (it == info.constEnd())
        return std::nullopt;
    switch (it->metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
        return it->toLongLong();
    default:
        return std::nullopt;
    }
}

// Converts the Latin-1 name to a QString and moves the handler into the route.
EditorCommandRoute route(const char* name, CommandRouting routing,
                         std::function<void(EditorCommandTarget&, const QVariantMap&)> handler)
{
    return {QString::fromLatin1(name), routing, std::move(handler)};
}

// Adapts a handler that needs only the target to the two-argument handler type, ignoring the user
// info; f is captured by copy.
template <class F>
auto plainAction(F f)
{
    return [f](EditorCommandTarget& t, const QVariantMap&) { f(t); };
}

// The vector's order is only the scan order of findEditorCommandRoute, so the first route with a
// given name wins.
std::vector<EditorCommandRoute> makeRoutes()
{
    using R = CommandRouting;
    using T = EditorCommandTarget;
    std::vector<EditorCommandRoute> r;
    // Every open editor.
    // Only the key editor cycles the ripple mode: with two windows open each one stepped it once.
    r.push_back(route("KNTCycleRipple", R::key, plainAction([](T& t) { t.cycleRippleSettings(); })));
    r.push_back(route("KNTToggleAssistant", R::plain, plainAction(toggleAssistant)));
    // The key editor, else the primary one.
    r.push_back(route("KNTRippleApplied", R::keyOrPrimary, [](T& t, const QVariantMap& info) {
        // A missing, non-integer or below-1 count shows no toast, matching the empty result of
        // rippleToastMessage.
        if (auto count = integerValue(info, "count"); count && *count >= 1)
            t.showRippleToast(int(*count));
    }));
    // The key editor only.
    r.push_back(route("KNTTogglePlay", R::key, plainAction(togglePlay)));
    // Rewind always stops playback as well, so a playing scene ends at time zero rather than
    // playing on from it.
    r.push_back(route("KNTRewind", R::key, plainAction([](T& t) {
                          t.setPlayhead(0);
                          t.setPlaying(false);
                      })));
    r.push_back(route("KNTDelete", R::key, plainAction(deleteCommand)));
    r.push_back(route("KNTDuplicate", R::key, plainAction([](T& t) { t.duplicateSelected(true); })));
    r.push_back(route("KNTHideToggle", R::key, plainAction([](T& t) { t.toggleHideForSelection(); })));
    r.push_back(route("KNTLockToggle", R::key, plainAction([](T& t) { t.toggleLockForSelection(); })));
    r.push_back(route("KNTResetTimeline", R::key, plainAction([](T& t) { t.resetTimelineForSelection(); })));
    r.push_back(route("KNTInsertLayerOfKind", R::key, insertLayerCommand));
    r.push_back(route("KNTAddKeyframe", R::key, plainAction([](T& t) { t.addKeyframesAtPlayhead(); })));
    r.push_back(route("KNTReplaceFont", R::key, plainAction([](T& t) { t.openReplaceFont(); })));
    r.push_back(route("KNTShowMoveModal", R::key, plainAction([](T& t) { t.openMoveSheet(); })));
    r.push_back(route("KNTShowDilateModal", R::key, plainAction([](T& t) { t.openDilateSheet(); })));
    r.push_back(route("KNTShowRetime", R::key, plainAction([](T& t) { t.openRetimeSheet(); })));
    r.push_back(route("KNTMixAndMatch", R::key, plainAction([](T& t) { t.openMixAndMatch(); })));
    r.push_back(route("KNTShowCropEditor", R::key, [](T& t, const QVariantMap& info) { t.showCropEditor(info); }));
    r.push_back(route("KNTStepBack", R::key, plainAction([](T& t) { t.stepFrame(-1); })));
    r.push_back(route("KNTStepForward", R::key, plainAction([](T& t) { t.stepFrame(1); })));
    r.push_back(route("KNTToggleAllChrome", R::key, plainAction(toggleAllChrome)));
    // Edit menu bus.
    r.push_back(route("KNTCut", R::key, plainAction([](T& t) {
                          t.copySelection();
                          t.deleteSelected();
                      })));
    r.push_back(route("KNTCopy", R::key, plainAction([](T& t) { t.copySelection(); })));
    r.push_back(route("KNTPaste", R::key, plainAction([](T& t) { t.pasteSelection(); })));
    r.push_back(route("KNTSelectAll", R::key, plainAction([](T& t) { t.selectAllLayers(); })));
    r.push_back(route("KNTGroup", R::key, plainAction([](T& t) { t.groupSelection(); })));
    r.push_back(route("KNTUngroup", R::key, plainAction([](T& t) { t.ungroupSelection(); })));
    r.push_back(route("KNTBringToFront", R::key, plainAction([](T& t) { t.bringToFront(); })));
    r.push_back(route("KNTBringForward", R::key, plainAction([](T& t) { t.moveSelectionOneStep(true); })));
    r.push_back(route("KNTSendBackward", R::key, plainAction([](T& t) { t.moveSelectionOneStep(false); })));
    r.push_back(route("KNTSendToBack", R::key, plainAction([](T& t) { t.sendToBack(); })));
    // Align bus.
    const std::pair<const char*, AlignEdge> aligns[] = {
        {"KNTAlignLeft", AlignEdge::left},       {"KNTAlignHCenter", AlignEdge::hCenter},
        {"KNTAlignRight", AlignEdge::right},     {"KNTAlignTop", AlignEdge::top},
        {"KNTAlignVCenter", AlignEdge::vCenter}, {"KNTAlignBottom", AlignEdge::bottom},
    };
    for (const auto& [name, edge] : aligns) {
        // Copied into a plain local so the lambda captures a value rather than the structured
        // binding name.
        const AlignEdge e = edge;
        r.push_back(route(name, R::key, plainAction([e](T& t) { t.alignSelected(e); })));
    }
    r.push_back(route("KNTDistributeH", R::key, plainAction([](T& t) { t.distributeSelected(true); })));
    r.push_back(route("KNTDistributeV", R::key, plainAction([](T& t) { t.distributeSelected(false); })));
    // Chrome toggle bus: the panels are shared preferences.
    const std::pair<const char*, const char*> toggles[] = {
        {"KNTToggleLayers", chromekeys::showLayers},
        {"KNTToggleInspector", chromekeys::showInspector},
        {"KNTToggleTimeline", chromekeys::showTimeline},
        {"KNTToggleSceneStrip", chromekeys::showSceneStrip},
    };
    for (const auto& [name, key] : toggles) {
        // The key is copied into a std::string the lambda owns; each toggle flips the stored flag,
        // reading an unset key as true, so the first toggle of an unset panel hides it.
        const std::string k = key;
        r.push_back(
            route(name, R::key, plainAction([k](T& t) { t.setBoolPreference(k, !t.boolPreference(k, true)); })));
    }
    // Span in/out bus.
    r.push_back(route("KNTSpanIn", R::key, plainAction([](T& t) { t.applySpanInOut(true); })));
    r.push_back(route("KNTSpanOut", R::key, plainAction([](T& t) { t.applySpanInOut(false); })));
    r.push_back(route("KNTMoveToPlayhead", R::key, plainAction(moveToPlayhead)));
    // Properties clipboard bus.
    r.push_back(route("KNTCopyProperties", R::key, plainAction([](T& t) { t.copyProperties(); })));
    r.push_back(route("KNTPasteProperties", R::key, plainAction([](T& t) { t.pasteProperties(false); })));
    r.push_back(route("KNTPastePropertiesPositioned", R::key, plainAction([](T& t) { t.pasteProperties(true); })));
    // Span sheets.
    r.push_back(route("KNTDistributeSpans", R::key, plainAction([](T& t) { t.openDistributeSpans(); })));
    r.push_back(route("KNTStaggerSpans", R::key, plainAction([](T& t) { t.openStaggerSpans(); })));
    return r;
}

} // namespace

const std::vector<EditorCommandRoute>& editorCommandRoutes()
{
    // Built on the first call; a local static is initialised once even with concurrent callers and
    // lives until exit, so pointers into the vector stay valid.
    static const std::vector<EditorCommandRoute> routes = makeRoutes();
    return routes;
}

const EditorCommandRoute* findEditorCommandRoute(const QString& name)
{
    // Linear scan returning the first exact, case-sensitive name match, or nullptr when none
    // matches.
    for (const EditorCommandRoute& r : editorCommandRoutes())
        if (r.name == name)
            return &r;
    return nullptr;
}

void togglePlay(EditorCommandTarget& t)
{
    // While playing, the command only stops and leaves the playhead where it is.
    if (t.isPlaying()) {
        t.setPlaying(false);
        return;
    }
    // A playhead at or within half a millisecond of the end restarts from zero, so Play at the end
    // replays the scene: with duration 5.0 a playhead of 4.9996 rewinds and one of 4.999 does not.
    if (t.playhead() >= t.sceneDuration() - 0.0005)
        t.setPlayhead(0);
    t.setPlaying(true);
}

void deleteCommand(EditorCommandTarget& t)
{
    // Deletes one kind only, by precedence: the timeline selection, else a selected keyframe, else
    // a selected span, and the selected layers only when none of those exist.
    if (t.hasTimelineSelection())
        t.deleteTimelineSelection();
    else if (t.hasSelectedKeyframe())
        t.deleteSelectedKeyframe();
    else if (t.hasSelectedSpan())
        t.deleteSelectedSpan();
    else
        t.deleteSelected();
}

void insertLayerCommand(EditorCommandTarget& t, const QVariantMap& userInfo)
{
    // Without a LayerKind-typed "kind" entry the command does nothing.
    const auto kind = typedValue<LayerKind>(userInfo, "kind");
    if (!kind)
        return;
    const Size size = t.sceneSize();
    // New layers land at the scene centre, so a 1920×1080 scene gives (960, 540).
    const Point centre{size.width * 0.5, size.height * 0.5};
    if (*kind == LayerKind::cursor) {
        // A cursor kind with a CursorVariant inserts that variant; a cursor kind without one falls
        // through to the plain insertLayer below.
        if (auto variant = typedValue<CursorVariant>(userInfo, "cursorVariant")) {
            t.insertCursorLayer(*variant, centre);
            return;
        }
    }
    t.insertLayer(*kind, centre);
}

void toggleAssistant(EditorCommandTarget& t)
{
    // With the assistant off in preferences, the command opens settings instead of showing a tab.
    if (!t.boolPreference(chromekeys::assistantEnabled, false)) {
        t.openSettings();
        return;
    }
    const bool inspectorShown = t.boolPreference(chromekeys::showInspector, true);
    // Already on the assistant tab in a visible inspector, so switch back to properties, which
    // makes the command a toggle.
    if (t.inspectorOnAssistantTab() && inspectorShown) {
        t.setInspectorOnAssistantTab(false);
        return;
    }
    // Otherwise select the assistant tab and reveal the inspector if it was hidden, so the tab is
    // actually seen.
    t.setInspectorOnAssistantTab(true);
    if (!inspectorShown)
        t.setBoolPreference(chromekeys::showInspector, true);
}

void toggleAllChrome(EditorCommandTarget& t)
{
    const char* keys[] = {chromekeys::showLayers, chromekeys::showInspector, chromekeys::showTimeline,
                          chromekeys::showSceneStrip};
    // Unset keys count as shown; when all four panels are hidden every one is shown, and when even
    // one is shown all four are hidden.
    bool allHidden = true;
    for (const char* k : keys)
        allHidden = allHidden && !t.boolPreference(k, true);
    for (const char* k : keys)
        t.setBoolPreference(k, allHidden);
}

MoveToPlayheadPlan planMoveToPlayhead(const MoveTargetsSummary& targets, double playhead)
{
    // No targets, or a non-finite earliest start, plans nothing.
    if (targets.empty || !std::isfinite(targets.minStart))
        return {};
    // If any target already starts within half a millisecond of the playhead, the plan is an
    // absolute start at the playhead; otherwise everything shifts by one delta so the earliest
    // start lands there. Starts {1.0, 2.5} with playhead 3.0 give delta 2.0, and with playhead 2.5
    // they give absolute 2.5.
    for (double start : targets.allStarts)
        if (std::abs(start - playhead) < 0.0005)
            return {MoveToPlayheadPlan::Kind::absolute, playhead};
    return {MoveToPlayheadPlan::Kind::delta, playhead - targets.minStart};
}

void moveToPlayhead(EditorCommandTarget& t)
{
    // The plan is computed from the targets and playhead read now, then applied under the label
    // "Move to Playhead".
    const MoveToPlayheadPlan plan = planMoveToPlayhead(t.collectMoveTargets(), t.playhead());
    switch (plan.kind) {
    case MoveToPlayheadPlan::Kind::none:
        break;
    case MoveToPlayheadPlan::Kind::absolute:
        t.applyMoveAbsolute(plan.value, "Move to Playhead");
        break;
    case MoveToPlayheadPlan::Kind::delta:
        t.applyMoveDelta(plan.value, "Move to Playhead");
        break;
    }
}

QString rippleToastMessage(const QVariantMap& userInfo)
{
    // Count 1 gives "Ripple moved 1 other item" and 3 gives "Ripple moved 3 other items"; a
    // missing or below-1 count gives an empty string.
    const auto count = integerValue(userInfo, "count");
    if (!count || *count < 1)
        return {};
    return QStringLiteral("Ripple moved %1 other %2").arg(*count).arg(*count == 1 ? "item" : "items");
}

} // namespace knt
