/*
 * Tests applySpanEffects, which takes a resolved layer, the stored layer whose spans it reads, and
 * a time in seconds, and applies the effects of the first span that contains that time. Geometry
 * effects scale opacity, transform scale and position by an eased progress. Text effects set a
 * type-on character count and append a "|" caret with its lit state. Line effects set draw
 * progress and direction. The helpers build one-span layers and pass the same layer as both
 * inputs, except where a test separates them.
 */
#include "EvalFixtures.h"

#include "render/eval/SpanEffects.h"

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::evaltest;

namespace {

// A layer at (10, 20) of 100 × 50 with one span [0, 2] holding `effects`.
Layer withSpan(std::vector<SpanEffect> effects, LayerKind kind = LayerKind::rectangle)
{
    // The slide rows' distances (width 100 + 40, height 50 + 40) and expected positions depend on
    // these numbers, so changing them means recomputing the table.
    Layer l = box(10, 20, 100, 50, kind);
    // Replaces the spans wholesale, so the layer has exactly this one span from 0 to 2.
    l.spans = {span(0, 2, std::move(effects))};
    return l;
}

Layer evaluate(const Layer& stored, double t)
{
    // Uses the layer as both the resolved and the stored input; SpansAreTakenFromTheStoredLayer is
    // the one test that passes them apart.
    return applySpanEffects(stored, stored, t);
}

// One row of the geometry table: the effect kind and its duration, the evaluation time t, and the
// expected opacity, uniform scale and transform position.
struct GeometryCase {
    SpanEffectKind kind;
    double duration;
    double t;
    double opacity;
    double scale;
    double x;
    double y;
};

class SpanEffectGeometry : public testing::TestWithParam<GeometryCase> { };

TEST_P(SpanEffectGeometry, ChangesOpacityScaleAndPosition)
{
    const GeometryCase& c = GetParam();
    // Each row follows e = 1 − (1 − p)². For example, slideInLeft with duration 1 at t = 0.5 has p
    // = 0.5 and e = 0.75, so opacity is 0.75 and x = 10 − (1 − 0.75) × 140 = −25. Duration 0 is
    // taken as 1 ms, so the fadeIn row at 0.0005 s is also half way, with opacity 0.75.
    const Layer out = evaluate(withSpan({SpanEffect(c.kind, c.duration)}), c.t);
    EXPECT_NEAR(out.opacity, c.opacity, 1e-9);
    // Scale rows are written to four decimals (the popIn overshoot 1.0877), so scale gets a 1e-4
    // tolerance while opacity and position are compared at 1e-9.
    EXPECT_NEAR(out.transform.scaleX, c.scale, 1e-4);
    EXPECT_NEAR(out.transform.scaleY, c.scale, 1e-4);
    EXPECT_NEAR(out.transform.x, c.x, 1e-9);
    EXPECT_NEAR(out.transform.y, c.y, 1e-9);
}

// Span [0, 2]; e = 1 − (1 − p)²; slide distance 100 + 40 (x) or 50 + 40 (y).
INSTANTIATE_TEST_SUITE_P(
    Table, SpanEffectGeometry,
    testing::Values(GeometryCase{SpanEffectKind::fadeIn, 1, 0, 0, 1, 10, 20}, // opacity 0 at the span start
                    GeometryCase{SpanEffectKind::fadeIn, 1, 0.5, 0.75, 1, 10, 20},
                    GeometryCase{SpanEffectKind::fadeIn, 1, 1.5, 1, 1, 10, 20}, // finished
                    GeometryCase{SpanEffectKind::fadeOut, 1, 2, 0, 1, 10, 20},  // opacity 0 at the span end
                    GeometryCase{SpanEffectKind::fadeOut, 1, 1.5, 0.75, 1, 10, 20},
                    GeometryCase{SpanEffectKind::fadeOut, 1, 0.5, 1, 1, 10, 20},      // not started yet
                    GeometryCase{SpanEffectKind::fadeIn, 0, 0.0005, 0.75, 1, 10, 20}, // duration 0 counts as 1 ms
                    GeometryCase{SpanEffectKind::fadeIn, -3, 0.001, 1, 1, 10, 20},
                    GeometryCase{SpanEffectKind::fadeOut, 0, 1.998, 1, 1, 10,
                                 20}, // untouched until 1 ms before the end
                    GeometryCase{SpanEffectKind::popIn, 1, 0, 1, 0, 10, 20},
                    GeometryCase{SpanEffectKind::popIn, 1, 0.5, 1, 1.0877, 10, 20}, // overshoot
                    GeometryCase{SpanEffectKind::popIn, 1, 1, 1, 1, 10, 20},
                    GeometryCase{SpanEffectKind::popOut, 1, 1.5, 1, 1.0877, 10, 20},
                    GeometryCase{SpanEffectKind::bounceIn, 1, 0, 1, 0, 10, 20},
                    GeometryCase{SpanEffectKind::bounceIn, 1, 0.5, 1, 0.765625, 10, 20},
                    GeometryCase{SpanEffectKind::bounceIn, 1, 0.8, 1, 0.94, 10, 20},
                    GeometryCase{SpanEffectKind::bounceIn, 1, 1, 1, 1, 10, 20},
                    GeometryCase{SpanEffectKind::bounceOut, 1, 2, 1, 0, 10, 20},
                    GeometryCase{SpanEffectKind::slideInLeft, 1, 0.5, 0.75, 1, 10 - 0.25 * 140, 20},
                    GeometryCase{SpanEffectKind::slideInRight, 1, 0.5, 0.75, 1, 10 + 0.25 * 140, 20},
                    GeometryCase{SpanEffectKind::slideInTop, 1, 0, 0, 1, 10, 20 - 90},
                    GeometryCase{SpanEffectKind::slideInBottom, 1, 0.5, 0.75, 1, 10, 20 + 0.25 * 90},
                    GeometryCase{SpanEffectKind::slideOutLeft, 1, 1.5, 0.75, 1, 10 - 0.25 * 140, 20},
                    GeometryCase{SpanEffectKind::slideOutRight, 1, 2, 0, 1, 10 + 140, 20},
                    GeometryCase{SpanEffectKind::slideOutTop, 1, 1.5, 0.75, 1, 10, 20 - 0.25 * 90},
                    GeometryCase{SpanEffectKind::slideOutBottom, 1, 1, 1, 1, 10, 20}));

TEST(SpanEffects, WithoutActiveSpanTheLayerIsUnchangedCaretIncluded)
{
    Layer text = box(0, 0, 100, 40, LayerKind::text);
    text.text = "Hi";
    text.textCursorBlinks = true;
    // With no spans the result equals the input in every field, so textCursorBlinks alone does not
    // append a caret.
    EXPECT_EQ(evaluate(text, 1), text); // no spans at all

    // t = 1.5 falls after the span [0, 1], so neither the fade nor the blink range may act.
    text.spans = {span(0, 1, {SpanEffect(SpanEffectKind::fadeIn, 0.5)})};
    text.spans[0].cursorBlinkRanges = {BlinkRange(0, 1)};
    EXPECT_EQ(evaluate(text, 1.5), text); // outside every span
}

TEST(SpanEffects, OnlyTheFirstSpanContainingTheTimeActs)
{
    Layer l = box(0, 0, 100, 100);
    l.spans = {span(0, 2, {SpanEffect(SpanEffectKind::fadeIn, 4)}), span(1, 3, {SpanEffect(SpanEffectKind::popIn, 1)})};
    // The first span's fadeIn lasts 4 s, longer than the span, and is not shortened: at t = 1, p =
    // 0.25 and e = 1 − 0.75² = 0.4375. The second span's popIn would give scale 0 at its own
    // start, so scale 1 shows it is ignored.
    Layer out = evaluate(l, 1); // both contain t = 1
    EXPECT_NEAR(out.opacity, 1 - 0.75 * 0.75, 1e-12);
    EXPECT_EQ(out.transform.scaleX, 1);

    // Touching spans: at t = 2 the first one still acts (ends included).
    l.spans = {span(0, 2, {SpanEffect(SpanEffectKind::fadeOut, 1)}), span(2, 3)};
    // Span ends are inclusive: t = 2 is the first span's last instant, where fadeOut reaches
    // opacity 0, even though the second span starts there.
    EXPECT_EQ(evaluate(l, 2).opacity, 0);
}

TEST(SpanEffects, SpansAreTakenFromTheStoredLayer)
{
    Layer stored = box(0, 0, 100, 100);
    stored.spans = {span(0, 2, {SpanEffect(SpanEffectKind::fadeIn, 1)})};
    Layer resolved = stored;
    resolved.spans.clear();
    resolved.opacity = 0.5; // e.g. from an opacity keyframe
    // Spans come from the stored layer but values from the resolved one. The fade's 0.75
    // multiplies the resolved opacity 0.5, giving 0.375, rather than replacing it.
    EXPECT_NEAR(applySpanEffects(resolved, stored, 0.5).opacity, 0.5 * 0.75, 1e-12);
}

TEST(SpanEffects, IntroAndOutroOfAShortSpanMultiply)
{
    Layer l = box(0, 0, 100, 100);
    // Both effects last as long as the span [0, 1], so they overlap throughout.
    l.spans = {span(0, 1, {SpanEffect(SpanEffectKind::fadeIn, 1), SpanEffect(SpanEffectKind::fadeOut, 1)})};
    // At t = 0.5 fadeIn gives 0.75, and fadeOut, half a second before the end, also gives 0.75.
    // The product 0.5625 shows the effects multiply rather than one overriding the other.
    EXPECT_NEAR(evaluate(l, 0.5).opacity, 0.75 * 0.75, 1e-12);
}

// One type-on row: the text, the span's effects, the time and the expected number of visible
// characters.
struct TypeOnCase {
    std::string text;
    std::vector<SpanEffect> effects;
    double t;
    std::int64_t visible;
};

class TypeOn : public testing::TestWithParam<TypeOnCase> { };

TEST_P(TypeOn, CountsUserPerceivedCharacters)
{
    const TypeOnCase& c = GetParam();
    Layer l = withSpan(c.effects, LayerKind::text);
    l.text = c.text;
    // Type-on counts follow linear progress, not the eased curve. "Hello" at t = 0.5 gives 5 × 0.5
    // = 2.5, rounded up to 3. deleteOff at 1.8 has p = 0.8, leaving 5 × 0.2 = 1. With both,
    // type-on is full at 1.9 while deleteOff leaves 0.5, rounded up to 1.
    const Layer out = evaluate(l, c.t);
    // The count is kept in a separate optional field on text layers carrying these effects; the
    // text itself comes back whole, as the next check shows.
    ASSERT_TRUE(out.textTypeOnVisible.has_value());
    EXPECT_EQ(*out.textTypeOnVisible, c.visible);
    EXPECT_EQ(out.text, c.text);
}

// Span [0, 2], effect durations 1 s.
INSTANTIATE_TEST_SUITE_P(
    Table, TypeOn,
    testing::Values(TypeOnCase{"Hello", {SpanEffect(SpanEffectKind::typeOn, 1)}, 0.5, 3}, // 2.5 rounds up
                    TypeOnCase{"Hello", {SpanEffect(SpanEffectKind::typeOn, 1)}, 0, 0},
                    TypeOnCase{"Hello", {SpanEffect(SpanEffectKind::typeOn, 1)}, 1.5, 5},
                    TypeOnCase{"", {SpanEffect(SpanEffectKind::typeOn, 1)}, 0.5, 0},
                    // "é" as e + combining acute, a thumbs-up with skin tone, a flag: 4 characters, many bytes.
                    TypeOnCase{"e\xCC\x81\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7x",
                               {SpanEffect(SpanEffectKind::typeOn, 1)},
                               0.5,
                               2},
                    TypeOnCase{"e\xCC\x81\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7x",
                               {SpanEffect(SpanEffectKind::typeOn, 1)},
                               1,
                               4},
                    TypeOnCase{"Hello", {SpanEffect(SpanEffectKind::deleteOff, 1)}, 1.8, 1},
                    // Both at once: the smaller count wins.
                    TypeOnCase{"Hello",
                               {SpanEffect(SpanEffectKind::typeOn, 1), SpanEffect(SpanEffectKind::deleteOff, 1)},
                               1.9,
                               1}));

TEST(SpanEffects, TextAndLineEffectsLeaveOtherKindsAlone)
{
    // One list holding a text effect, a line effect and a caret effect is applied to three layer
    // kinds.
    const std::vector<SpanEffect> effects{SpanEffect(SpanEffectKind::typeOn, 1), SpanEffect(SpanEffectKind::drawOn, 1),
                                          SpanEffect(SpanEffectKind::blinkingCursorStart, 1)};
    const Layer rect = withSpan(effects);
    // A rectangle ignores all three, so the whole layer comes back equal.
    EXPECT_EQ(evaluate(rect, 0.5), rect);

    const Layer line = evaluate(withSpan(effects, LayerKind::line), 0.5);
    // A line takes only drawOn: it gets no type-on count, and its draw progress is the eased e =
    // 0.75 at t = 0.5.
    EXPECT_FALSE(line.textTypeOnVisible.has_value());
    EXPECT_NEAR(line.lineDrawProgress, 0.75, 1e-12);

    const Layer text = evaluate(withSpan(effects, LayerKind::text), 0.5);
    // A text layer ignores drawOn, leaving lineDrawProgress at 1.
    EXPECT_EQ(text.lineDrawProgress, 1);
}

TEST(SpanEffects, DrawProgressTakesTheSmallestEffectAndItsDirection)
{
    // The third SpanEffect argument sets the draw direction; drawOn with true makes the result
    // reversed while it acts.
    Layer line = withSpan({SpanEffect(SpanEffectKind::drawOn, 1, true)}, LayerKind::line);
    Layer out = evaluate(line, 0.5);
    EXPECT_NEAR(out.lineDrawProgress, 0.75, 1e-12);
    EXPECT_TRUE(out.lineDrawReversed);

    out = evaluate(line, 1.2); // finished: e = 1 is not below the progress
    EXPECT_EQ(out.lineDrawProgress, 1);
    // No effect was chosen, so lineDrawReversed stays false even though the only effect is
    // reversed.
    EXPECT_FALSE(out.lineDrawReversed);

    // Erase-off nearer its end than draw-on is to its start.
    line.spans[0].effects = {SpanEffect(SpanEffectKind::drawOn, 1, true),
                             SpanEffect(SpanEffectKind::eraseOff, 1, false)};
    // Shortening the span to [0, 1] makes both one-second effects fill it, so draw-on and
    // erase-off overlap at every instant.
    line.spans[0].end = 1;
    out = evaluate(line, 0.75); // draw-on e = 0.9375, erase-off p = 0.25, e = 0.4375
    EXPECT_NEAR(out.lineDrawProgress, 0.4375, 1e-12);
    EXPECT_FALSE(out.lineDrawReversed);

    // On a tie the earlier effect keeps its direction.
    out = evaluate(line, 0.5);
    // At t = 0.5 both give e = 0.75. Only a strictly smaller value replaces the current pick, so
    // drawOn, listed first, keeps the progress and its reversed flag.
    EXPECT_NEAR(out.lineDrawProgress, 0.75, 1e-12);
    EXPECT_TRUE(out.lineDrawReversed);
}

// One caret row: the time, whether the layer's own textCursorBlinks switch is on, and whether the
// caret should be lit.
struct CaretCase {
    double t;
    bool blinksAlways;
    bool visible;
};

class Caret : public testing::TestWithParam<CaretCase> { };

TEST_P(Caret, BlinksInBlinkRangesWithAPeriodOf08Seconds)
{
    const CaretCase& c = GetParam();
    Layer l = withSpan({}, LayerKind::text); // a span without effects still gets the caret
    // The span is widened to [0, 4] with a blink range [0, 2], so times after 2 lie inside the
    // span but outside the range.
    l.spans[0].end = 4;
    l.spans[0].cursorBlinkRanges = {BlinkRange(0, 2)};
    l.text = "Hi";
    l.textCursorBlinks = c.blinksAlways;
    const Layer out = evaluate(l, c.t);
    // The caret is appended as "|" whether lit or not; only textCursorVisible carries the blink.
    EXPECT_EQ(out.text, "Hi|");
    // The caret is lit in the first half of each 0.8 s period. So 0.1, 0.85 (0.05 into the next
    // period) and 1.7 (0.1 in) are lit, and 0.5 is not. With the switch on, 3.3 (0.1 into its
    // period) is lit and 3.7 (0.5 in) is dark.
    EXPECT_EQ(out.textCursorVisible, c.visible);
}

INSTANTIATE_TEST_SUITE_P(Table, Caret,
                         testing::Values(CaretCase{0.1, false, true},
                                         CaretCase{0.5, false, false}, // second half of the period
                                         CaretCase{0.85, false, true}, // next period
                                         CaretCase{1.7, false, true},
                                         CaretCase{2.5, false, false}, // outside the range: shown unlit
                                         CaretCase{3.3, true, true},   // the layer's own switch blinks everywhere
                                         CaretCase{3.7, true, false}));

TEST(SpanEffects, CaretRules)
{
    // Blink ranges only in another span: the caret is appended but unlit.
    Layer l = box(0, 0, 100, 40, LayerKind::text);
    l.text = "abcd";
    // At t = 0.1 only the first span holds the time, and it has no blink ranges; the second span's
    // range still makes the caret appear.
    l.spans = {span(0, 1), span(2, 3)};
    l.spans[1].cursorBlinkRanges = {BlinkRange(2, 3)};
    Layer out = evaluate(l, 0.1);
    EXPECT_EQ(out.text, "abcd|");
    EXPECT_FALSE(out.textCursorVisible);

    // A range wholly before its span clamps to the span's first instant.
    l.spans = {span(1, 3)};
    // In span [1, 3] the range [−3, −1] clamps to the single instant 1. At 1.6 the caret is
    // appended but lies outside that range, so it is dark.
    l.spans[0].cursorBlinkRanges = {BlinkRange(-3, -1)};
    EXPECT_TRUE(evaluate(l, 1.6).text.ends_with("|"));
    EXPECT_TRUE(evaluate(l, 1.6).textCursorVisible == false);
    l.spans[0].cursorBlinkRanges = {BlinkRange(-3, 0)};
    l.spans[0].start = 1.6; // 1.6 mod 0.8 = 0: lit when in range
    EXPECT_TRUE(evaluate(l, 1.6).textCursorVisible);
    // 0.01 s later the time is past the clamped range, which is just the instant 1.6, so the caret
    // goes dark.
    EXPECT_FALSE(evaluate(l, 1.61).textCursorVisible);

    // The type-on count never includes the caret.
    l.spans = {span(0, 2, {SpanEffect(SpanEffectKind::typeOn, 1)})};
    l.spans[0].cursorBlinkRanges = {BlinkRange(0, 2)};
    // At 1.5 the type-on has finished, so all four letters count; the appended caret lengthens the
    // text but does not raise the count.
    out = evaluate(l, 1.5);
    EXPECT_EQ(out.text, "abcd|");
    EXPECT_EQ(out.textTypeOnVisible, 4);

    // No blink ranges and no switch: no caret, and textCursorVisible keeps its value.
    l.spans = {span(0, 2)};
    out = evaluate(l, 0.5);
    EXPECT_EQ(out.text, "abcd");
    EXPECT_TRUE(out.textCursorVisible);
}

} // namespace
