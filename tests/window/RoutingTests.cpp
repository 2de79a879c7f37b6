/*
 * Tests the command table, the edit and window rows it drives, and the routing that picks which
 * editor acts on a posted name. Table tests check the rows' shape and lookup. Edit tests run a
 * row's onEdit on a FakeEditContext holding three rectangles with the first selected, then inspect
 * the layers, selection and undo stack. Window tests open EditorWindows through the WindowTest
 * fixture and send names through receive or CommandHub, with MenuStateHub's key-window override
 * standing in for focus changes. The last test drives PrimaryEditorRegistry and shouldAct
 * directly.
 */
#include "WindowFixture.h"
#include "core/CommandHub.h"
#include "core/CommandInfo.h"
#include "core/CommandNames.h"
#include "core/PreferenceKeys.h"
#include "support/FakeEditContext.h"
#include "timeline/TimelinePanel.h"
#include "window/AppMenus.h"
#include "window/CommandRouting.h"
#include "window/CommandTable.h"
#include "window/FloatingPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace knt {
namespace {

// Named rows must be unique, start with "KNT" and not set both onEdit and onWindow. findCommand
// must return the table's own row, compared by pointer.
TEST(CommandTable, OneRowPerNameEachWithAPlace)
{
    std::set<std::string> names;
    for (const CommandRow& row : commandTable()) {
        EXPECT_FALSE(std::string(row.title).empty());
        // A row without a name is a menu entry carried out by the menus or the shell.
        if (!row.name) {
            EXPECT_TRUE(row.place.menu) << row.title;
            EXPECT_TRUE(row.special != MenuSpecial::none || row.checkedPreference) << row.title;
            EXPECT_FALSE(row.handled()) << row.title;
            continue;
        }
        // insert's second member is false on a repeat, which flags a duplicate name.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_TRUE(QString::fromLatin1(row.name).startsWith(QLatin1String("KNT"))) << row.name;
        EXPECT_FALSE(row.onEdit && row.onWindow) << row.name;
        EXPECT_EQ(findCommand(row.name), &row);
    }
    // The names the window's own keys and views post are rows too.
    for (const char* name : {cmd::cycleRipple, cmd::arrowStepUp, cmd::stepBack, cmd::drillIntoGroup,
                             cmd::editorWindowClosing, cmd::rippleApplied, cmd::showCropEditor})
        EXPECT_NE(findCommand(name), nullptr) << name;
    // An unknown name yields nullptr rather than a fallback row.
    EXPECT_EQ(findCommand("KNTNoSuchCommand"), nullptr);
}

// ---- edit rows over a context ----------------------------------------------------------------------

Layer rectAt(double x)
{
    // A 100 by 50 rectangle at x. With x at 0, 300 and 600, the fixture's three layers do not
    // overlap.
    Layer l;
    l.kind = LayerKind::rectangle;
    l.transform.x = x;
    l.size = {100, 50};
    return l;
}

// Each fixture holds three layers with only the first, at x 0, selected, so every edit starts from
// the same state.
struct EditFixture {
    test::FakeEditContext ctx;
    EditFixture()
    {
        ctx.layers() = {rectAt(0), rectAt(300), rectAt(600)};
        ctx.selection = {ctx.layers()[0].id};
    }
    // Looks up the named row and calls its edit handler with info. An ASSERT in this void member
    // returns only from run, so the caller's later checks still run and report the outcome.
    void run(const char* name, const QVariantMap& info = {})
    {
        const CommandRow* row = findCommand(name);
        ASSERT_NE(row, nullptr) << name;
        ASSERT_NE(row->onEdit, nullptr) << name;
        row->onEdit(ctx, info);
    }
};

// Each case gets a fresh fixture and a predicate on the result. bringForward moves the selected
// layer from index 0 to 1, bringToFront moves it to 2, and group wraps the single selected layer
// in a group with one child.
TEST(CommandTable, EditRowsReachTheirOperations)
{
    struct Case {
        const char* name;
        std::function<bool(test::FakeEditContext&)> done;
    };
    const Case cases[] = {
        {cmd::duplicate, [](auto& c) { return c.layers().size() == 4; }},
        {cmd::selectAll, [](auto& c) { return c.selection.size() == 3; }},
        {cmd::bringForward, [](auto& c) { return c.layers()[1].id == *c.selection.begin(); }},
        {cmd::bringToFront, [](auto& c) { return c.layers()[2].id == *c.selection.begin(); }},
        {cmd::hideToggle, [](auto& c) { return c.layers()[0].isHidden; }},
        {cmd::lockToggle, [](auto& c) { return c.layers()[0].isLocked; }},
        {cmd::alignRight, [](auto& c) { return c.undoTitle() == QStringLiteral("Align"); }},
        {cmd::group,
         [](auto& c) {
             return std::any_of(c.layers().begin(), c.layers().end(),
                                [](const Layer& l) { return l.kind == LayerKind::group && l.children.size() == 1; });
         }},
        {cmd::deleteSelection, [](auto& c) { return c.layers().size() == 2; }},
        {cmd::insertLayerOfKind, [](auto& c) { return c.layers().size() == 4; }},
    };
    for (const Case& k : cases) {
        EditFixture f;
        // Only insertLayerOfKind needs info, and it must be the typed map from insertLayerInfo.
        // Every other row gets an empty map.
        f.run(k.name,
              QString::fromLatin1(k.name) == QLatin1String(cmd::insertLayerOfKind)
                  ? cmd::insertLayerInfo(LayerKind::ellipse)
                  : QVariantMap{});
        EXPECT_TRUE(k.done(f.ctx)) << k.name;
        // A selection is no edit: no undo step.
        const bool selects = QString::fromLatin1(k.name) == QLatin1String(cmd::selectAll);
        // Each edit must leave exactly one undo step. selectAll only changes the selection, so it
        // leaves none.
        EXPECT_EQ(f.ctx.stack.count(), selects ? 0 : 1) << k.name;
    }
}

// A kind given as text, or no info at all, inserts nothing, so three layers remain. Typed info
// inserts a cursor whose centre matches the scene's centre, so x plus half the width equals half
// the scene width.
TEST(CommandTable, InsertLayerAtSceneCentreReadsTypedInfo)
{
    EditFixture f;
    f.run(cmd::insertLayerOfKind, {{QStringLiteral("kind"), QStringLiteral("rectangle")}}); // text: ignored
    f.run(cmd::insertLayerOfKind);
    EXPECT_EQ(f.ctx.layers().size(), 3u);
    f.run(cmd::insertLayerOfKind, cmd::insertLayerInfo(LayerKind::cursor, CursorVariant::wait));
    ASSERT_EQ(f.ctx.layers().size(), 4u);
    const Layer& cursor = f.ctx.layers().back();
    EXPECT_EQ(cursor.kind, LayerKind::cursor);
    const TweenScene& scene = f.ctx.scene();
    EXPECT_DOUBLE_EQ(cursor.transform.x + cursor.size.width / 2, scene.width / 2);
    EXPECT_DOUBLE_EQ(cursor.transform.y + cursor.size.height / 2, scene.height / 2);
}

// Delete picks one target in order of priority: the timeline's selected items, then the
// inspector's single keyframe, then the selected layers.
TEST(CommandTable, DeleteActsOnOneKindOfTarget)
{
    auto keyframe = [](double t) {
        Keyframe k;
        k.time = t;
        return k;
    };
    struct Case {
        bool timeline, single;
        std::size_t layersLeft;
        std::vector<double> keyframesLeft;
    };
    // Keyframes at 1 and 2: the timeline selection holds the one at 2, the inspector shows the one at 1.
    const Case cases[] = {
        {true, true, 3, {1}},  // the timeline's items first
        {false, true, 3, {2}}, // then the single keyframe
        {false, false, 2, {}}, // else the layers
    };
    for (const Case& c : cases) {
        EditFixture f;
        // The middle layer gets keyframes at times 1 and 2. The timeline refers to the second one
        // and the inspector to the first.
        f.ctx.layers()[1].keyframes = {keyframe(1), keyframe(2)};
        const Layer& owner = f.ctx.layers()[1];
        if (c.timeline)
            f.ctx.timelineItems = {TimelineItemRef{TimelineItemRef::Kind::keyframe, owner.id, owner.keyframes[1].id}};
        if (c.single)
            f.ctx.keyframeID = owner.keyframes[0].id;
        f.run(cmd::deleteSelection);
        ASSERT_EQ(f.ctx.layers().size(), c.layersLeft);
        // Keyframes are compared only when no layer was deleted, since deleting layers leaves them
        // moot.
        if (c.layersLeft == 3) {
            std::vector<double> left;
            for (const Keyframe& k : f.ctx.layers()[1].keyframes)
                left.push_back(k.time);
            EXPECT_EQ(left, c.keyframesLeft);
        }
    }
}

// The count must be an integer above zero. A count of 1 gives the singular "item" and 12 gives
// "items". A zero count, a missing count or a count given as text all give an empty message.
TEST(CommandTable, RippleToastReadsAnIntegerCount)
{
    EXPECT_EQ(rippleToastMessage(cmd::rippleAppliedInfo(1)), QStringLiteral("Ripple moved 1 other item"));
    EXPECT_EQ(rippleToastMessage(cmd::rippleAppliedInfo(12)), QStringLiteral("Ripple moved 12 other items"));
    EXPECT_TRUE(rippleToastMessage(cmd::rippleAppliedInfo(0)).isEmpty());
    EXPECT_TRUE(rippleToastMessage({}).isEmpty());
    EXPECT_TRUE(rippleToastMessage({{QStringLiteral("count"), QStringLiteral("3")}}).isEmpty());
}

// ---- window rows -------------------------------------------------------------------------------------

using WindowCommands = WindowTest;

// A playhead 0.0004 before the end counts as at the end, so play restarts from 0. At 0.001 before
// the end it plays from where it is. Rewind stops playback and returns to 0.
TEST_F(WindowCommands, PlayRestartsAtTheEndAndRewindStops)
{
    EditorWindow* w = open();
    activate(w);
    EditorState& s = w->state();
    const double end = s.activeScene().duration;
    s.setPlayhead(end - 0.0004);
    ASSERT_TRUE(w->receive(QString::fromLatin1(cmd::togglePlay), {}));
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.playhead(), 0);
    w->receive(QString::fromLatin1(cmd::togglePlay), {});
    EXPECT_FALSE(s.isPlaying());
    s.setPlayhead(end - 0.001);
    w->receive(QString::fromLatin1(cmd::togglePlay), {});
    EXPECT_NEAR(s.playhead(), end - 0.001, 1e-9);
    w->receive(QString::fromLatin1(cmd::rewind), {});
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.playhead(), 0);
}

// receive returns true only when this window acted on the name. Unknown names and names no editor
// acts on return false.
TEST_F(WindowCommands, RowsActOnlyWhereTheirRoutingSays)
{
    EditorWindow* a = open();
    EditorWindow* b = open();
    activate(a);
    // Key-routed: the key editor only; names no editor acts on are not taken.
    EXPECT_TRUE(a->receive(QString::fromLatin1(cmd::selectAll), {}));
    EXPECT_FALSE(b->receive(QString::fromLatin1(cmd::selectAll), {}));
    EXPECT_EQ(a->state().selectedLayerIDs().size(), 3u);
    EXPECT_TRUE(b->state().selectedLayerIDs().empty());
    EXPECT_FALSE(a->receive(QString::fromLatin1(cmd::renameLayer), {}));
    EXPECT_FALSE(a->receive(QStringLiteral("KNTNoSuchCommand"), {}));
    // No editor key: key-routed rows act nowhere; zoom goes to the primary editor.
    MenuStateHub::shared().setActiveWindowOverride(nullptr);
    EXPECT_FALSE(a->receive(QString::fromLatin1(cmd::selectAll), {}));
    // The inequality means zoom acts in exactly one of the two windows, the primary.
    EXPECT_TRUE(a->receive(QString::fromLatin1(cmd::zoomIn), {}) != b->receive(QString::fromLatin1(cmd::zoomIn), {}));
}

// The timeline zoom acts in the key editor, else (the welcome window in front) in the primary.
TEST_F(WindowCommands, TimelineZoomActsInTheKeyEditorElseThePrimary)
{
    EditorWindow* a = open();
    EditorWindow* b = open();
    // Reads the timeline zoom flag through the panel's content widget.
    auto zoomed = [](EditorWindow* w) {
        return qobject_cast<TimelinePanel*>(w->timelinePanel()->content())->zoomedIn();
    };
    const auto toggle = [] { CommandHub::shared()->post(QString::fromLatin1(cmd::toggleTimelineZoom)); };
    // b becomes key and then a, so a is both key and primary, and the first toggle zooms a only.
    activate(b);
    activate(a);
    toggle();
    EXPECT_TRUE(zoomed(a));
    EXPECT_FALSE(zoomed(b));

    // With no key editor, the toggle goes to the primary, a, and turns its zoom back off.
    MenuStateHub::shared().setActiveWindowOverride(nullptr);
    toggle();
    EXPECT_FALSE(zoomed(a));
    EXPECT_FALSE(zoomed(b));
    // Making b key makes it the primary, so after the override is cleared the toggle zooms b.
    activate(b);
    MenuStateHub::shared().setActiveWindowOverride(nullptr);
    toggle();
    EXPECT_FALSE(zoomed(a));
    EXPECT_TRUE(zoomed(b));
}

// With the assistant off, the toggle opens preferences through the special handler and leaves the
// tab alone. With it on, the toggle flips between the assistant and properties tabs and sets
// showInspector to true.
TEST_F(WindowCommands, ToggleAssistantOpensSettingsOrFlipsTheTab)
{
    EditorWindow* w = open();
    activate(w);
    int settings = 0;
    AppMenus::shared().setSpecialHandler(MenuSpecial::preferences, [&settings] { ++settings; });
    const QString toggle = QString::fromLatin1(cmd::toggleAssistant);
    w->receive(toggle, {});
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(w->state().inspectorTab(), InspectorTab::properties);

    prefs->setValue(QString::fromLatin1(prefkeys::assistantEnabled), true);
    prefs->setValue(QString::fromLatin1(prefkeys::showInspector), false);
    w->receive(toggle, {});
    EXPECT_EQ(w->state().inspectorTab(), InspectorTab::assistant);
    EXPECT_TRUE(prefs->boolValue(QString::fromLatin1(prefkeys::showInspector)));
    w->receive(toggle, {});
    EXPECT_EQ(w->state().inspectorTab(), InspectorTab::properties);
    EXPECT_TRUE(prefs->boolValue(QString::fromLatin1(prefkeys::showInspector)));
    EXPECT_EQ(settings, 1);
    // The handler is cleared because AppMenus is shared and later tests must not call into this
    // test's counter.
    AppMenus::shared().setSpecialHandler(MenuSpecial::preferences, {});
}

// The first editor shown is the primary, and b, shown later, does not take over. From then on,
// whichever window last became key is the primary. In shouldAct, key routing acts only where the
// first flag is set. With both flags false, keyOrPrimary acts only in the primary a, and plain
// acts in any editor, b included.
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
