/*
 * Checks the pure arithmetic behind the retime, move and dilate sheets, with no widgets involved.
 * It covers grip scrub snapping, whole-text number parsing, mini-timeline geometry and ticks, and
 * clamping of move deltas and dilate scales against the selection's start and end and the scene
 * duration. It also covers the readout strings, the preview rows shifted by a move or dilation,
 * and which ripple choices each dilate anchor allows.
 */
#include "SheetsFixtures.h"

#include "commands/retime/SheetMath.h"
#include "sheets/RetimeWidgets.h"
#include "widgets/NumberField.h"

#include <gtest/gtest.h>

#include <cmath>

namespace knt::test {
namespace {

TEST(ScrubGrip, OffsetsSnapToTwentiethsOfASecond)
{
    struct Case {
        double dx;
        bool shift, alt;
        double expected;
    };
    for (const Case& c : std::vector<Case>{{37, false, false, 0.35},
                                           {38, false, false, 0.40},
                                           {-13, false, false, -0.15},
                                           {2.5, false, false, 0.05},
                                           {100, false, false, 1.0},
                                           {26, false, true, 0.05},
                                           {24, false, true, 0},
                                           {2, true, false, 0.2},
                                           {30, true, true, 0.3}})
        EXPECT_NEAR(scrubOffset(kRetimeGripScrub, c.dx, c.shift, c.alt), c.expected, 1e-12) << c.dx << c.shift << c.alt;
}

TEST(RetimeCellText, ReadsTheWholeTextOrNothing)
{
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // In the C locale a group separator is dropped wherever it sits, so "1,5" reads as 15. A sign,
    // exponent or leading dot is accepted. Surrounding spaces, trailing text, an empty or
    // separator-only string, inf, nan, hex floats, out-of-range values and a doubled sign all give
    // nothing.
    for (const Case& c : std::vector<Case>{{"1,234.5", 1234.5},
                                           {"1,5", 15},
                                           {"2.5e1", 25},
                                           {"-1", -1},
                                           {"+2", 2},
                                           {".5", 0.5},
                                           {" 1", std::nullopt},
                                           {"1 ", std::nullopt},
                                           {"1a", std::nullopt},
                                           {"", std::nullopt},
                                           {",", std::nullopt},
                                           {"inf", std::nullopt},
                                           {"nan", std::nullopt},
                                           {"0x1p3", std::nullopt},
                                           {"1e400", std::nullopt},
                                           {"+-1", std::nullopt}})
        EXPECT_EQ(parseNumberText(QString::fromLatin1(c.text), QLocale::c()), c.expected) << c.text;
    // Retime values always show three decimals.
    EXPECT_EQ(formatRetimeValue(1.5), "1.500");
    // With the flag set, a 0.1 step in direction −1 becomes −1.0, ten times the base step.
    EXPECT_EQ(stepOffset(0.1, -1, true), -1.0);
}

TEST(MiniTimeline, GeometryOnA400PointStrip)
{
    RetimeRow span;
    span.kind = RetimeRow::Kind::span;
    span.start = 2;
    span.duration = 1.5;
    RetimeRow kf;
    kf.kind = RetimeRow::Kind::keyframe;
    kf.start = 5;
    RetimeRow zero = span;
    zero.duration = 0;
    RetimeRow tiny = span;
    tiny.duration = 0.01;
    RetimeRow negative = kf;
    negative.start = -1;
    RetimeRow group;
    group.children = std::vector<RetimeRow>{kf, kf, kf};
    RetimeRow emptyGroup = span;
    emptyGroup.children = std::vector<RetimeRow>{};

    // A 10 s scene on a 400-point strip gives 40 points per second. The three-keyframe group
    // expands into its children's items, so the seven rows give 9 items, and the empty group is
    // the ninth.
    const auto items = miniTimelineItems({span, kf, zero, tiny, negative, group, emptyGroup}, 10, 400);
    ASSERT_EQ(items.size(), 9u);
    EXPECT_TRUE(items[0].bar);
    // Start 2 s maps to x 80, and the 1.5 s duration gives width 60.
    EXPECT_DOUBLE_EQ(items[0].bar_.x, 80);
    EXPECT_DOUBLE_EQ(items[0].bar_.w, 60);
    EXPECT_DOUBLE_EQ(items[0].bar_.y, 12);
    EXPECT_DOUBLE_EQ(items[0].bar_.h, 12);
    EXPECT_FALSE(items[1].bar);
    // The dot is 6 points wide, centred on the keyframe's x of 200 (5 s × 40) and on y 18.
    EXPECT_DOUBLE_EQ(items[1].dot.x + 3, 200);
    EXPECT_DOUBLE_EQ(items[1].dot.y + 3, 18);
    EXPECT_DOUBLE_EQ(items[1].stem.x, 200);
    EXPECT_DOUBLE_EQ(items[1].stem.y, 10);
    EXPECT_DOUBLE_EQ(items[1].stem.h, 16);
    EXPECT_FALSE(items[2].bar); // length 0 looks like a keyframe
    // 0.01 s is only 0.4 points wide, so it is widened to a 2-point bar.
    EXPECT_DOUBLE_EQ(items[3].bar_.w, 2);
    // A start of −1 s is pinned to the strip's left edge.
    EXPECT_DOUBLE_EQ(items[4].stem.x, 0);
    EXPECT_TRUE(items[8].bar); // an empty group draws itself

    // One tick per whole second, at 40, 80 … 400.
    const auto ticks = miniTimelineTicks(10, 400);
    ASSERT_EQ(ticks.size(), 10u);
    EXPECT_DOUBLE_EQ(ticks.front(), 40);
    EXPECT_DOUBLE_EQ(ticks.back(), 400); // clipped by the strip
    // Scenes shorter than 1 s get no ticks, and 1.9 s gets only the 1 s tick at 400 / 1.9.
    EXPECT_TRUE(miniTimelineTicks(0.6, 400).empty());
    ASSERT_EQ(miniTimelineTicks(1.9, 400).size(), 1u);
    EXPECT_DOUBLE_EQ(miniTimelineTicks(1.9, 400)[0], 400 / 1.9);
    EXPECT_TRUE(miniTimelineTicks(0, 400).empty());
    EXPECT_DOUBLE_EQ(miniTimelineItems({kf}, 0, 0.5)[0].stem.x, 5000); // W = 1, D = 0.001
}

// Gives a selection with the given earliest start and latest end. The single pulse target makes
// the selection non-empty, which the clamps check.
SelectionMoveTargets targets(double minStart, double maxEnd)
{
    SelectionMoveTargets t;
    t.minStart = minStart;
    t.maxEnd = maxEnd;
    t.pulseTargets.push_back({Uuid::random(), Uuid::random()});
    return t;
}

TEST(MoveSheetMath, BoundsReadoutsAndPreview)
{
    // With a selection of 2 … 8 in 10 s, a delta must stay within [−2, +2], while an absolute
    // start is clamped to [0, 10].
    const auto t = targets(2, 8);
    EXPECT_DOUBLE_EQ(clampMoveValue(MoveMode::delta, 5, t, 10), 2);
    EXPECT_DOUBLE_EQ(clampMoveValue(MoveMode::delta, -5, t, 10), -2);
    EXPECT_DOUBLE_EQ(clampMoveValue(MoveMode::absolute, 12, t, 10), 10);
    EXPECT_DOUBLE_EQ(clampMoveValue(MoveMode::absolute, -1, t, 10), 0);
    // Reaching past the end: the lower bound wins.
    EXPECT_DOUBLE_EQ(clampMoveValue(MoveMode::delta, 0.5, targets(1, 12), 10), -1);
    const SelectionMoveTargets none;
    // With no targets, only the scene duration bounds a delta, to ±10.
    EXPECT_DOUBLE_EQ(clampMoveValue(MoveMode::delta, 20, none, 10), 10);
    EXPECT_DOUBLE_EQ(clampMoveValue(MoveMode::delta, -20, none, 10), -10);

    // 0.125 s at 30 fps is 3.75 frames, which rounds to +4; −0.05 s is −1.5 frames, which rounds
    // to −2.
    EXPECT_EQ(moveFramesReadout(MoveMode::delta, 0.125, 30), "s \u00B7 +4f");
    EXPECT_EQ(moveFramesReadout(MoveMode::delta, -0.05, 30), "s \u00B7 -2f");
    EXPECT_EQ(moveFramesReadout(MoveMode::delta, 0, 30), "s \u00B7 +0f");
    EXPECT_EQ(moveFramesReadout(MoveMode::absolute, 1.5, 30), "s \u00B7 frame 45");

    RetimeRow a;
    a.id = "pulse:A";
    a.start = 2;
    RetimeRow b;
    b.id = "span:B";
    b.start = 9;
    b.duration = 3;
    // Preview rows get an "·after" suffix on their ids. A +2 s shift would move B to 11, but its
    // start stops at the scene's 10 s while its duration stays 3.
    const auto delta = moveShiftedRows({a, b}, MoveMode::delta, 2, 0, 10);
    EXPECT_EQ(delta[0].id, "pulse:A\u00B7after");
    EXPECT_DOUBLE_EQ(delta[0].start, 4);
    EXPECT_DOUBLE_EQ(delta[1].start, 10);
    EXPECT_EQ(delta[1].duration, 3.0);
    const auto absolute = moveShiftedRows({a, b}, MoveMode::absolute, 2, 1.5, 10);
    EXPECT_DOUBLE_EQ(absolute[0].start, 1.5);
    EXPECT_DOUBLE_EQ(absolute[1].start, 1.5);
}

TEST(DilateSheetMath, CapsAnchorsAndPreview)
{
    // For a selection of 2 … 6 in 10 s: the start anchor allows (10 − 2) / 4 = 2, the end anchor
    // allows 6 / 4 = 1.5, and the centre at 4 allows min(4, 6) / 2 = 2.
    const auto t = targets(2, 6);
    EXPECT_NEAR(dilateMaxScale(DilateAnchor::start, t, 10), 2.0, 1e-12);
    EXPECT_NEAR(dilateMaxScale(DilateAnchor::end, t, 10), 1.5, 1e-12);
    EXPECT_NEAR(dilateMaxScale(DilateAnchor::center, t, 10), 2.0, 1e-12);
    // For 0 … 4 about the centre at 2, the left side allows only 2 / 2 = 1.
    EXPECT_NEAR(dilateMaxScale(DilateAnchor::center, targets(0, 4), 10), 1.0, 1e-12);
    for (DilateAnchor a : allCases<DilateAnchor>())
        EXPECT_EQ(dilateMaxScale(a, targets(3, 3), 10), 20);
    EXPECT_DOUBLE_EQ(dilateMaxScale(DilateAnchor::start, targets(9.9, 200), 10), 0.05); // 0.1 / 190.1, below 0.05
    EXPECT_EQ(dilateMaxScale(DilateAnchor::start, SelectionMoveTargets{}, 10), 20);
    EXPECT_EQ(dilateMaxScale(DilateAnchor::start, t, 0), 20);
    EXPECT_EQ(dilateAnchorTime(DilateAnchor::center, SelectionMoveTargets{}), 0);
    // The cap shows with two decimals, so 8/3 reads 2.67.
    EXPECT_EQ(dilateCapCaption(8.0 / 3.0), "\u00D7 \u00B7 cap 2.67");

    // The grip adds its offset to the current scale, then clamps between 0.05 and the cap passed
    // in.
    EXPECT_DOUBLE_EQ(dilateGripScale(1.0, 0.15, 20), 1.15);
    EXPECT_DOUBLE_EQ(dilateGripScale(1.0, 0.20, 20), 1.20);
    EXPECT_DOUBLE_EQ(dilateGripScale(1.0, 0, 20), 1.0);
    EXPECT_DOUBLE_EQ(dilateGripScale(1.0, -5, 20), 0.05);
    EXPECT_DOUBLE_EQ(dilateGripScale(1.0, 5, 1.3), 1.3);

    RetimeRow p2, p3, span;
    p2.start = 2;
    p3.start = 3;
    span.start = 3.5;
    span.duration = 1.5;
    // Scaling by 2 about 2 moves the start 3 to 4 and 3.5 to 5. The span's duration stays 1.5, so
    // only starts are scaled in the preview.
    const auto after = dilateShiftedRows({p2, p3, span}, 2, 2, 10);
    EXPECT_DOUBLE_EQ(after[0].start, 2);
    EXPECT_DOUBLE_EQ(after[1].start, 4);
    EXPECT_DOUBLE_EQ(after[2].start, 5);
    EXPECT_EQ(after[2].duration, 1.5);
    EXPECT_NEAR(dilateMaxScale(DilateAnchor::start, targets(2, 5), 10), 8.0 / 3.0, 1e-12);

    // An anchor at the start can only push items after it, and one at the end can only push items
    // before it. The centre allows all four ripple choices.
    EXPECT_EQ(allowedRipples(DilateAnchor::start), (std::vector<RetimeRipple>{RetimeRipple::off, RetimeRipple::after}));
    EXPECT_EQ(allowedRipples(DilateAnchor::end), (std::vector<RetimeRipple>{RetimeRipple::off, RetimeRipple::before}));
    EXPECT_EQ(allowedRipples(DilateAnchor::center).size(), 4u);
}

} // namespace
} // namespace knt::test
