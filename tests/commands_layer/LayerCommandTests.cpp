/*
 * Tests for the layer commands: duplicate, delete, select all, group and ungroup, stacking order,
 * hide, lock, timeline reset, insert, and copying and pasting properties. Each test builds a scene
 * with the fixture helpers, points the FakeEditContext's selection at some layers, calls the
 * command and checks the layer tree, the selection, the undo title and the stack count. Stale ids,
 * spread selections and renditions show which commands still record a step and which refuse with a
 * beep. Group and ungroup are also checked by evaluating the scene before and after and comparing
 * where each drawn layer lands.
 */
#include "Fixtures.h"
#include "support/FakeEditContext.h"

#include "commands/LayerClipboard.h"
#include "commands/LayerCommands.h"
#include "commands/LayerStyleClipboard.h"
#include "model/LayerLookup.h"
#include "render/eval/SceneEvaluator.h"

#include <gtest/gtest.h>

#include <map>

using namespace knt;
using namespace knt::test;

namespace {

// Layers named A onward, placed at (10i, 5i) in document order, with their ids kept in that order.
struct Abcde {
    FakeEditContext ctx;
    std::vector<Uuid> ids;
    explicit Abcde(int count = 5)
    {
        std::vector<Layer> layers;
        for (int i = 0; i < count; ++i) {
            layers.push_back(named(std::string(1, char('A' + i)), 10.0 * i, 5.0 * i));
            ids.push_back(layers.back().id);
        }
        // The context starts from its default document, which is then replaced by the built scene.
        ctx.doc = documentWith(layers);
    }
    std::vector<std::string> top() { return names(ctx.layers()); }
};

// Where every drawn layer lands: its box's mapping to the scene, by layer id.
void collectPlacements(const std::vector<DrawNode>& nodes, std::map<Uuid, Affine>& out)
{
    // Group nodes are only walked, never recorded, so the map holds exactly the drawn non-group
    // layers.
    for (const DrawNode& node : nodes) {
        if (node.composition == Composition::Group)
            collectPlacements(node.children, out);
        else
            out[node.layer->id] = node.layer->transform.affine(node.layer->size);
    }
}

std::map<Uuid, Affine> placements(const TweenScene& scene, double t)
{
    std::map<Uuid, Affine> out;
    // The scene is evaluated at time t with empty options, so animated values are the ones shown
    // at t.
    collectPlacements(evaluateScene(scene, t, {}).nodes, out);
    return out;
}

} // namespace

TEST(DuplicateCommand, CopyInFrontWithOffsetKeyframesAndSelection)
{
    Layer card = named("Card", 100, 50);
    card.keyframes.push_back(numberKey(AnimatableProperty::x, 0, 100));
    card.keyframes.push_back(numberKey(AnimatableProperty::opacity, 1, 0.5));
    card.isLocked = true;
    FakeEditContext ctx(documentWith({card, named("Other")}));
    ctx.selection = {card.id};
    duplicateSelected(ctx);

    // The copy is placed directly after its original, ahead of Other.
    ASSERT_EQ(names(ctx.layers()), (std::vector<std::string>{"Card", "Card Copy", "Other"}));
    const Layer& copy = ctx.layers()[1];
    EXPECT_NE(copy.id, card.id);
    // The copy is shifted 20 points on each axis, and the x key is shifted with it, from 100 to
    // 120.
    EXPECT_EQ(copy.transform.x, 120);
    EXPECT_EQ(copy.transform.y, 70);
    EXPECT_EQ(*copy.keyframes[0].value.asNumber(), 120);
    EXPECT_EQ(*copy.keyframes[1].value.asNumber(), 0.5); // other properties untouched
    EXPECT_NE(copy.keyframes[0].id, card.keyframes[0].id);
    EXPECT_TRUE(copy.isLocked);
    EXPECT_EQ(ctx.selection, OrderedSet<Uuid>{copy.id});
    EXPECT_EQ(ctx.undoTitle(), "Duplicate Layer");

    ctx.stack.undo();
    EXPECT_EQ(names(ctx.layers()), (std::vector<std::string>{"Card", "Other"}));

    // In place: same position and values.
    FakeEditContext inPlace(documentWith({card}));
    inPlace.selection = {card.id};
    // Passing false copies without the offset, so position and keys match the original.
    duplicateSelected(inPlace, false);
    EXPECT_EQ(inPlace.layers()[1].transform.x, 100);
    EXPECT_EQ(*inPlace.layers()[1].keyframes[0].value.asNumber(), 100);
}

TEST(DuplicateCommand, SeveralSiblingsAlternateAndGroupsCopyOnce)
{
    Abcde f(3);
    f.ctx.selection = {f.ids[0], f.ids[2]};
    duplicateSelected(f.ctx);
    // Each copy follows its own original, and the selection becomes the copies, with A Copy first.
    EXPECT_EQ(f.top(), (std::vector<std::string>{"A", "A Copy", "B", "C", "C Copy"}));
    EXPECT_EQ(f.ctx.undoTitle(), "Duplicate Layers");
    ASSERT_EQ(f.ctx.selection.size(), 2u);
    EXPECT_EQ(f.ctx.selection.items()[0], f.ctx.layers()[1].id);

    // A group and its child: only the group is copied; children keep names and positions.
    Layer child = named("child", 5, 6);
    Layer group = groupOf("G", {child});
    FakeEditContext ctx(documentWith({group}));
    ctx.selection = {group.id, child.id};
    duplicateSelected(ctx);
    // Selecting a group and its child copies the group once; the child copy keeps its name and
    // position but gets a new id.
    ASSERT_EQ(names(ctx.layers()), (std::vector<std::string>{"G", "G Copy"}));
    const Layer& copiedChild = ctx.layers()[1].children.at(0);
    EXPECT_EQ(copiedChild.name, "child");
    EXPECT_EQ(copiedChild.transform.x, 5);
    EXPECT_NE(copiedChild.id, child.id);
    EXPECT_EQ(ctx.layers()[0].children.size(), 1u);

    // A stale selection still records its step and keeps the selection.
    FakeEditContext stale(documentWith({named("A")}));
    const Uuid gone = Uuid::random();
    stale.selection = {gone};
    // The selected id does not exist, yet one step is recorded and the selection is left as it
    // was.
    duplicateSelected(stale);
    EXPECT_EQ(stale.stack.count(), 1);
    EXPECT_EQ(stale.selection, OrderedSet<Uuid>{gone});
}

TEST(DeleteCommand, RemovesClearsAndRefusesRenditions)
{
    Abcde f;
    f.ctx.selection = {f.ids[1], f.ids[3]};
    deleteSelected(f.ctx);
    // B and D go, and the selection is cleared.
    EXPECT_EQ(f.top(), (std::vector<std::string>{"A", "C", "E"}));
    EXPECT_TRUE(f.ctx.selection.empty());
    EXPECT_EQ(f.ctx.undoTitle(), "Delete Layers");

    // A rendition at depth 2 among the selection: one beep, nothing deleted, no step.
    Layer rendition = named("pip");
    rendition.pipRendition = true;
    Layer zoom = groupOf("Zoom", {rendition}, LayerKind::zoom);
    Layer outer = groupOf("Outer", {zoom});
    Layer plain = named("Plain");
    FakeEditContext ctx(documentWith({outer, plain}));
    // The rendition sits two groups down; one such layer in the selection stops the whole delete.
    ctx.selection = {plain.id, rendition.id};
    deleteSelected(ctx);
    EXPECT_EQ(ctx.beeps, 1);
    EXPECT_EQ(ctx.stack.count(), 0);
    EXPECT_EQ(ctx.layers().size(), 2u);
    EXPECT_EQ(ctx.selection.size(), 2u);

    // The layer holding a rendition is deleted with it.
    ctx.selection = {zoom.id};
    // Deleting the zoom layer that holds the rendition is allowed and removes the rendition with
    // it.
    deleteSelected(ctx);
    EXPECT_EQ(ctx.beeps, 1);
    EXPECT_TRUE(ctx.layers()[0].children.empty());
    EXPECT_EQ(ctx.undoTitle(), "Delete Layer");
}

TEST(SelectAllCommand, TopLevelOnlyWithoutStep)
{
    Layer a = named("A"), b = named("B");
    Layer g = groupOf("G", {a, b});
    Layer h = named("H");
    h.isHidden = true;
    FakeEditContext ctx(documentWith({g, h}));
    selectAllLayers(ctx);
    // Only top-level layers are selected, hidden ones included, and no step is recorded.
    EXPECT_EQ(ctx.selection, (OrderedSet<Uuid>{g.id, h.id}));
    EXPECT_EQ(ctx.stack.count(), 0);
}

TEST(GroupCommand, GroupsWhereTheFrontmostStoodAndUngroupRestoresFrames)
{
    Abcde f;
    // B gets an x animation from 0 to 300 and D a rotation and scale, so the placement check
    // covers both keys and transforms.
    f.ctx.layers()[1].keyframes.push_back(numberKey(AnimatableProperty::x, 0, 0));
    f.ctx.layers()[1].keyframes.push_back(numberKey(AnimatableProperty::x, 2, 300));
    f.ctx.layers()[3].transform.rotation = 30;
    f.ctx.layers()[3].transform.scaleX = 2;
    const TweenScene original = f.ctx.scene();
    // The selection lists D first, yet the group holds B then D in stacking order and takes D's
    // place in front, between C and E.
    f.ctx.selection = {f.ids[3], f.ids[1]};
    groupSelection(f.ctx);
    ASSERT_EQ(f.top(), (std::vector<std::string>{"A", "C", "Group", "E"}));
    const Layer& group = f.ctx.layers()[2];
    EXPECT_EQ(names(group.children), (std::vector<std::string>{"B", "D"}));
    EXPECT_EQ(group.fill, (ColorRGBA{0, 0, 0, 0}));
    EXPECT_EQ(f.ctx.selection, OrderedSet<Uuid>{group.id});
    EXPECT_EQ(f.ctx.undoTitle(), "Group");

    // Ungrouping happens with the playhead between B's keys, at 1.3 s.
    f.ctx.playheadSeconds = 1.3;
    ungroupSelection(f.ctx);
    // The children return where the group stood, in order, and become the selection.
    EXPECT_EQ(f.top(), (std::vector<std::string>{"A", "C", "B", "D", "E"}));
    EXPECT_EQ(f.ctx.selection, (OrderedSet<Uuid>{f.ids[1], f.ids[3]}));
    EXPECT_EQ(f.ctx.undoTitle(), "Ungroup");
    // Every frame draws as before.
    for (double t : {0.0, 0.7, 1.3, 2.0}) {
        const auto before = placements(original, t);
        const auto after = placements(f.ctx.scene(), t);
        ASSERT_EQ(before.size(), 5u);
        ASSERT_EQ(after.size(), 5u);
        for (const auto& [id, a] : before) {
            const Affine& b = after.at(id);
            for (auto [x, y] : {std::pair{a.a, b.a}, {a.b, b.b}, {a.c, b.c}, {a.d, b.d}, {a.tx, b.tx}, {a.ty, b.ty}})
                EXPECT_NEAR(x, y, 1e-9) << "at " << t;
        }
    }
}

TEST(GroupCommand, EdgesOfGroupAndUngroup)
{
    {
        Abcde f;
        f.ctx.selection = {f.ids[4]};
        groupSelection(f.ctx);
        // A single selected layer is wrapped where it stood, here at the front.
        EXPECT_EQ(f.top(), (std::vector<std::string>{"A", "B", "C", "D", "Group"}));
    }
    {
        Abcde f;
        // A selection that is spread out or holds a missing id records a Group step but changes
        // nothing and keeps the selection.
        f.ctx.selection = {f.ids[0], Uuid::random()}; // spread/stale: step, no change
        groupSelection(f.ctx);
        EXPECT_EQ(f.top(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
        EXPECT_EQ(f.ctx.undoTitle(), "Group");
        EXPECT_EQ(f.ctx.selection.size(), 2u);
    }
    {
        // A group at x 100 holding a child at (10, 10); G1 holding selected G2 keeps G2 a group.
        Layer inner = groupOf("G2", {named("deep", 1, 1)});
        Layer child = named("child", 10, 10);
        Layer g1 = groupOf("G1", {child, inner});
        g1.transform.x = 100;
        Layer empty = groupOf("Empty", {});
        FakeEditContext ctx(documentWith({g1, empty}));
        ctx.selection = {g1.id, inner.id};
        ungroupSelection(ctx);
        ASSERT_EQ(names(ctx.layers()), (std::vector<std::string>{"child", "G2", "Empty"}));
        // The child's x is made absolute, 100 + 10 = 110; y stays 10 because G1 is at y 0.
        EXPECT_EQ(ctx.layers()[0].transform.x, 110);
        EXPECT_EQ(ctx.layers()[0].transform.y, 10);
        // G2 was selected along with G1, yet only G1 is ungrouped and G2 comes out still a group.
        EXPECT_EQ(ctx.layers()[1].kind, LayerKind::group);
        EXPECT_EQ(ctx.selection, (OrderedSet<Uuid>{child.id, inner.id}));

        // An empty group disappears, frees nothing, selection stays.
        ctx.selection = {empty.id};
        ungroupSelection(ctx);
        EXPECT_EQ(ctx.layers().size(), 2u);
        EXPECT_EQ(ctx.selection, OrderedSet<Uuid>{empty.id});
    }
}

TEST(StackingOrder, CommandTable)
{
    struct Case {
        void (*command)(EditContext&);
        int selected;
        std::vector<std::string> expected;
        const char* title; // nullptr: no step
    };
    // From the middle of A, B, C, each command moves B one place or to the end. At the end, to
    // front or to back records no step, while a one-place move records a step that changes
    // nothing.
    const Case cases[] = {
        {bringForward, 1, {"A", "C", "B"}, "Bring Forward"},
        {sendBackward, 1, {"B", "A", "C"}, "Send Backward"},
        {bringToFront, 1, {"A", "C", "B"}, "Bring to Front"},
        {sendToBack, 1, {"B", "A", "C"}, "Send to Back"},
        {bringToFront, 2, {"A", "B", "C"}, nullptr},
        {bringForward, 2, {"A", "B", "C"}, "Bring Forward"},
        {sendToBack, 0, {"A", "B", "C"}, nullptr},
        {sendBackward, 0, {"A", "B", "C"}, "Send Backward"},
    };
    for (const Case& c : cases) {
        Abcde f(3);
        f.ctx.selection = {f.ids[static_cast<std::size_t>(c.selected)]};
        c.command(f.ctx);
        EXPECT_EQ(f.top(), c.expected) << c.title;
        if (c.title) {
            EXPECT_EQ(f.ctx.undoTitle(), c.title);
            f.ctx.stack.undo();
            EXPECT_EQ(f.top(), (std::vector<std::string>{"A", "B", "C"}));
        } else {
            EXPECT_EQ(f.ctx.stack.count(), 0);
        }
    }

    // Inside a group: forward swaps with the next child; to front does nothing.
    Layer c1 = named("c1"), c2 = named("c2"), c3 = named("c3");
    FakeEditContext ctx(documentWith({groupOf("G", {c1, c2, c3}), named("X")}));
    ctx.selection = {c2.id};
    // Inside a group, bringing to front records no step.
    bringToFront(ctx);
    EXPECT_EQ(ctx.stack.count(), 0);
    bringForward(ctx);
    EXPECT_EQ(names(ctx.layers()[0].children), (std::vector<std::string>{"c1", "c3", "c2"}));
    // With two selected, the first selected moves; the selection stays.
    ctx.selection = {c1.id, c3.id};
    // With c1 and c3 selected, only c1 moves: it is already at the back, so nothing changes, then
    // forward swaps it with c3.
    sendBackward(ctx);
    EXPECT_EQ(names(ctx.layers()[0].children), (std::vector<std::string>{"c1", "c3", "c2"}));
    bringForward(ctx);
    EXPECT_EQ(names(ctx.layers()[0].children), (std::vector<std::string>{"c3", "c1", "c2"}));
    EXPECT_EQ(ctx.selection, (OrderedSet<Uuid>{c1.id, c3.id}));
}

TEST(HideLockReset, FlagsFollowTheFirstSelected)
{
    Layer hidden = named("hidden");
    hidden.isHidden = true;
    Layer visible = named("visible");
    Layer child = named("child");
    Layer group = groupOf("G", {child});
    FakeEditContext ctx(documentWith({hidden, visible, group}));

    ctx.selection = {visible.id};
    toggleHideForSelection(ctx);
    EXPECT_EQ(ctx.undoTitle(), "Hide Layers");
    EXPECT_TRUE(ctx.layers()[1].isHidden);
    toggleHideForSelection(ctx);
    EXPECT_EQ(ctx.undoTitle(), "Show Layers");
    EXPECT_FALSE(ctx.layers()[1].isHidden);

    // The flag follows the first selected layer: hidden is first, so everything selected is shown.
    ctx.selection = {hidden.id, visible.id, child.id};
    toggleHideForSelection(ctx);
    EXPECT_FALSE(ctx.layers()[0].isHidden);
    EXPECT_FALSE(ctx.layers()[1].isHidden);
    // Now visible is first, so all three are hidden, the nested child too; the group itself was
    // not selected and stays shown.
    ctx.selection = {visible.id, hidden.id, child.id};
    toggleHideForSelection(ctx);
    EXPECT_TRUE(ctx.layers()[0].isHidden && ctx.layers()[1].isHidden && ctx.layers()[2].children[0].isHidden);
    EXPECT_FALSE(ctx.layers()[2].isHidden);

    ctx.selection = {group.id};
    // Locking a group does not lock its children.
    toggleLockForSelection(ctx);
    EXPECT_EQ(ctx.undoTitle(), "Lock Layers");
    EXPECT_TRUE(ctx.layers()[2].isLocked);
    EXPECT_FALSE(ctx.layers()[2].children[0].isLocked);
    toggleLockForSelection(ctx);
    EXPECT_EQ(ctx.undoTitle(), "Unlock Layers");

    const int steps = ctx.stack.count();
    // If the first selected id is missing, neither toggle changes anything or records a step.
    ctx.selection = {Uuid::random(), visible.id}; // first id gone: nothing at all
    toggleHideForSelection(ctx);
    toggleLockForSelection(ctx);
    EXPECT_EQ(ctx.stack.count(), steps);
}

TEST(HideLockReset, ResetTimelineClearsItemsAndRestoresTheClip)
{
    Layer video = named("video");
    video.kind = LayerKind::video;
    video.videoDuration = 12;
    video.videoClip = VideoClip(3, 8, 2, VideoEndBehavior::loop);
    video.videoClip.sourceTrimLength = 4;
    video.spans.push_back(TimeSpan(0, 1));
    video.pulses.push_back(Pulse(1));
    video.keyframes.push_back(numberKey(AnimatableProperty::x, 1, 5));
    Layer noLength = video;
    noLength.id = Uuid::random();
    noLength.videoDuration = 0;
    Layer rect = named("rect");
    rect.videoClip = VideoClip(1, 2);
    const Uuid clipID = video.videoClip.id;
    FakeEditContext ctx(documentWith({video, noLength, rect}));

    ctx.selection = {video.id};
    // Spans, pulses and keyframes are cleared, and the clip is reset to run from 0 for the full
    // 12-second source with end behavior end, keeping its id and trim length.
    resetTimelineForSelection(ctx);
    const Layer& v = ctx.layers()[0];
    EXPECT_EQ(ctx.undoTitle(), "Reset Timeline");
    EXPECT_TRUE(v.spans.empty() && v.pulses.empty() && v.keyframes.empty());
    EXPECT_EQ(v.videoClip.sceneStart, 0);
    EXPECT_EQ(v.videoClip.sceneEnd, 12);
    EXPECT_EQ(v.videoClip.sourceStart, 0);
    EXPECT_EQ(v.videoClip.endBehavior, VideoEndBehavior::end);
    EXPECT_EQ(v.videoClip.id, clipID);
    EXPECT_EQ(v.videoClip.sourceTrimLength, 4);

    // Without a known video length the clip still starts at 0 but keeps its end of 8; the
    // rectangle's clip is left untouched; with two layers the title is plural.
    ctx.selection = {noLength.id, rect.id};
    resetTimelineForSelection(ctx);
    EXPECT_EQ(ctx.undoTitle(), "Reset Timelines");
    EXPECT_EQ(ctx.layers()[1].videoClip.sceneStart, 0);
    EXPECT_EQ(ctx.layers()[1].videoClip.sceneEnd, 8);
    EXPECT_EQ(ctx.layers()[2].videoClip.sceneStart, 1);

    // Two undos bring back the video's keyframe and its clip start of 3.
    ctx.stack.undo();
    ctx.stack.undo();
    EXPECT_EQ(ctx.layers()[0].keyframes.size(), 1u);
    EXPECT_EQ(ctx.layers()[0].videoClip.sceneStart, 3);
}

TEST(InsertCommand, KindsNamesPlacesAndTypedUserInfo)
{
    Layer seven = named("Rectangle 7");
    FakeEditContext ctx(documentWith({}));
    // The kind must come as a typed LayerKind. The rectangle is 200 × 200 and centred in the 1920
    // × 1080 scene: (960 − 100, 540 − 100) = (860, 440).
    handleInsertLayerOfKind(ctx, {{"kind", QVariant::fromValue(LayerKind::rectangle)}});
    ASSERT_EQ(ctx.layers().size(), 1u);
    const Layer& r = ctx.layers()[0];
    EXPECT_EQ(r.name, "Rectangle 1");
    EXPECT_EQ(r.transform.x, 860);
    EXPECT_EQ(r.transform.y, 440);
    EXPECT_EQ(r.size, (Size{200, 200}));
    EXPECT_EQ(r.cornerRadius, 12);
    EXPECT_EQ(ctx.selection, OrderedSet<Uuid>{r.id});
    EXPECT_EQ(ctx.undoTitle(), "Add Rectangle");

    ctx.layers().push_back(groupOf("G", {seven}));
    ctx.selection = {seven.id};
    // The new number is one past the highest Rectangle number found, even inside a group, and the
    // layer is added at top level.
    insertLayer(ctx, LayerKind::rectangle, {960, 540});
    EXPECT_EQ(ctx.layers().back().name, "Rectangle 8"); // top level, despite the grouped selection

    insertLayer(ctx, LayerKind::gradientField, {960, 540});
    EXPECT_EQ(ctx.layers().back().name, "Gradientfield 1");
    EXPECT_EQ(ctx.undoTitle(), "Add Gradientfield");

    insertLayer(ctx, LayerKind::line, {960, 540});
    const Layer& line = ctx.layers().back();
    EXPECT_EQ(line.transform.x, 860);
    EXPECT_EQ(line.transform.y, 500);
    // The line is 200 wide with its points at y 40, so centring on y 540 gives y 500.
    EXPECT_EQ(line.linePoints, (std::vector<Point>{{0, 40}, {200, 40}}));
    EXPECT_TRUE(line.lineArrowEnd && !line.lineArrowStart);
    EXPECT_EQ(line.strokeWidth, 3);

    insertLayer(ctx, LayerKind::text, {960, 540});
    EXPECT_EQ(ctx.layers().back().text, "Text");
    EXPECT_EQ(ctx.layers().back().name, "Text 1");

    handleInsertLayerOfKind(ctx,
                            {{"kind", QVariant::fromValue(LayerKind::cursor)},
                             {"cursorVariant", QVariant::fromValue(CursorVariant::pointer)}});
    const Layer& cursor = ctx.layers().back();
    EXPECT_EQ(cursor.name, "Pointer");
    EXPECT_EQ(cursor.cursorVariant, CursorVariant::pointer);
    EXPECT_EQ(cursor.size, (Size{32, 32}));
    // A 32 × 32 cursor centred on (960, 540) starts at (944, 524).
    EXPECT_EQ(cursor.transform.x, 944);
    EXPECT_EQ(cursor.transform.y, 524);
    EXPECT_EQ(ctx.undoTitle(), "Add Cursor");
    // The variant given as a string is not used, so the layer gets the generic name Cursor 1.
    handleInsertLayerOfKind(
        ctx, {{"kind", QVariant::fromValue(LayerKind::cursor)}, {"cursorVariant", QStringLiteral("pointer")}});
    EXPECT_EQ(ctx.layers().back().name, "Cursor 1");
    EXPECT_EQ(ctx.undoTitle(), "Add Cursor");

    // Anything but a typed kind is ignored.
    const int steps = ctx.stack.count();
    handleInsertLayerOfKind(ctx, {{"kind", QStringLiteral("rectangle")}});
    handleInsertLayerOfKind(ctx, {{"kind", 0}});
    handleInsertLayerOfKind(ctx, {});
    EXPECT_EQ(ctx.stack.count(), steps);

    // Image and video hand over, at the scene centre.
    handleInsertLayerOfKind(ctx, {{"kind", QVariant::fromValue(LayerKind::image)}});
    // The chooser was cancelled, so nothing is imported.
    EXPECT_EQ(ctx.lastChooserMessage, "Choose images to add to the scene.");
    EXPECT_TRUE(ctx.importedFiles.empty()); // cancelled
    ctx.imageFilesToChoose = {"/a.png", "/b.png", "/c.png"};
    handleInsertLayerOfKind(ctx, {{"kind", QVariant::fromValue(LayerKind::image)}});
    // The three chosen files go in one import call, placed at the scene centre.
    ASSERT_EQ(ctx.importedFiles.size(), 1u);
    EXPECT_EQ(ctx.importedFiles[0].first.size(), 3);
    EXPECT_EQ(ctx.importedFiles[0].second, (Point{960, 540}));
    handleInsertLayerOfKind(ctx, {{"kind", QVariant::fromValue(LayerKind::video)}});
    EXPECT_EQ(ctx.videoInserts.size(), 1u);
    // Image and video inserts are handed on and record no steps here.
    EXPECT_EQ(ctx.stack.count(), steps);
}

TEST(PropertiesClipboard, CopyFromGroupedLayerPasteKeepsKindAndFont)
{
    Layer text = named("T", 7, 8, 50, 20);
    text.kind = LayerKind::text;
    text.fontName = "Inter-Bold";
    text.fontSize = 40;
    text.opacity = 0.25;
    text.fill = {1, 0, 0, 1};
    text.transform.rotation = 15;
    text.cursorHoverOverride = std::nullopt;
    Layer rect = named("R", 100, 100, 300, 300);
    rect.fontName = "Keep";
    rect.cursorHoverOverride = CursorVariant::grab;
    Layer rect2 = named("R2", 500, 500);
    FakeEditContext ctx(documentWith({groupOf("G", {text}), rect, rect2}));

    int told = 0;
    // The listener counts two notices: one from clearing the snapshot and one from the copy.
    const int token = LayerStyleClipboard::shared().addChangeListener([&] { ++told; });
    LayerStyleClipboard::shared().setSnapshot(std::nullopt);
    ctx.selection = {rect.id};
    // With no snapshot, pasting records no step.
    pasteProperties(ctx, false);
    EXPECT_EQ(ctx.stack.count(), 0);

    // The first selected id is missing, so the properties come from the text layer inside G.
    ctx.selection = {Uuid::random(), text.id};
    copyProperties(ctx);
    EXPECT_EQ(told, 2);
    LayerStyleClipboard::shared().removeChangeListener(token);
    ASSERT_TRUE(LayerStyleClipboard::shared().hasSnapshot());

    ctx.selection = {rect.id};
    pasteProperties(ctx, false);
    const Layer& r = ctx.layers()[1];
    EXPECT_EQ(ctx.undoTitle(), "Paste Properties");
    // The target keeps its kind and font, since font is text-only, and its own position and size;
    // opacity, fill, rotation and the empty hover override are copied.
    EXPECT_EQ(r.kind, LayerKind::rectangle);
    EXPECT_EQ(r.fontName, "Keep");
    EXPECT_EQ(r.opacity, 0.25);
    EXPECT_EQ(r.fill, (ColorRGBA{1, 0, 0, 1}));
    EXPECT_EQ(r.transform.rotation, 15);
    EXPECT_EQ(r.transform.x, 100);
    EXPECT_EQ(r.size, (Size{300, 300}));
    EXPECT_FALSE(r.cursorHoverOverride.has_value());

    ctx.selection = {rect.id, rect2.id};
    // With true, position and size are copied as well, onto each selected layer.
    pasteProperties(ctx, true);
    EXPECT_EQ(ctx.undoTitle(), "Paste Properties + Position & Size");
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(ctx.layers()[i].transform.x, 7);
        EXPECT_EQ(ctx.layers()[i].size, (Size{50, 20}));
    }
}

TEST(PropertiesClipboard, KindSpecificFieldsOnlyOntoTheSameKind)
{
    Layer cursorA = named("Arrow");
    cursorA.kind = LayerKind::cursor;
    cursorA.cursorVariant = CursorVariant::wait;
    Layer cursorB = named("Pointer");
    cursorB.kind = LayerKind::cursor;
    cursorB.cursorVariant = CursorVariant::pointer;
    LayerStyleSnapshot snap(cursorA);
    // Between layers of the same kind, the variant is copied; the name stays and no longer follows
    // the variant.
    snap.apply(cursorB, false);
    EXPECT_EQ(cursorB.cursorVariant, CursorVariant::wait);
    EXPECT_FALSE(cursorB.nameFollowsCursorVariant);
    EXPECT_EQ(cursorB.name, "Pointer");

    Layer g1 = groupOf("G1", {named("c")});
    g1.groupLayout = GroupLayout::horizontal;
    g1.groupGap = 30;
    Layer g2 = groupOf("G2", {});
    g2.groupSizeMode = GroupSizeMode::fixed;
    LayerStyleSnapshot(g1).apply(g2, false);
    EXPECT_EQ(g2.groupLayout, GroupLayout::horizontal);
    EXPECT_EQ(g2.groupGap, 30);
    EXPECT_EQ(g2.groupSizeMode, GroupSizeMode::fixed);
    // Layout settings go from group to group, but children never do.
    EXPECT_TRUE(g2.children.empty());

    Layer line = named("L");
    line.kind = LayerKind::line;
    line.lineCurved = true;
    Layer rect = named("R");
    LayerStyleSnapshot(line).apply(rect, false);
    // Line settings are not applied to a layer of another kind.
    EXPECT_FALSE(rect.lineCurved);
}

// A file holds groups 64 levels deep; the writer refuses more. Group and Paste refuse to go past
// that (a beep, no step, nothing changed), so every later save still works.
TEST(GroupCommand, NeverNestsDeeperThanAFileHolds)
{
    Layer leaf = named("leaf");
    FakeEditContext ctx(documentWith({leaf}));
    ctx.selection = {leaf.id};
    // Each group call makes the new group the selection, so kMaxLayerDepth calls nest the leaf
    // that many levels down.
    for (int i = 0; i < kMaxLayerDepth; ++i)
        groupSelection(ctx); // the new group becomes the selection
    int levels = 0;
    // The depth is counted by following first children until a layer without children is reached.
    for (const Layer* l = &ctx.layers()[0]; !l->children.empty(); l = &l->children[0])
        ++levels;
    ASSERT_EQ(levels, kMaxLayerDepth);
    EXPECT_EQ(ctx.beeps, 0);
    EXPECT_NO_THROW(ctx.doc.encodedData());

    const int steps = ctx.stack.count();
    const Json before = ctx.scene().toJson();
    groupSelection(ctx);
    EXPECT_EQ(ctx.beeps, 1);
    EXPECT_EQ(ctx.stack.count(), steps);
    // One more level is refused: a beep, no step, and a scene whose JSON is unchanged.
    EXPECT_EQ(ctx.scene().toJson(), before);
    EXPECT_NO_THROW(ctx.doc.encodedData());

    // The deep group pasted beside itself is still savable; grouping the copy is refused.
    copySelection(ctx);
    // The pasted copy adds no depth, so paste succeeds as one step; the copy becomes the
    // selection, and grouping it is refused with a second beep.
    pasteSelection(ctx);
    ASSERT_EQ(ctx.layers().size(), 2u);
    EXPECT_EQ(ctx.stack.count(), steps + 1);
    groupSelection(ctx);
    EXPECT_EQ(ctx.beeps, 2);
    EXPECT_EQ(ctx.layers().size(), 2u);
    EXPECT_NO_THROW(ctx.doc.encodedData());
}
