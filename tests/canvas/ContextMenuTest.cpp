/*
 * Tests the entries canvasMenuEntries builds for the canvas's context menu: which items are
 * enabled for a selection, how toggles are labelled, and what actions call. MenuRig holds the
 * inputs and records each callback. A test sets the rig's fields, rebuilds the entries, runs an
 * action and checks what was recorded.
 */
#include "FakeCanvasModel.h"

#include "canvas/CanvasContextMenu.h"

#include <gtest/gtest.h>

using namespace knt;
using knt::test::group;
using knt::test::rect;

namespace {

// Finds a top-level entry by exact title, or returns nullptr when there is none.
const CanvasMenuEntry* find(const std::vector<CanvasMenuEntry>& entries, const QString& title)
{
    for (const CanvasMenuEntry& e : entries)
        if (e.title == title)
            return &e;
    return nullptr;
}

struct MenuRig {
    TweenScene scene;
    OrderedSet<Uuid> selection;
    std::optional<Point> hover;
    // Passed through as the snapshot flag. The paste-properties entries are enabled only when it
    // is set and something is selected.
    bool snapshot = false;
    std::vector<QString> posts;
    std::vector<std::pair<CursorVariant, Point>> cursors;
    std::vector<std::pair<LayerKind, Point>> layers;

    // Builds from the current fields on each call, so a test must call it again after changing the
    // rig.
    std::vector<CanvasMenuEntry> entries()
    {
        return canvasMenuEntries(CanvasMenuInput{scene, selection, hover, snapshot,
                                                 [this](const QString& c) { posts.push_back(c); },
                                                 [this](LayerKind k, Point p) { layers.emplace_back(k, p); },
                                                 [this](CursorVariant v, Point p) { cursors.emplace_back(v, p); }});
    }
};

} // namespace

TEST(CanvasContextMenu, NothingSelected)
{
    MenuRig rig;
    rig.scene.layers = {rect("A", 0, 0, 10, 10)};
    rig.snapshot = true;
    const auto menu = rig.entries();
    for (const char* off : {"Bring to Front", "Bring Forward", "Send Backward", "Send to Back", "Copy Properties",
                            "Paste Properties", "Paste Properties + Position & Size"})
        EXPECT_FALSE(find(menu, off)->enabled) << off;
    for (const char* on :
         {"Cut", "Copy", "Paste", "Duplicate", "Delete", "Group", "Ungroup", "Hide", "Lock", "Reset Timeline"})
        ASSERT_TRUE(find(menu, on) && find(menu, on)->enabled) << on;
    find(menu, "Delete")->action();
    // Delete posts the command name KNTDelete rather than editing the scene itself.
    EXPECT_EQ(rig.posts, std::vector<QString>{"KNTDelete"});
    ASSERT_EQ(find(menu, "Insert")->children.size(), 10u);
}

TEST(CanvasContextMenu, ZOrderLabelsAndPaste)
{
    MenuRig rig;
    Layer hidden = rect("H", 0, 0, 10, 10);
    hidden.isHidden = true;
    hidden.isLocked = true;
    Layer childA = rect("A", 0, 0, 10, 10);
    Layer childB = rect("B", 0, 0, 10, 10);
    rig.scene.layers = {hidden, group("G", 0, 0, {childA, childB})};
    // A single hidden, locked layer below the group can move forward but not back, and its toggles
    // read Show and Unlock.
    rig.selection = {hidden.id};
    auto menu = rig.entries();
    EXPECT_TRUE(find(menu, "Bring to Front")->enabled);
    EXPECT_FALSE(find(menu, "Send to Back")->enabled);
    EXPECT_TRUE(find(menu, "Show") && find(menu, "Unlock"));
    EXPECT_TRUE(find(menu, "Copy Properties")->enabled);
    EXPECT_FALSE(find(menu, "Paste Properties")->enabled);

    // With a group child and a top-level layer selected, forward moves are disabled, Send Backward
    // stays enabled, and Copy Properties, which needs a single layer, turns off.
    rig.selection = {childB.id, hidden.id};
    rig.snapshot = true;
    menu = rig.entries();
    EXPECT_FALSE(find(menu, "Bring to Front")->enabled);
    EXPECT_FALSE(find(menu, "Bring Forward")->enabled);
    EXPECT_TRUE(find(menu, "Send Backward")->enabled);
    EXPECT_FALSE(find(menu, "Copy Properties")->enabled);
    EXPECT_TRUE(find(menu, "Paste Properties + Position & Size")->enabled);
}

TEST(CanvasContextMenu, InsertsAtTheHoverPointOrTheSceneCentre)
{
    MenuRig rig;
    auto menu = rig.entries();
    const CanvasMenuEntry* cursor = find(find(menu, "Insert")->children, "Cursor");
    ASSERT_TRUE(cursor);
    ASSERT_EQ(cursor->children.size(), 7u);
    find(cursor->children, "Wait")->action();
    rig.hover = Point{120, 80};
    menu = rig.entries();
    find(find(menu, "Insert")->children, "Hot Spot")->action();
    ASSERT_EQ(rig.cursors.size(), 1u);
    EXPECT_EQ(rig.cursors[0].first, CursorVariant::wait);
    // With no hover point, the insert goes to the scene centre, (960, 540) for the default scene;
    // the later Hot Spot insert uses the hover point.
    EXPECT_EQ(rig.cursors[0].second, (Point{960, 540}));
    ASSERT_EQ(rig.layers.size(), 1u);
    EXPECT_EQ(rig.layers[0].first, LayerKind::hotspot);
    EXPECT_EQ(rig.layers[0].second, (Point{120, 80}));
}
