/*
 * Checks how a scene's layers become retime rows. retimeLeafRows walks each layer's spans, pulses,
 * keyframes, waits and video clip, then its children. retimeRows then merges coincident items of
 * one layer into group rows and sorts the result, with an optional frozen id order placed first.
 * The file also checks kind labels, ripple conversions, RetimeSource equality and hashing, and the
 * millisecond group key that decides which rows may merge.
 */
#include "SheetsFixtures.h"

#include "commands/retime/RetimeRows.h"

#include <gtest/gtest.h>

namespace knt::test {
namespace {

// Keeps only the row ids, in order, so a whole ordering can be compared in one assertion.
std::vector<std::string> ids(const std::vector<RetimeRow>& rows)
{
    std::vector<std::string> out;
    for (const RetimeRow& r : rows)
        out.push_back(r.id);
    return out;
}

// Leaf rows follow each layer's own items first, in a fixed order (span, pulse, keyframes, their
// waits, video clip), then its children depth first. The 2–2 clip and the clip on a non-video
// layer add no row, which is why the total is 7.
TEST(RetimeRows, LeavesFollowTheWalkAndTheKindRules)
{
    Layer parent = layerNamed("Parent", LayerKind::group);
    parent.spans = {TimeSpan(3, 1)}; // end before start: duration 0
    parent.pulses = {Pulse(0.5)};
    parent.keyframes = {key(AnimatableProperty::opacity, 0.2, 0.0001), key(AnimatableProperty::x, 0.3, 0.00011)};
    Layer video = layerNamed("Clip", LayerKind::video);
    video.videoClip = VideoClip(1, 4);
    Layer emptyVideo = layerNamed("Empty", LayerKind::video);
    emptyVideo.videoClip = VideoClip(2, 2);
    Layer notVideo = layerNamed("Rect");
    notVideo.videoClip = VideoClip(1, 5);
    Layer deep = layerNamed("Deep");
    deep.pulses = {Pulse(9)};
    video.children = {deep};
    parent.children = {video, emptyVideo, notVideo};
    SheetContext ctx({parent});

    // Leaf rows are never grouped, so each item gives its own row here even where times coincide.
    const std::vector<RetimeRow> leaves = retimeLeafRows(ctx.scene());
    // The ids are read back from the context's layers because the assertions compare against the
    // ids held by the scene.
    const Layer& p = ctx.layers()[0];
    ASSERT_EQ(leaves.size(), 7u);
    EXPECT_EQ(leaves[0].id, "span:" + p.spans[0].id.toString());
    EXPECT_EQ(leaves[0].duration, 0.0);
    EXPECT_EQ(leaves[1].kind, RetimeRow::Kind::pulse);
    EXPECT_FALSE(leaves[1].duration);
    EXPECT_EQ(leaves[2].detail, "Opacity"); // wait 0.0001: no wait row
    EXPECT_EQ(leaves[3].detail, "X");
    // Only the X keyframe, whose wait is 0.00011, gets a wait row; the row id reuses the
    // keyframe's id under the "wait:" prefix.
    EXPECT_EQ(leaves[4].id, "wait:" + p.keyframes[1].id.toString());
    EXPECT_DOUBLE_EQ(*leaves[4].duration, 0.00011);
    EXPECT_EQ(leaves[5].id, "video:" + p.children[0].id.toString());
    // The clip 1–4 gives a duration of 4 − 1 = 3.
    EXPECT_DOUBLE_EQ(*leaves[5].duration, 3);
    EXPECT_EQ(leaves[6].layerName, "Deep"); // a child after its parent, before the next sibling
    ASSERT_TRUE(leaves[0].source);
    EXPECT_TRUE(*leaves[0].source == RetimeSource::span(p.id, p.spans[0].id));

    // An empty scene with no frozen order yields no rows at all.
    EXPECT_TRUE(retimeRows(SheetContext().scene(), std::nullopt).empty());
}

// Items of one layer that share a millisecond start, and for spans a millisecond duration, merge
// into a group row. The same time on another layer does not join them.
TEST(RetimeRows, CoincidentItemsOfOneLayerGroup)
{
    Layer a = layerNamed("A");
    a.keyframes = {key(AnimatableProperty::x, 2.0), key(AnimatableProperty::y, 2.0)};
    a.pulses = {Pulse(1.5), Pulse(1.5)};
    a.spans = {TimeSpan(1.0, 1.5), TimeSpan(1.0, 1.7)};
    Layer b = layerNamed("B");
    b.keyframes = {key(AnimatableProperty::x, 2.0)};
    Layer six = layerNamed("Six");
    for (auto p : {AnimatableProperty::x, AnimatableProperty::y, AnimatableProperty::rotation,
                   AnimatableProperty::opacity, AnimatableProperty::width, AnimatableProperty::height})
        six.keyframes.push_back(key(p, 5.0004));
    Layer near = layerNamed("Near");
    near.pulses = {Pulse(7.0001), Pulse(7.0004), Pulse(8.0004), Pulse(8.0006)};
    SheetContext ctx({a, b, six, near});
    const std::vector<RetimeRow> rows = retimeRows(ctx.scene(), std::nullopt);

    const Layer& la = ctx.layers()[0];
    std::string x = "kf:" + la.keyframes[0].id.toString(), y = "kf:" + la.keyframes[1].id.toString();
    // A group id joins its members' ids in sorted order, hence min before max.
    const std::string groupId = "group:" + std::min(x, y) + "|" + std::max(x, y);
    const RetimeRow* g = findRow(rows, groupId);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->detail, "X, Y");
    EXPECT_FALSE(g->duration);
    EXPECT_FALSE(g->source);
    ASSERT_TRUE(g->children);
    EXPECT_EQ(g->children->size(), 2u);

    int pulseGroups = 0, spanLeaves = 0, sixGroups = 0;
    for (const RetimeRow& r : rows) {
        if (r.kind == RetimeRow::Kind::pulse && r.children && r.layerName == "A") {
            ++pulseGroups;
            EXPECT_EQ(r.detail, "2 items");
        }
        // Both spans start at 1.0 but last 500 and 700 ms, so they stay leaves.
        spanLeaves += r.kind == RetimeRow::Kind::span && !r.children;
        if (r.layerName == "Six") {
            ++sixGroups;
            EXPECT_EQ(r.detail, "6 properties");
        }
        // 7.0001 and 7.0004 both round to 7000 ms and group; the group keeps the first member's
        // start rather than a rounded one.
        if (r.layerName == "Near" && r.children) {
            EXPECT_DOUBLE_EQ(r.start, 7.0001); // first member's exact start
        }
    }
    EXPECT_EQ(pulseGroups, 1);
    EXPECT_EQ(spanLeaves, 2); // durations 500 and 700 ms
    EXPECT_EQ(sixGroups, 1);
    // 8.0004 and 8.0006 fall in different milliseconds.
    int nearRows = 0;
    for (const RetimeRow& r : rows)
        nearRows += r.layerName == "Near";
    EXPECT_EQ(nearRows, 3);
    // Layer B's keyframe at 2.0 stays a leaf.
    EXPECT_TRUE(findRow(rows, "kf:" + ctx.layers()[1].keyframes[0].id.toString()));
}

// Rows sort by start, and equal starts sort by kind label. With a frozen order, the listed ids
// that still exist come first in that order, ids with no row ("gone") are dropped, and the rest
// follow in normal sort order.
TEST(RetimeRows, SortAndFrozenOrder)
{
    Layer a = layerNamed("A");
    a.spans = {TimeSpan(3, 4)};
    a.pulses = {Pulse(3)};
    a.keyframes = {key(AnimatableProperty::x, 3, 1), key(AnimatableProperty::y, 1)};
    SheetContext ctx({a});
    const Layer& l = ctx.layers()[0];
    const std::vector<RetimeRow> rows = retimeRows(ctx.scene(), std::nullopt);
    // Equal starts by kind label: Keyframe, Pulse, Span, Wait.
    EXPECT_EQ(ids(rows),
              (std::vector<std::string>{"kf:" + l.keyframes[1].id.toString(), "kf:" + l.keyframes[0].id.toString(),
                                        "pulse:" + l.pulses[0].id.toString(), "span:" + l.spans[0].id.toString(),
                                        "wait:" + l.keyframes[0].id.toString()}));

    const std::vector<std::string> frozen{rows[3].id, "gone", rows[0].id};
    const std::vector<RetimeRow> held = retimeRows(ctx.scene(), frozen);
    EXPECT_EQ(ids(held), (std::vector<std::string>{rows[3].id, rows[0].id, rows[1].id, rows[2].id, rows[4].id}));
}

TEST(RetimeRows, KindsRipplesAndEquality)
{
    // Labels must match exactly: "Video Clip" parses, while "video" does not.
    EXPECT_EQ(retimeKindFromLabel("Video Clip"), RetimeRow::Kind::videoClip);
    EXPECT_FALSE(retimeKindFromLabel("video"));
    EXPECT_EQ(fromRaw<RetimeRipple>("both"), RetimeRipple::both);
    // Raw ripple values are case-sensitive.
    EXPECT_FALSE(fromRaw<RetimeRipple>("Both"));
    EXPECT_EQ(label(RetimeRipple::before), "Push Before");
    EXPECT_EQ(toTimelineRippleMode(RetimeRipple::off), TimelineRippleMode::none);
    // Only the first preference set gives before, matching the push-before/push-after pair read by
    // the sheets.
    EXPECT_EQ(rippleFromPreferences(true, false), RetimeRipple::before);

    const Uuid layer = Uuid::random(), item = Uuid::random();
    // A video-clip source built from the layer alone compares and hashes equal to this one, which
    // also carries an item id.
    const RetimeSource other{RetimeSource::Case::videoClip, layer, item};
    EXPECT_TRUE(RetimeSource::videoClip(layer) == other);
    // The same ids under different cases are not equal.
    EXPECT_FALSE(RetimeSource::keyframe(layer, item) == RetimeSource::wait(layer, item));
    EXPECT_EQ(RetimeSourceHash{}(RetimeSource::videoClip(layer)), RetimeSourceHash{}(other));
}

// Times whose milliseconds are not finite or leave int64 get no key: their rows never group, and
// computing the key is well defined (no overflowing conversion).
TEST(RetimeRows, HugeOrNonFiniteTimesStayLeaves)
{
    Layer a = layerNamed("A");
    // 1e300 s and 9.3e15 s are 1e303 and 9.3e18 ms, both past the int64 maximum of about 9.22e18,
    // so these equal pulses still give four separate rows.
    a.pulses = {Pulse(1e300), Pulse(1e300), Pulse(9.3e15), Pulse(9.3e15)};
    // An infinite end makes the duration infinite, so this span gets no key either.
    a.spans = {TimeSpan(1, std::numeric_limits<double>::infinity())};
    SheetContext ctx({a});
    const std::vector<RetimeRow> rows = retimeRows(ctx.scene(), std::nullopt);
    EXPECT_EQ(rows.size(), 5u);
    for (const RetimeRow& r : rows)
        EXPECT_FALSE(r.children);
    RetimeRow ok;
    ok.source = std::make_shared<const RetimeSource>(RetimeSource::pulse(Uuid::random(), Uuid::random()));
    ok.start = 1.0625;
    // 1.0625 s is 1062.5 ms, which rounds up to 1063.
    EXPECT_EQ(retimeGroupKey(ok)->startMs, 1063);
    ok.start = 9.2e15; // 9.2e18 ms still fits
    EXPECT_TRUE(retimeGroupKey(ok));
}

} // namespace
} // namespace knt::test
