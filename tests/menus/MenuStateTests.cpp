/*
 * Tests MenuState, the record built from a scene, a layer selection and timeline counts that
 * decides which commands are enabled and how they are titled. Fixture holds a scene of three
 * rectangles and a group of three children, and computes states through computeMenuState. The memo
 * test checks that computeMenuState, reusing one MenuStateMemo across edits, agrees with the
 * standalone searches canGroupLayers, canUngroupLayers, zOrderAvailability and
 * contextActionAvailability. The last test passes states through viewOf for each command row to
 * check enablement and titles.
 */
#include "core/CommandNames.h"
#include "window/CommandTable.h"
#include "window/MenuState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace knt {
namespace {

// Builds a layer of the given kind; the tests rely on each built layer having its own id.
Layer layer(LayerKind kind = LayerKind::rectangle)
{
    Layer l;
    l.kind = kind;
    return l;
}

struct Fixture {
    TweenScene scene;
    // a, b, c and g are copies. The scene holds separate copies with the same ids, so edits to
    // scene.layers do not reach these members.
    Layer a = layer(), b = layer(), c = layer(), g = layer(LayerKind::group);
    Fixture()
    {
        // g gets its children before it is copied into the scene, so scene.layers[3] carries them.
        g.children = {layer(), layer(), layer()};
        scene.layers = {a, b, c, g};
    }
    // ids is taken by value and its address is stored in the input; computeMenuState runs before
    // this returns, so the pointer is valid for the whole call.
    MenuState state(OrderedSet<Uuid> ids, int timeline = 0, int spans = 0, bool clip = false) const
    {
        MenuStateInput in;
        in.scene = &scene;
        in.selectedLayerIDs = &ids;
        in.timelineSelectionCount = timeline;
        in.selectedSpanCount = spans;
        in.hasPropertiesClipboard = clip;
        return computeMenuState(in);
    }
};

TEST(MenuState, StackingOrder)
{
    TweenScene three;
    three.layers = {layer(), layer(), layer()};
    const auto& t = three.layers;
    using Z = ZOrderAvailability;
    // {forward, backward, front, back}
    EXPECT_EQ(zOrderAvailability(t[0].id, t), (Z{true, false, true, false}));
    EXPECT_EQ(zOrderAvailability(t[1].id, t), (Z{true, true, true, true}));
    EXPECT_EQ(zOrderAvailability(t[2].id, t), (Z{false, true, false, true}));
    Fixture f;
    const auto& kids = f.scene.layers[3].children;
    // Children of a group get forward and backward among their siblings only; front and back stay
    // false even for the first child.
    EXPECT_EQ(zOrderAvailability(kids[0].id, f.scene.layers), (Z{true, false, false, false}));
    EXPECT_EQ(zOrderAvailability(kids[1].id, f.scene.layers), (Z{true, true, false, false}));
    // With no layer every flag is false.
    EXPECT_EQ(zOrderAvailability(std::nullopt, f.scene.layers), Z{});
}

TEST(MenuState, GroupUngroupResetNameAndCounts)
{
    Fixture f;
    const Uuid child = f.scene.layers[3].children[0].id;
    // Two top-level siblings can be grouped. Mixing a top-level layer with a nested child, adding
    // an unknown id, or selecting nothing cannot be grouped.
    EXPECT_TRUE(*f.state({f.a.id, f.b.id}).canGroupSelection);
    EXPECT_FALSE(*f.state({f.a.id, child}).canGroupSelection);
    EXPECT_FALSE(*f.state({f.a.id, Uuid::random()}).canGroupSelection);
    EXPECT_FALSE(*f.state({}).canGroupSelection);
    // A selected group, here with one of its children also selected, allows Ungroup; a lone
    // rectangle does not.
    EXPECT_TRUE(*f.state({f.g.id, child}).canUngroupSelection);
    EXPECT_FALSE(*f.state({f.a.id}).canUngroupSelection);

    TweenScene media;
    media.layers = {layer(LayerKind::text), layer(LayerKind::image), layer(LayerKind::video)};
    auto reset = [&](OrderedSet<Uuid> ids) { return contextActionAvailability(ids, media, false).canResetName; };
    // Text with image allows Reset Name; image with video does not.
    EXPECT_TRUE(reset({media.layers[1].id, media.layers[0].id}));
    EXPECT_FALSE(reset({media.layers[1].id, media.layers[2].id}));

    // The timeline and span counts pass straight through, and the layer count is taken from the
    // one selected id.
    const MenuState s = f.state({f.a.id}, 3, 2);
    EXPECT_EQ(s.timelineSelectionCount, 3);
    EXPECT_EQ(s.selectedSpanCount, 2);
    EXPECT_EQ(s.selectedLayerCount, 1);
}

TEST(MenuState, FoundLayersAgreeWithTheTreeSearchesAcrossEdits)
{
    // Selections found one by one (few) and by walks (many), top level and nested, with ids no layer
    // has, through one memo kept across edits that move the layers: each state must equal what the
    // searches over the whole tree give.
    TweenScene scene;
    // Every third top-level layer is an image. The group inserted at index 5 holds 20 videos and a
    // nested group, 21 children in all.
    for (int i = 0; i < 30; ++i)
        scene.layers.push_back(layer(i % 3 == 0 ? LayerKind::image : LayerKind::rectangle));
    Layer g = layer(LayerKind::group);
    for (int i = 0; i < 20; ++i)
        g.children.push_back(layer(LayerKind::video));
    g.children.push_back(layer(LayerKind::group));
    scene.layers.insert(scene.layers.begin() + 5, g);
    const auto& top = scene.layers;
    const auto& kids = scene.layers[5].children;
    // Returns the ids of from[begin, end) in index order.
    auto pick = [](const std::vector<Layer>& from, std::size_t begin, std::size_t end) {
        OrderedSet<Uuid> ids;
        for (std::size_t i = begin; i < end; ++i)
            ids.insert(from[i].id);
        return ids;
    };
    // Selections of one, a few and many layers, at the top level and nested; pick(top, 0, 31)
    // spans the whole top level, the group included.
    std::vector<OrderedSet<Uuid>> selections{
        pick(top, 0, 1),  pick(top, 3, 7),  pick(kids, 2, 4),  pick(kids, 0, 21),
        pick(top, 0, 31), pick(top, 0, 12), pick(kids, 0, 18),
    };
    OrderedSet<Uuid> frontFirst; // a range of rows: the top level from the front
    // Inserted from index 28 down to 6, so the first selected id has the highest index; the loop
    // ends after 6, before the unsigned i could wrap.
    for (std::size_t i = 28; i >= 6; --i)
        frontFirst.insert(top[i].id);
    selections.push_back(frontFirst);
    // Seventeen nested layers plus one top-level layer.
    OrderedSet<Uuid> mixed = pick(kids, 0, 17);
    mixed.insert(top[0].id);
    selections.push_back(mixed);
    OrderedSet<Uuid> stale = pick(top, 1, 3);
    // A random id that matches no layer.
    stale.insert(Uuid::random());
    selections.push_back(stale);
    OrderedSet<Uuid> manyStale = pick(top, 6, 24);
    manyStale.insert(Uuid::random());
    selections.push_back(manyStale);

    // One memo serves every call in every round, so positions cached for an earlier selection or
    // before an edit must not leak into a later state.
    MenuStateMemo memo;
    for (int round = 0; round < 3; ++round) {
        for (const OrderedSet<Uuid>& ids : selections) {
            // Twice: the second update finds the layers where the first left them.
            for (int again = 0; again < 2; ++again) {
                MenuStateInput in;
                in.memo = &memo;
                in.scene = &scene;
                in.selectedLayerIDs = &ids;
                const MenuState s = computeMenuState(in);
                EXPECT_EQ(*s.canGroupSelection, canGroupLayers(ids, scene.layers)) << round;
                EXPECT_EQ(*s.canUngroupSelection, canUngroupLayers(ids, scene.layers)) << round;
                // z-order is judged for the first selected id only, in OrderedSet order.
                EXPECT_EQ(*s.zOrderAvailability, zOrderAvailability(ids.first(), scene.layers)) << round;
                EXPECT_EQ(*s.contextActionAvailability, contextActionAvailability(ids, scene, false)) << round;
            }
        }
        // Edits between rounds: the group moves to the back, then a child leaves it for the top.
        if (round == 0) {
            // Rotating [0, 6) around index 5 moves the group from index 5 to index 0, the back,
            // and shifts layers 0 to 4 up by one.
            std::rotate(scene.layers.begin(), scene.layers.begin() + 5, scene.layers.begin() + 6);
        } else if (round == 1) {
            // After round 0 the group is at index 0; its fourth child is copied out, erased from
            // the group, and appended to the top level.
            Layer moved = scene.layers[0].children[3];
            scene.layers[0].children.erase(scene.layers[0].children.begin() + 3);
            scene.layers.push_back(moved);
        }
    }
}

TEST(MenuState, ContextRecordEquality)
{
    ContextActionAvailability one;
    one.selectedCount = 1;
    // One differing field makes two records unequal, and two defaults compare equal.
    EXPECT_NE(one, ContextActionAvailability{});
    EXPECT_EQ(ContextActionAvailability{}, ContextActionAvailability{});
    Fixture f;
    // Nothing selected: the empty record, except the clipboard flag.
    ContextActionAvailability expected;
    expected.hasPropertiesClipboard = true;
    // An empty selection with the clipboard flag set gives a default record with only
    // hasPropertiesClipboard true.
    EXPECT_EQ(*f.state({}, 0, 0, true).contextActionAvailability, expected);
    // The first selected layer is the earliest selected.
    f.scene.layers[1].isHidden = true;
    // scene.layers[1] is b. With {b, a} the first selected is b, so firstIsHidden is true; with
    // {a, b} it is a, so the flag is false. First means the earliest inserted, not the first in
    // scene order.
    EXPECT_EQ(f.state({f.b.id, f.a.id}).contextActionAvailability->firstIsHidden, true);
    EXPECT_EQ(f.state({f.a.id, f.b.id}).contextActionAvailability->firstIsHidden, false);
}

// How the command table's entry posting `name` shows in `state`.
MenuItemView evaluate(const char* name, const MenuState& state)
{
    // An unknown name fails the EXPECT and returns a default view, so the test goes on.
    const CommandRow* row = findCommand(name);
    EXPECT_NE(row, nullptr) << name;
    return row ? viewOf(*row, state) : MenuItemView{};
}

TEST(CommandRowRules, FollowTheState)
{
    // No document window active: every entry that follows the state is disabled but the aligns.
    const MenuState absent;
    const std::set<std::string> aligns{cmd::alignLeft, cmd::alignHCenter, cmd::alignRight,
                                       cmd::alignTop,  cmd::alignVCenter, cmd::alignBottom};
    int ruled = 0;
    for (const CommandRow& row : commandTable()) {
        if (!row.followsState())
            continue;
        ++ruled;
        // row.name is checked before use because a row may have none; only the six aligns stay
        // enabled.
        EXPECT_EQ(viewOf(row, absent).enabled, row.name && aligns.count(row.name)) << row.title;
    }
    // More state-following rows than aligns, so at least one row that is not an align was checked
    // as disabled.
    EXPECT_GT(ruled, int(aligns.size()));
    // Replace Font stays enabled even with no window.
    EXPECT_TRUE(evaluate(cmd::replaceFont, absent).enabled);
    EXPECT_EQ(evaluate(cmd::alignLeft, absent).title, "Align Left");
    EXPECT_EQ(evaluate(cmd::hideToggle, absent).title, "Hide");
    EXPECT_EQ(evaluate(cmd::lockToggle, absent).title, "Lock");

    Fixture f;
    MenuState one = f.state({f.a.id});
    // With exactly one layer selected the aligns read "to Canvas"; with two selected, further
    // down, the plain title returns.
    EXPECT_EQ(evaluate(cmd::alignLeft, one).title, "Align Left to Canvas");
    EXPECT_EQ(evaluate(cmd::alignHCenter, one).title, "Align Horizontal Centers to Canvas");
    EXPECT_TRUE(evaluate(cmd::copyProperties, one).enabled);
    EXPECT_FALSE(evaluate(cmd::pasteProperties, one).enabled);
    EXPECT_FALSE(evaluate(cmd::pastePropertiesPositioned, one).enabled);
    EXPECT_TRUE(evaluate(cmd::pasteProperties, f.state({f.a.id}, 0, 0, true)).enabled);

    // Only the scene's copy of a is hidden. With a and b selected the toggle offers Show with the
    // eye symbol.
    f.scene.layers[0].isHidden = true;
    const MenuItemView hide = evaluate(cmd::hideToggle, f.state({f.a.id, f.b.id}));
    EXPECT_EQ(hide.title, "Show");
    EXPECT_EQ(hide.symbol, "eye");

    // One timeline item enables the move commands, but Dilate needs at least two.
    const MenuState item = f.state({}, 1);
    EXPECT_TRUE(evaluate(cmd::moveToPlayhead, item).enabled);
    EXPECT_TRUE(evaluate(cmd::showMoveModal, item).enabled);
    EXPECT_FALSE(evaluate(cmd::showDilateModal, item).enabled);
    EXPECT_TRUE(evaluate(cmd::showDilateModal, f.state({}, 2)).enabled);

    // A single selected span cannot be distributed or staggered.
    const MenuState span = f.state({}, 1, 1);
    EXPECT_FALSE(evaluate(cmd::distributeSpans, span).enabled);
    EXPECT_FALSE(evaluate(cmd::staggerSpans, span).enabled);

    const MenuState two = f.state({f.a.id, f.b.id});
    // Copy Properties and Rename are enabled with one layer and disabled with two, while Mix &
    // Match is enabled with two.
    EXPECT_FALSE(evaluate(cmd::copyProperties, two).enabled);
    EXPECT_FALSE(evaluate(cmd::renameLayer, two).enabled);
    EXPECT_TRUE(evaluate(cmd::mixAndMatch, two).enabled);
    EXPECT_EQ(evaluate(cmd::alignLeft, two).title, "Align Left");
}

} // namespace
} // namespace knt
