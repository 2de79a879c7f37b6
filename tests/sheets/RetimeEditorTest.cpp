#include "SheetsFixtures.h"

#include "commands/retime/RetimeEditor.h"
#include "editor/LiveEdit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace knt::test {
namespace {

struct Editing : ::testing::Test {
    FakeTime time;
    std::unique_ptr<SheetContext> ctx;
    std::unique_ptr<RetimeEditor> ed;

    void load(std::vector<Layer> layers, double duration = 10, std::optional<std::set<Uuid>> scope = std::nullopt)
    {
        ed.reset();
        ctx = std::make_unique<SheetContext>(std::move(layers), duration);
        ed = std::make_unique<RetimeEditor>(*ctx, openLiveEdits(*ctx), std::move(scope), time.clock(), time.timer());
    }
    RetimeRow row(const std::string& id) const
    {
        const auto rows = ed->rows();
        const RetimeRow* r = findRow(rows, id);
        EXPECT_TRUE(r) << id;
        return r ? *r : RetimeRow{};
    }
    std::string sid(const std::string& prefix, const Uuid& id) const { return prefix + id.toString(); }
    Layer& L(std::size_t i) { return ctx->layers()[i]; }
};

TEST_F(Editing, StartsAreClampedAndSpansKeepTheirLength)
{
    Layer a = layerNamed("A");
    a.spans = {TimeSpan(2, 5)};
    a.pulses = {Pulse(4)};
    load({a});
    const std::string span = sid("span:", L(0).spans[0].id), pulse = sid("pulse:", L(0).pulses[0].id);

    EXPECT_TRUE(ed->commitStart(12, row(pulse)));
    EXPECT_DOUBLE_EQ(L(0).pulses[0].time, 10);
    EXPECT_TRUE(ed->commitStart(-1, row(pulse)));
    EXPECT_DOUBLE_EQ(L(0).pulses[0].time, 0);
    EXPECT_TRUE(ed->commitStart(10, row(span)));
    EXPECT_DOUBLE_EQ(L(0).spans[0].start, 10);
    EXPECT_DOUBLE_EQ(L(0).spans[0].end, 13);
    EXPECT_DOUBLE_EQ(ctx->scene().duration, 10);
    EXPECT_EQ(ctx->stack.count(), 0); // nothing in the editor's history while open
    EXPECT_EQ(ctx->posts.size(), 0u);
}

// An editor dropped without closing its session (its sheet gone without done()) puts the scene back
// and records nothing.
TEST_F(Editing, DroppedWithoutFinalizingPutsTheSceneBack)
{
    Layer a = layerNamed("A");
    a.pulses = {Pulse(4)};
    load({a});
    const Json original = ctx->scene().toJson();
    EXPECT_TRUE(ed->commitStart(6, row(sid("pulse:", L(0).pulses[0].id))));
    EXPECT_DOUBLE_EQ(L(0).pulses[0].time, 6);
    ed.reset();
    EXPECT_EQ(ctx->scene().toJson(), original);
    EXPECT_EQ(ctx->stack.count(), 0);
}

TEST_F(Editing, TinyChangesAndNonFiniteValuesDoNothing)
{
    Layer a = layerNamed("A");
    a.pulses = {Pulse(4)};
    load({a});
    const std::string pulse = sid("pulse:", L(0).pulses[0].id);
    for (double v : {4.0001, 3.99995, std::nan(""), double(INFINITY), -double(INFINITY)})
        EXPECT_FALSE(ed->commitStart(v, row(pulse))) << v;
    EXPECT_FALSE(ed->canUndo());
    EXPECT_FALSE(ed->stableRowOrder());
    EXPECT_FALSE(ed->hasSession());
    EXPECT_DOUBLE_EQ(L(0).pulses[0].time, 4);
}

TEST_F(Editing, DurationsPerKind)
{
    Layer a = layerNamed("A");
    a.spans = {TimeSpan(1, 2)};
    a.keyframes = {key(AnimatableProperty::x, 3, 1)};
    Layer v = layerNamed("V", LayerKind::video);
    v.videoClip = VideoClip(2, 4);
    load({a, v});
    const Uuid kf = L(0).keyframes[0].id;
    EXPECT_TRUE(ed->commitDuration(-2, row(sid("span:", L(0).spans[0].id))));
    EXPECT_DOUBLE_EQ(L(0).spans[0].end, 1);
    EXPECT_TRUE(ed->commitDuration(-2, row(sid("video:", L(1).id))));
    EXPECT_DOUBLE_EQ(L(1).videoClip.sceneEnd, 2);
    EXPECT_FALSE(findRow(ed->rows(), sid("video:", L(1).id))); // clip of no length leaves the table

    // A wait's start moves its keyframe; its duration changes only the wait.
    EXPECT_TRUE(ed->commitStart(5, row(sid("wait:", kf))));
    EXPECT_DOUBLE_EQ(L(0).keyframes[0].time, 5);
    EXPECT_TRUE(ed->commitDuration(2.5, row(sid("wait:", kf))));
    EXPECT_DOUBLE_EQ(L(0).keyframes[0].wait, 2.5);
    EXPECT_DOUBLE_EQ(L(0).keyframes[0].time, 5);
    EXPECT_TRUE(ed->commitDuration(0, row(sid("wait:", kf))));
    EXPECT_FALSE(findRow(ed->rows(), sid("wait:", kf)));
}

TEST_F(Editing, GroupRowsMoveEveryMemberByTheDelta)
{
    Layer a = layerNamed("A");
    a.spans = {TimeSpan(2.0001, 3.0001), TimeSpan(2.0003, 3.0003)};
    load({a});
    RetimeRow group;
    for (const RetimeRow& r : ed->rows())
        if (r.children)
            group = r;
    ASSERT_TRUE(group.children);
    EXPECT_TRUE(ed->commitStart(3, group));
    EXPECT_NEAR(L(0).spans[0].start, 3.0, 1e-9);
    EXPECT_NEAR(L(0).spans[1].start, 3.0002, 1e-9);
    RetimeRow again;
    for (const RetimeRow& r : ed->rows())
        if (r.children)
            again = r;
    ASSERT_TRUE(again.children);
    EXPECT_TRUE(ed->commitDuration(1.5, again));
    EXPECT_NEAR(L(0).spans[0].end - L(0).spans[0].start, 1.5, 1e-9);
    EXPECT_NEAR(L(0).spans[1].end - L(0).spans[1].start, 1.5, 1e-9);
}

struct RippleCase {
    RetimeRipple ripple;
    bool durationEdit;
    double value;
    std::vector<double> others;   // pulse times of layer B
    std::vector<double> expected; // after the edit
};

TEST_F(Editing, RippleCases)
{
    const std::vector<RippleCase> cases{
        // Start edit of a span 2–4 s to 3 s.
        {RetimeRipple::after, false, 3, {2.0, 1.9, 6}, {3.0, 1.9, 7}},
        // Duration edit of the span to 3 s: an item at exactly 4 s moves to 5 s.
        {RetimeRipple::after, true, 3, {4.0, 3.9}, {5.0, 3.9}},
        {RetimeRipple::before, false, 3, {1.5, 0.5, 2.5}, {0.5, 0, 2.5}},
        {RetimeRipple::both, false, 3, {1.5, 6, 9.5}, {2.5, 7, 10}},
        // Start edit from 2 s to 1 s with before: earlier items move 1 s later.
        {RetimeRipple::before, false, 1, {1.5, 0.5}, {2.5, 1.5}},
        {RetimeRipple::off, false, 3, {6}, {6}},
    };
    for (const RippleCase& c : cases) {
        Layer a = layerNamed("A");
        a.spans = {TimeSpan(2, 4)};
        Layer b = layerNamed("B");
        for (double t : c.others)
            b.pulses.push_back(Pulse(t));
        load({a, b});
        ed->setRipple(c.ripple);
        const RetimeRow span = row(sid("span:", L(0).spans[0].id));
        if (c.durationEdit)
            ed->commitDuration(c.value, span);
        else
            ed->commitStart(c.value, span);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(L(1).pulses[i].time, c.expected[i], 1e-9)
                << label(c.ripple) << " duration " << c.durationEdit << " item " << i;
    }
}

TEST_F(Editing, RippleClampsScopesAndSkipsTheEditedKeyframe)
{
    Layer a = layerNamed("A");
    a.keyframes = {key(AnimatableProperty::x, 2, 1)};
    Layer b = layerNamed("B");
    b.spans = {TimeSpan(9, 11)};
    b.pulses = {Pulse(2.5), Pulse(12)};
    Layer c = layerNamed("C");
    c.pulses = {Pulse(2.5)};
    load({a, b, c}, 10, std::set<Uuid>{});
    // Scope: only layers A and B.
    ed = std::make_unique<RetimeEditor>(*ctx, openLiveEdits(*ctx), std::set<Uuid>{L(0).id, L(1).id}, time.clock(),
                                        time.timer());
    ed->setRipple(RetimeRipple::after);
    EXPECT_TRUE(ed->commitStart(3, row(sid("kf:", L(0).keyframes[0].id))));
    EXPECT_DOUBLE_EQ(L(0).keyframes[0].time, 3); // its wait row did not push it again
    EXPECT_DOUBLE_EQ(L(0).keyframes[0].wait, 1);
    EXPECT_DOUBLE_EQ(L(1).pulses[0].time, 3.5);
    EXPECT_DOUBLE_EQ(L(1).spans[0].start, 8);   // a 2 s span pushed by 1 s stops at 10 − 2
    EXPECT_DOUBLE_EQ(L(1).pulses[1].time, 10);  // an item past the end is brought inside
    EXPECT_DOUBLE_EQ(L(2).pulses[0].time, 2.5); // out of scope
}

TEST_F(Editing, BurstsUndoRedoAndTheOneEditorStep)
{
    Layer a = layerNamed("A");
    a.spans = {TimeSpan(1, 2)};
    load({a});
    const std::string span = sid("span:", L(0).spans[0].id);
    const TweenScene original = ctx->scene();

    // Five commits 0.3 s apart: one step.
    for (int i = 1; i <= 5; ++i) {
        ed->commitStart(1 + i * 0.5, row(span));
        time.now += 0.3;
    }
    EXPECT_DOUBLE_EQ(L(0).spans[0].start, 3.5);
    ed->undo();
    EXPECT_DOUBLE_EQ(L(0).spans[0].start, 1);
    EXPECT_FALSE(ed->canUndo());
    EXPECT_TRUE(ed->canRedo());
    ed->redo();
    EXPECT_DOUBLE_EQ(L(0).spans[0].start, 3.5);

    // Start then duration of one row: two steps; the same cell after exactly 1 s: a third.
    time.now += 5;
    ed->commitStart(2, row(span));
    ed->commitDuration(2, row(span));
    time.now += 1.0;
    ed->commitDuration(3, row(span));
    int steps = 0;
    while (ed->canUndo()) {
        ed->undo();
        ++steps;
    }
    EXPECT_EQ(steps, 4);
    EXPECT_DOUBLE_EQ(L(0).spans[0].start, 1);

    // Everything undone in the sheet still leaves one "Retime", whose undo gives the original.
    ed->finalizeUndo();
    ed->finalizeUndo();
    ASSERT_EQ(ctx->stack.count(), 1);
    EXPECT_EQ(ctx->stack.text(0), QStringLiteral("Retime"));
    ctx->stack.undo();
    EXPECT_DOUBLE_EQ(L(0).spans[0].start, original.layers[0].spans[0].start);
    EXPECT_DOUBLE_EQ(L(0).spans[0].end, original.layers[0].spans[0].end);
}

TEST_F(Editing, NoCommitNoStep)
{
    Layer a = layerNamed("A");
    a.spans = {TimeSpan(1, 2)};
    load({a});
    ed->finalizeUndo();
    EXPECT_EQ(ctx->stack.count(), 0);
}

// After an in-sheet undo, the next edit of the same cell records a step of its own and clears the
// redo history, however soon it follows.
TEST_F(Editing, AnEditAfterUndoRecordsItsOwnStep)
{
    Layer a = layerNamed("A");
    a.pulses = {Pulse(1)};
    load({a});
    const std::string p = sid("pulse:", L(0).pulses[0].id);
    ed->commitStart(2, row(p));
    time.now += 0.2;
    ed->undo();
    time.now += 0.2;
    ed->commitStart(3, row(p));
    EXPECT_FALSE(ed->canRedo());
    ed->undo();
    EXPECT_DOUBLE_EQ(L(0).pulses[0].time, 1);
}

TEST_F(Editing, OrderFreezesAndReleasesAfterTheLastEdit)
{
    Layer a = layerNamed("A");
    a.pulses = {Pulse(1), Pulse(2), Pulse(3)};
    load({a});
    const std::string first = sid("pulse:", L(0).pulses[0].id);
    ed->commitStart(5, row(first));
    EXPECT_EQ(ed->rows().front().id, first); // held in place while editing
    ASSERT_EQ(time.shots.size(), 1u);
    EXPECT_EQ(time.shots[0].first, 1000);
    time.now += 0.5;
    ed->commitStart(6, row(first));
    // The first timer finds a newer edit and does nothing.
    auto older = std::move(time.shots.front());
    older.second();
    EXPECT_TRUE(ed->stableRowOrder());
    time.shots.erase(time.shots.begin());
    time.fireAll();
    EXPECT_FALSE(ed->stableRowOrder());
    EXPECT_EQ(ed->rows().back().id, first);

    // An in-sheet undo re-sorts at once.
    ed->commitStart(0, row(first));
    EXPECT_TRUE(ed->stableRowOrder());
    ed->undo();
    EXPECT_FALSE(ed->stableRowOrder());
}

} // namespace
} // namespace knt::test
