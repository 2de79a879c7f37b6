/*
 * Checks span arrangement planning. resolveSelectedSpans turns a timeline selection into
 * time-ordered span refs. previewDistributeSpans and previewStaggerSpans compute a SpanPlan of new
 * start and end times without touching the scene. distributeSelectedSpans and staggerSelectedSpans
 * write such a plan as one undo step. The local helpers build refs on a single layer and flatten
 * plans into lists of times, so each expectation reads as plain numbers.
 */
#include "TimelineFixtures.h"

#include "commands/timeline/SpanArrangement.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace knt;
using namespace knt::test;

namespace {

// Each pair becomes a fresh TimeSpan whose own id goes into the ref. The default layer is
// evaluated once per call, so all refs of one call share a layer and keep the given order.
std::vector<ResolvedSpanRef> spansAt(std::vector<std::pair<double, double>> times, Uuid layer = Uuid::random())
{
    std::vector<ResolvedSpanRef> out;
    for (auto [s, e] : times) {
        TimeSpan span(s, e);
        out.push_back({layer, span.id, span});
    }
    return out;
}

std::vector<std::pair<double, double>> times(const SpanPlan& plan)
{
    std::vector<std::pair<double, double>> out;
    for (const SpanPlanEntry& e : plan)
        out.emplace_back(e.start, e.end);
    return out;
}

std::vector<double> starts(const SpanPlan& plan)
{
    std::vector<double> out;
    for (const SpanPlanEntry& e : plan)
        out.push_back(e.start);
    return out;
}

using Times = std::vector<std::pair<double, double>>;

} // namespace

TEST(SpanArrangement, ResolveInTimeOrderWithWalkOrderTies)
{
    Layer a = layerNamed("A"), b = layerNamed("B"), child = layerNamed("child");
    a.spans = {TimeSpan(2, 3), TimeSpan(5, 7)};
    child.spans = {TimeSpan(1, 1.5)};
    b.spans = {TimeSpan(2, 2.5)};
    a.kind = LayerKind::group;
    a.children = {child};
    TweenScene scene;
    scene.layers = {a, b};
    // Of the six items only four resolve: a span is found by its id wherever it sits, so b's ref
    // to a's span and a's ref to the child's span both resolve, while the pulse and the unknown
    // span id are dropped.
    const OrderedSet<TimelineItemRef> sel{
        TimelineItemRef::span(b.id, b.spans[0].id),     TimelineItemRef::span(b.id, a.spans[0].id),
        TimelineItemRef::span(a.id, child.spans[0].id), TimelineItemRef::span(a.id, a.spans[1].id),
        TimelineItemRef::pulse(a.id, Uuid::random()),   TimelineItemRef::span(a.id, Uuid::random())};
    const auto r = resolveSelectedSpans(scene, sel);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].layerID, child.id);
    EXPECT_EQ(r[1].spanID, a.spans[0].id); // same start as b's: a comes first in the walk
    EXPECT_EQ(r[1].layerID, a.id);         // the holder, not the selection item's layer
    EXPECT_EQ(r[2].spanID, b.spans[0].id);

    // Distribute keeps the first span in place and starts each next one at the previous end plus
    // the gap, keeping lengths: [1, 1.5] stays, the 1 s span starts at 1.5 + 0.5 = 2, the 2 s span
    // at 3 + 0.5 = 3.5.
    EXPECT_EQ(times(previewDistributeSpans(0.5, {r[0], r[1], r[3]})), (Times{{1, 1.5}, {2, 3}, {3.5, 5.5}}));
}

TEST(SpanArrangement, DistributeFolding)
{
    // The first span starts before 0 and the last ends before it starts; the plan shifts the first
    // to 0 keeping its 1.5 s and gives the reversed one zero length.
    const auto spans = spansAt({{-1, 0.5}, {2, 3}, {4, 3}});
    // A negative, NaN or infinite gap all plan as a gap of 0, so the spans butt end to start.
    for (double gap : {-2.0, double(NAN), double(INFINITY)})
        EXPECT_EQ(times(previewDistributeSpans(gap, spans)), (Times{{0, 1.5}, {1.5, 2.5}, {2.5, 2.5}})) << gap;
    EXPECT_TRUE(previewDistributeSpans(1, {}).empty());
}

TEST(SpanArrangement, StaggerCurvesAndOrders)
{
    std::mt19937_64 rng(7);
    const auto four = spansAt({{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    const std::unordered_map<Uuid, int> noLayers;
    struct Case {
        double amount, curve;
        std::vector<double> starts;
    };
    // From the first start and amount 1, each gap is the previous one times 1 + curve: curve 1
    // gives gaps 1, 2, 4 and curve -0.5 gives 1, 0.5, 0.25. Both -0.99 and NaN plan with ratio
    // 0.05, and a curve of 5e-7 plans as even spacing within the 1e-9 tolerance.
    const Case cases[] = {
        {1, 1, {0, 1, 3, 7}},         {1, -0.5, {0, 1, 1.5, 1.75}},   {1, -0.99, {0, 1, 1.05, 1.0525}},
        {1, 0.0000005, {0, 1, 2, 3}}, {1, NAN, {0, 1, 1.05, 1.0525}}, // ratio 0.05
        {INFINITY, 0, {0, 0, 0, 0}},                                  // an infinite amount plans as 0
        {1, INFINITY, {0, 1, 2, 3}},                                  // an infinite curve plans as 0
        {NAN, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto got =
            starts(previewStaggerSpans(c.amount, c.curve, StaggerOrder::earliestFirst, four, noLayers, rng));
        ASSERT_EQ(got.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.starts[i], 1e-9) << c.amount << " " << c.curve << " #" << i;
    }
    // A negative amount runs backwards down to 0.
    EXPECT_EQ(starts(previewStaggerSpans(-1, 0, StaggerOrder::earliestFirst, spansAt({{2, 3}, {3, 4}, {4, 5}, {5, 6}}),
                                         noLayers, rng)),
              (std::vector<double>{2, 1, 0, 0}));
    // Earliest first: 1 stays, 2 → 1.5, 4 → 2, lengths kept.
    const auto plan =
        previewStaggerSpans(0.5, 0, StaggerOrder::earliestFirst, spansAt({{1, 2}, {4, 4.5}, {2, 5}}), noLayers, rng);
    // The plan lists entries in stagger order, not input order, so the [2, 5] span comes second.
    EXPECT_EQ(times(plan), (Times{{1, 2}, {1.5, 4.5}, {2, 2.5}}));

    // Layer orders: the top layer (front-most, last in the array) first, or the bottom one.
    Layer bottom = layerNamed("bottom"), top = layerNamed("top");
    bottom.spans = {TimeSpan(1, 2)};
    top.spans = {TimeSpan(5, 6)};
    TweenScene scene;
    scene.layers = {bottom, top};
    const auto index = layerPanelOrderIndex(scene);
    EXPECT_EQ(index.at(top.id), 0);
    EXPECT_EQ(index.at(bottom.id), 1);
    const std::vector<ResolvedSpanRef> both{{bottom.id, bottom.spans[0].id, bottom.spans[0]},
                                            {top.id, top.spans[0].id, top.spans[0]}};
    // The first span in the chosen order anchors the stagger: top-down keeps the top span at 5 and
    // moves the bottom one to 5.5, bottom-up keeps the bottom span at 1 and moves the top one to
    // 1.5.
    const auto topDown = previewStaggerSpans(0.5, 0, StaggerOrder::layerTopDown, both, index, rng);
    EXPECT_EQ(topDown[0].layerID, top.id);
    EXPECT_EQ(starts(topDown), (std::vector<double>{5, 5.5}));
    const auto bottomUp = previewStaggerSpans(0.5, 0, StaggerOrder::layerBottomUp, both, index, rng);
    EXPECT_EQ(bottomUp[0].layerID, bottom.id);
    EXPECT_EQ(starts(bottomUp), (std::vector<double>{1, 1.5}));
}

TEST(SpanArrangement, ApplyWritesOneStepAndKeepsTheDuration)
{
    Layer a = layerNamed("a"), b = layerNamed("b");
    a.spans = {TimeSpan(0, 2), TimeSpan(3, 4)};
    b.spans = {TimeSpan(1, 3)};
    // Distribution needs at least two spans, so one selected span returns false and records no
    // step.
    TimelineContext ctx({a, b}, 4);
    ctx.select({TimelineItemRef::span(a.id, a.spans[0].id)});
    EXPECT_FALSE(distributeSelectedSpans(ctx, 1));
    EXPECT_EQ(ctx.stack.count(), 0);

    ctx.select({TimelineItemRef::span(a.id, a.spans[0].id), TimelineItemRef::span(a.id, a.spans[1].id),
                TimelineItemRef::span(b.id, b.spans[0].id)});
    // Ordered by start, a's [0, 2] stays, b's [1, 3] moves to 2 + 1 = 3 and a's [3, 4] to 5 + 1 =
    // 6, beyond the 4 s scene, which is not lengthened.
    EXPECT_TRUE(distributeSelectedSpans(ctx, 1));
    EXPECT_EQ(ctx.undoTitle(), "Distribute Spans");
    EXPECT_DOUBLE_EQ(ctx.at(b.id).spans[0].start, 3);
    EXPECT_DOUBLE_EQ(ctx.at(a.id).spans[1].start, 6); // past the end: written as planned
    EXPECT_DOUBLE_EQ(ctx.scene().duration, 4);

    // An infinite amount plans as 0 but still returns true and records a step.
    EXPECT_TRUE(staggerSelectedSpans(ctx, INFINITY, 0, StaggerOrder::earliestFirst));
    EXPECT_EQ(ctx.undoTitle(), "Stagger Spans");
    for (const TimeSpan& s : ctx.at(a.id).spans)
        EXPECT_TRUE(std::isfinite(s.start) && std::isfinite(s.end));
    ctx.undoOnce();
    ctx.undoOnce();
    EXPECT_DOUBLE_EQ(ctx.at(b.id).spans[0].start, 1);
    EXPECT_DOUBLE_EQ(ctx.at(a.id).spans[1].start, 3);
}

TEST(SpanArrangement, RandomOrderDrawsAnewEachPlanning)
{
    std::mt19937_64 rng(3);
    std::vector<std::pair<double, double>> many;
    for (int i = 0; i < 12; ++i)
        many.emplace_back(i, i + 0.5);
    const auto spans = spansAt(many);
    // Both calls share rng, so each draws a fresh shuffle; with twelve spans the two plans are
    // expected to differ.
    const auto first = previewStaggerSpans(1, 0, StaggerOrder::random, spans, {}, rng);
    const auto second = previewStaggerSpans(1, 0, StaggerOrder::random, spans, {}, rng);
    EXPECT_NE(first, second);
}
