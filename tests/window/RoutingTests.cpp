#include "core/CommandInfo.h"
#include "window/CommandRouting.h"
#include "window/EditorCommands.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace knt {
namespace {

// Records every operation the handlers call, as text.
class RecordingTarget : public EditorCommandTarget {
public:
    std::vector<std::string> calls;
    double playheadValue = 0;
    bool playing = false;
    double duration = 5;
    bool timelineSel = false, keyframeSel = false, spanSel = false;
    std::map<std::string, bool> prefs;
    bool assistantTab = false;
    MoveTargetsSummary targets;

    void rec(const std::string& s) { calls.push_back(s); }
    template <class... A>
    void rec(const std::string& name, A... args)
    {
        std::ostringstream o;
        o << name << "(";
        const char* sep = "";
        ((o << sep << args, sep = ","), ...);
        o << ")";
        calls.push_back(o.str());
    }

    double playhead() const override { return playheadValue; }
    void setPlayhead(double s) override { playheadValue = s; }
    bool isPlaying() const override { return playing; }
    void setPlaying(bool p) override { playing = p; }
    double sceneDuration() const override { return duration; }
    Size sceneSize() const override { return {1920, 1080}; }
    bool hasTimelineSelection() const override { return timelineSel; }
    bool hasSelectedKeyframe() const override { return keyframeSel; }
    bool hasSelectedSpan() const override { return spanSel; }
    bool boolPreference(const std::string& k, bool f) const override
    {
        auto it = prefs.find(k);
        return it == prefs.end() ? f : it->second;
    }
    void setBoolPreference(const std::string& k, bool v) override { prefs[k] = v; }
    bool inspectorOnAssistantTab() const override { return assistantTab; }
    void setInspectorOnAssistantTab(bool a) override { assistantTab = a; }

    void deleteSelected() override { rec("deleteSelected"); }
    void duplicateSelected(bool offset) override { rec("duplicateSelected", offset); }
    void toggleHideForSelection() override { rec("toggleHide"); }
    void toggleLockForSelection() override { rec("toggleLock"); }
    void resetTimelineForSelection() override { rec("resetTimeline"); }
    void insertLayer(LayerKind kind, Point at) override { rec("insertLayer", int(kind), at.x, at.y); }
    void insertCursorLayer(CursorVariant v, Point at) override { rec("insertCursorLayer", int(v), at.x, at.y); }
    void copySelection() override { rec("copySelection"); }
    void pasteSelection() override { rec("pasteSelection"); }
    void selectAllLayers() override { rec("selectAll"); }
    void groupSelection() override { rec("group"); }
    void ungroupSelection() override { rec("ungroup"); }
    void bringToFront() override { rec("bringToFront"); }
    void sendToBack() override { rec("sendToBack"); }
    void moveSelectionOneStep(bool forward) override { rec(forward ? "Bring Forward" : "Send Backward"); }
    void alignSelected(AlignEdge e) override { rec("align", int(e)); }
    void distributeSelected(bool h) override { rec(h ? "Distribute Horizontally" : "Distribute Vertically"); }
    void copyProperties() override { rec("copyProperties"); }
    void pasteProperties(bool p) override { rec("pasteProperties", p); }
    void nudgeSelected(double dx, double dy) override { rec("nudge", dx, dy); }
    void deleteTimelineSelection() override { rec("deleteTimelineSelection"); }
    void deleteSelectedKeyframe() override { rec("deleteSelectedKeyframe"); }
    void deleteSelectedSpan() override { rec("deleteSelectedSpan"); }
    void addKeyframesAtPlayhead() override { rec("addKeyframes"); }
    void stepFrame(int n) override { rec("stepFrame", n); }
    void cycleRippleSettings() override { rec("cycleRipple"); }
    void applySpanInOut(bool s) override { rec("applySpanInOut", s); }
    MoveTargetsSummary collectMoveTargets() const override { return targets; }
    void applyMoveAbsolute(double t, const std::string& n) override { rec("moveAbsolute", t, n); }
    void applyMoveDelta(double d, const std::string& n) override { rec("moveDelta", d, n); }
    void openDistributeSpans() override { rec("distributeSheet"); }
    void openStaggerSpans() override { rec("staggerSheet"); }
    void openReplaceFont() override { rec("replaceFontSheet"); }
    void openSettings() override { rec("openSettings"); }
    void showRippleToast(int n) override { rec("toast", n); }
    void relinkVideos() override { rec("relink"); }
};

std::vector<std::string> dispatch(RecordingTarget& t, const char* name, const QVariantMap& info = {})
{
    const EditorCommandRoute* r = findEditorCommandRoute(QString::fromLatin1(name));
    EXPECT_NE(r, nullptr) << name;
    if (r)
        r->handler(t, info);
    return t.calls;
}

using Calls = std::vector<std::string>;

TEST(EditorCommands, NamesReachTheirOperations)
{
    const std::pair<const char*, Calls> cases[] = {
        {"KNTStepBack", {"stepFrame(-1)"}},
        {"KNTStepForward", {"stepFrame(1)"}},
        {"KNTDistributeH", {"Distribute Horizontally"}},
        {"KNTDistributeV", {"Distribute Vertically"}},
        {"KNTCut", {"copySelection", "deleteSelected"}},
        {"KNTDuplicate", {"duplicateSelected(1)"}},
        {"KNTBringForward", {"Bring Forward"}},
        {"KNTSendBackward", {"Send Backward"}},
        {"KNTAlignVCenter", {"align(4)"}},
        {"KNTPastePropertiesPositioned", {"pasteProperties(1)"}},
        {"KNTPasteProperties", {"pasteProperties(0)"}},
        {"KNTSpanOut", {"applySpanInOut(0)"}},
        {"KNTAddKeyframe", {"addKeyframes"}},
        {"KNTDistributeSpans", {"distributeSheet"}},
        {"KNTCycleRipple", {"cycleRipple"}},
    };
    for (const auto& [name, expected] : cases) {
        RecordingTarget t;
        EXPECT_EQ(dispatch(t, name), expected) << name;
    }
    // Each name is routed once.
    std::set<QString> names;
    for (const auto& r : editorCommandRoutes())
        EXPECT_TRUE(names.insert(r.name).second) << r.name.toStdString();
}

TEST(EditorCommands, InsertLayerAtSceneCentre)
{
    RecordingTarget t;
    dispatch(t, "KNTInsertLayerOfKind", cmd::insertLayerInfo(LayerKind::rectangle));
    dispatch(t, "KNTInsertLayerOfKind", cmd::insertLayerInfo(LayerKind::cursor)); // no variant
    dispatch(t, "KNTInsertLayerOfKind", cmd::insertLayerInfo(LayerKind::cursor, CursorVariant::wait));
    dispatch(t, "KNTInsertLayerOfKind", {{QStringLiteral("kind"), QStringLiteral("rectangle")}}); // text: ignored
    dispatch(t, "KNTInsertLayerOfKind");
    EXPECT_EQ(t.calls, (Calls{"insertLayer(0,960,540)", "insertLayer(6,960,540)", "insertCursorLayer(6,960,540)"}));
}

TEST(EditorCommands, DeleteActsOnOneKindOfTarget)
{
    struct Case {
        bool timeline, keyframe, span;
        const char* expected;
    };
    const Case cases[] = {
        {true, true, true, "deleteTimelineSelection"},
        {false, true, true, "deleteSelectedKeyframe"},
        {false, false, true, "deleteSelectedSpan"},
        {false, false, false, "deleteSelected"},
    };
    for (const auto& c : cases) {
        RecordingTarget t;
        t.timelineSel = c.timeline;
        t.keyframeSel = c.keyframe;
        t.spanSel = c.span;
        EXPECT_EQ(dispatch(t, "KNTDelete"), Calls{c.expected});
    }
}

TEST(EditorCommands, PlayRestartsAtTheEnd)
{
    RecordingTarget t;
    t.playheadValue = 4.9996;
    dispatch(t, "KNTTogglePlay");
    EXPECT_TRUE(t.playing);
    EXPECT_EQ(t.playheadValue, 0);
    dispatch(t, "KNTTogglePlay");
    EXPECT_FALSE(t.playing);
    t.playheadValue = 4.999;
    dispatch(t, "KNTTogglePlay");
    EXPECT_EQ(t.playheadValue, 4.999);
    dispatch(t, "KNTRewind");
    EXPECT_FALSE(t.playing);
    EXPECT_EQ(t.playheadValue, 0);
}

TEST(EditorCommands, MoveToPlayhead)
{
    auto summary = [](std::vector<double> starts) {
        MoveTargetsSummary s;
        s.empty = starts.empty();
        s.allStarts = starts;
        s.minStart = starts.empty() ? 0 : *std::min_element(starts.begin(), starts.end());
        return s;
    };
    using K = MoveToPlayheadPlan::Kind;
    struct Case {
        std::vector<double> starts;
        K kind;
        double value;
    };
    const Case cases[] = {
        {{3.0, 4.5}, K::delta, -1.0},      // moved as a block: 2.0 and 3.5
        {{2.0, 3.5}, K::absolute, 2.0},    // again: both to 2.0
        {{1.9996, 3.0}, K::absolute, 2.0}, // within half a millisecond: one absolute step
        {{}, K::none, 0},
    };
    for (const auto& c : cases) {
        const auto plan = planMoveToPlayhead(summary(c.starts), 2.0);
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_NEAR(plan.value, c.value, 1e-12);
    }
    RecordingTarget t;
    t.playheadValue = 2.0;
    t.targets = summary({3.0, 4.5});
    EXPECT_EQ(dispatch(t, "KNTMoveToPlayhead"), Calls{"moveDelta(-1,Move to Playhead)"});
    RecordingTarget none;
    EXPECT_TRUE(dispatch(none, "KNTMoveToPlayhead").empty());
}

TEST(EditorCommands, RippleToastReadsAnIntegerCount)
{
    EXPECT_EQ(rippleToastMessage(cmd::rippleAppliedInfo(1)), QStringLiteral("Ripple moved 1 other item"));
    EXPECT_EQ(rippleToastMessage(cmd::rippleAppliedInfo(12)), QStringLiteral("Ripple moved 12 other items"));
    EXPECT_TRUE(rippleToastMessage(cmd::rippleAppliedInfo(0)).isEmpty());
    EXPECT_TRUE(rippleToastMessage({}).isEmpty());
    EXPECT_TRUE(rippleToastMessage({{QStringLiteral("count"), QStringLiteral("3")}}).isEmpty());
    RecordingTarget t;
    dispatch(t, "KNTRippleApplied", {{QStringLiteral("count"), QStringLiteral("3")}});
    dispatch(t, "KNTRippleApplied", cmd::rippleAppliedInfo(3));
    EXPECT_EQ(t.calls, Calls{"toast(3)"});
}

TEST(EditorCommands, ToggleAllChromeAndAssistant)
{
    RecordingTarget t;
    t.prefs = {{"kntShowLayers", false}, {"kntShowInspector", false}, {"kntShowSceneStrip", false}};
    dispatch(t, "KNTToggleAllChrome"); // only the timeline shown: hide it
    EXPECT_FALSE(t.boolPreference("kntShowTimeline", true));
    dispatch(t, "KNTToggleAllChrome"); // all hidden: show all four
    for (const char* k : {"kntShowLayers", "kntShowInspector", "kntShowTimeline", "kntShowSceneStrip"})
        EXPECT_TRUE(t.boolPreference(k, false)) << k;

    RecordingTarget off;
    EXPECT_EQ(dispatch(off, "KNTToggleAssistant"), Calls{"openSettings"});
    EXPECT_FALSE(off.assistantTab);
    RecordingTarget on;
    on.prefs = {{"kntAssistantEnabled", true}, {"kntShowInspector", false}};
    dispatch(on, "KNTToggleAssistant");
    EXPECT_TRUE(on.assistantTab);
    EXPECT_TRUE(on.boolPreference("kntShowInspector", false));
    dispatch(on, "KNTToggleAssistant");
    EXPECT_FALSE(on.assistantTab);
    EXPECT_TRUE(on.boolPreference("kntShowInspector", false));
}

TEST(CommandRouting, KeyPrimaryAndPlain)
{
    PrimaryEditorRegistry reg;
    const Uuid a = Uuid::random(), b = Uuid::random();
    reg.editorShown(a);
    reg.editorShown(b); // shown later: does not take the role
    EXPECT_EQ(reg.primaryID(), a);
    reg.windowBecameKey(a);
    EXPECT_EQ(reg.primaryID(), a);
    reg.windowBecameKey(b);
    EXPECT_EQ(reg.primaryID(), b);
    reg.windowBecameKey(a);
    EXPECT_EQ(reg.primaryID(), a);

    // A key: "KNTGroup" acts in A only.
    EXPECT_TRUE(shouldAct(CommandRouting::key, a, true, true, reg));
    EXPECT_FALSE(shouldAct(CommandRouting::key, b, false, true, reg));
    // Preferences key (no editor key): key-routed commands act nowhere, the toast in the primary.
    EXPECT_FALSE(shouldAct(CommandRouting::key, a, false, false, reg));
    EXPECT_TRUE(shouldAct(CommandRouting::keyOrPrimary, a, false, false, reg));
    EXPECT_FALSE(shouldAct(CommandRouting::keyOrPrimary, b, false, false, reg));
    EXPECT_TRUE(shouldAct(CommandRouting::plain, b, false, false, reg));
}

} // namespace
} // namespace knt
