#include "model/Interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace knt {
namespace {

Keyframe kf(AnimatableProperty p, double time, KeyValue v, Easing e = Easing::linear(), double wait = 0)
{
    return Keyframe(p, time, std::move(v), e, wait);
}

Keyframe xAt(double time, double value, Easing e = Easing::linear(), double wait = 0)
{
    return kf(AnimatableProperty::x, time, KeyValue::number(value), e, wait);
}

struct NumberCase {
    const char* label;
    std::vector<Keyframe> keyframes;
    double time;
    double expectedX;
};

class SampleNumber : public ::testing::TestWithParam<NumberCase> { };

TEST_P(SampleNumber, ResolvesX)
{
    const NumberCase& c = GetParam();
    Layer layer;
    layer.transform.x = -1;
    layer.keyframes = c.keyframes;
    EXPECT_NEAR(Interpolation::resolve(layer, c.time).transform.x, c.expectedX, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Sampling, SampleNumber,
    ::testing::Values(
        NumberCase{"single_before", {xAt(1, 5, Easing::easeIn(), 3)}, 0, 5},
        NumberCase{"single_after", {xAt(1, 5, Easing::easeIn(), 3)}, 9, 5},
        NumberCase{"before_first", {xAt(1, 0), xAt(2, 10)}, 0.5, 0},
        NumberCase{"after_last", {xAt(1, 0), xAt(2, 10)}, 5, 10},
        NumberCase{"linear_middle", {xAt(1, 0), xAt(2, 10)}, 1.5, 5},
        NumberCase{"unsorted_storage", {xAt(2, 10), xAt(1, 0)}, 1.25, 2.5},
        NumberCase{"ease_in_out_quarter", {xAt(0, 0, Easing::easeInOut()), xAt(1, 10)}, 0.25, 1.25},
        NumberCase{"ease_in_out_three_quarters", {xAt(0, 0, Easing::easeInOut()), xAt(1, 10)}, 0.75, 8.75},
        NumberCase{"ease_of_leaving_keyframe", {xAt(0, 0, Easing::easeIn()), xAt(1, 10, Easing::linear())}, 0.5, 2.5},
        NumberCase{"wait_holds", {xAt(0, 0, Easing::linear(), 0.5), xAt(1, 10)}, 0.5, 0},
        NumberCase{"wait_shortens_transition", {xAt(0, 0, Easing::linear(), 0.5), xAt(1, 10)}, 0.75, 5},
        NumberCase{"wait_reaches_next", {xAt(0, 0, Easing::linear(), 0.5), xAt(1, 10)}, 1, 10},
        NumberCase{"negative_wait_is_zero", {xAt(0, 0, Easing::linear(), -1), xAt(1, 10)}, 0.5, 5},
        NumberCase{"wait_past_next_holds_through_it", {xAt(0, 0, Easing::linear(), 5), xAt(1, 10), xAt(2, 20)}, 1, 0},
        NumberCase{
            "wait_past_next_then_next_segment", {xAt(0, 0, Easing::linear(), 5), xAt(1, 10), xAt(2, 20)}, 1.5, 15},
        NumberCase{"equal_first_times_earlier_wins", {xAt(1, 3), xAt(1, 7), xAt(2, 9)}, 1, 3},
        NumberCase{"equal_last_times_later_wins", {xAt(0, 0), xAt(1, 3), xAt(1, 7)}, 1, 7},
        NumberCase{"equal_last_times_after", {xAt(0, 0), xAt(1, 3), xAt(1, 7)}, 4, 7},
        NumberCase{"middle_keyframe_exact", {xAt(0, 0, Easing::easeOut()), xAt(1, 10), xAt(2, 0)}, 1, 10},
        NumberCase{"middle_keyframe_spring_is_curve_value",
                   {xAt(0, 0, Easing::spring(10, 1)), xAt(1, 10), xAt(2, 0)},
                   1,
                   10 * Easing::spring(10, 1).apply(1)},
        NumberCase{"wrong_case_ignored",
                   {kf(AnimatableProperty::x, 0, KeyValue::color({1, 0, 0, 1})),
                    kf(AnimatableProperty::x, 1, KeyValue::color({0, 0, 1, 1}))},
                   0.5,
                   -1},
        NumberCase{"mixed_cases_take_b_after_hold",
                   {xAt(0, 4), kf(AnimatableProperty::x, 1, KeyValue::color({0, 0, 1, 1}))},
                   0.5,
                   -1},
        NumberCase{
            "mixed_cases_at_first", {xAt(0, 4), kf(AnimatableProperty::x, 1, KeyValue::color({0, 0, 1, 1}))}, 0, 4},
        NumberCase{"other_property_ignored",
                   {kf(AnimatableProperty::y, 0, KeyValue::number(100)), xAt(0, 1), xAt(1, 3)},
                   0.5,
                   2}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.label); });

TEST(Sampling, ColoursBlendPerChannelWithoutClamping)
{
    Layer layer;
    layer.keyframes = {kf(AnimatableProperty::fill, 0, KeyValue::color({1, 0, 0, 1}), Easing::easeInOut()),
                       kf(AnimatableProperty::fill, 2, KeyValue::color({0, 0, 1, 1}))};
    const ColorRGBA mid = Interpolation::resolve(layer, 1).fill;
    EXPECT_DOUBLE_EQ(mid.r, 0.5);
    EXPECT_DOUBLE_EQ(mid.g, 0);
    EXPECT_DOUBLE_EQ(mid.b, 0.5);
    EXPECT_DOUBLE_EQ(mid.a, 1);

    // An overshooting curve leaves 0…1.
    layer.keyframes = {kf(AnimatableProperty::textColor, 0, KeyValue::color({0, 0, 0, 1}), Easing::spring(100, 10)),
                       kf(AnimatableProperty::textColor, 1, KeyValue::color({1, 1, 1, 1}))};
    EXPECT_GT(Interpolation::resolve(layer, 0.1).textColor.r, 1.0);
}

TEST(Sampling, DiscreteValuesSwitchWhenProgressReachesOne)
{
    Layer layer;
    layer.keyframes = {kf(AnimatableProperty::cursorVariant, 0, KeyValue::cursor(CursorVariant::arrow)),
                       kf(AnimatableProperty::cursorVariant, 1, KeyValue::cursor(CursorVariant::pointer)),
                       kf(AnimatableProperty::shadow, 0, KeyValue::shadow(ShadowPreset::none), Easing::easeOut()),
                       kf(AnimatableProperty::shadow, 2, KeyValue::shadow(ShadowPreset::high)),
                       kf(AnimatableProperty::fontName, 0, KeyValue::fontName("A")),
                       kf(AnimatableProperty::fontName, 1, KeyValue::fontName("B"))};
    const Layer early = Interpolation::resolve(layer, 0.999);
    EXPECT_EQ(early.cursorVariant, CursorVariant::arrow);
    EXPECT_EQ(early.fontName, "A");
    EXPECT_EQ(early.shadow, ShadowPreset::none);
    const Layer at = Interpolation::resolve(layer, 1);
    EXPECT_EQ(at.cursorVariant, CursorVariant::pointer);
    EXPECT_EQ(at.fontName, "B");
    EXPECT_EQ(at.shadow, ShadowPreset::none);
    EXPECT_EQ(Interpolation::resolve(layer, 2).shadow, ShadowPreset::high);

    // An overshooting spring switches early.
    layer.keyframes = {
        kf(AnimatableProperty::cursorVariant, 0, KeyValue::cursor(CursorVariant::arrow), Easing::spring(100, 10)),
        kf(AnimatableProperty::cursorVariant, 1, KeyValue::cursor(CursorVariant::grab))};
    EXPECT_EQ(Interpolation::resolve(layer, 0.1).cursorVariant, CursorVariant::grab);
}

TEST(Sampling, EveryNumericPropertyWritesItsField)
{
    using P = AnimatableProperty;
    const std::vector<std::pair<P, std::function<double(const Layer&)>>> fields = {
        {P::x, [](const Layer& l) { return l.transform.x; }},
        {P::y, [](const Layer& l) { return l.transform.y; }},
        {P::rotation, [](const Layer& l) { return l.transform.rotation; }},
        {P::scaleX, [](const Layer& l) { return l.transform.scaleX; }},
        {P::scaleY, [](const Layer& l) { return l.transform.scaleY; }},
        {P::opacity, [](const Layer& l) { return l.opacity; }},
        {P::strokeWidth, [](const Layer& l) { return l.strokeWidth; }},
        {P::width, [](const Layer& l) { return l.size.width; }},
        {P::height, [](const Layer& l) { return l.size.height; }},
        {P::cornerRadius, [](const Layer& l) { return l.cornerRadius; }},
        {P::groupGap, [](const Layer& l) { return l.groupGap; }},
        {P::fontSize, [](const Layer& l) { return l.fontSize; }},
        {P::lineArcBend, [](const Layer& l) { return l.lineArcBend; }},
        {P::lineWaveFrequency, [](const Layer& l) { return l.lineWaveFrequency; }},
        {P::lineWaveAmplitude, [](const Layer& l) { return l.lineWaveAmplitude; }},
    };
    Layer layer;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        layer.keyframes.push_back(kf(fields[i].first, 0, KeyValue::number(100.0 + static_cast<double>(i))));
    }
    layer.keyframes.push_back(kf(P::stroke, 0, KeyValue::color({0.1, 0.2, 0.3, 0.4})));
    layer.keyframes.push_back(kf(P::textColor, 0, KeyValue::color({0.5, 0.6, 0.7, 0.8})));
    layer.children = {Layer{}};
    const Layer r = Interpolation::resolve(layer, 3);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].second(r), 100.0 + static_cast<double>(i)) << toRaw(fields[i].first);
    }
    EXPECT_EQ(r.stroke, (ColorRGBA{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(r.textColor, (ColorRGBA{0.5, 0.6, 0.7, 0.8}));
    EXPECT_EQ(r.keyframes, layer.keyframes);
    ASSERT_EQ(r.children.size(), 1u);
    EXPECT_EQ(r.children[0].id, layer.children[0].id);

    // A width keyframe holding a size never changes the width.
    Layer sized;
    sized.keyframes = {kf(P::width, 0, KeyValue::size({1, 2}))};
    EXPECT_EQ(Interpolation::resolve(sized, 0).size.width, 200);
}

// ---- the cache ---------------------------------------------------------------------------------

// x keyed from `from` at 0 to `to` at 1, with enough rotation keys besides for the cache to keep it.
Layer animatedLayer(double from, double to)
{
    Layer layer;
    layer.keyframes = {xAt(0, from), xAt(1, to)};
    while (layer.keyframes.size() < Interpolation::cachedFromKeyframes())
        layer.keyframes.push_back(
            kf(AnimatableProperty::rotation, double(layer.keyframes.size()), KeyValue::number(0)));
    return layer;
}

TEST(InterpolationCache, AnswersRepeatedCallsUntilInvalidated)
{
    const Uuid scene = Uuid::random();
    Interpolation::invalidate();
    Layer layer = animatedLayer(0, 10);
    EXPECT_EQ(Interpolation::resolveCached(scene, layer, 0.5).transform.x, 5);

    // A change the hit rule does not look at: the cache still answers with the stored result.
    layer.fill = ColorRGBA::black();
    EXPECT_NE(Interpolation::resolveCached(scene, layer, 0.5).fill, ColorRGBA::black());

    Interpolation::invalidate();
    EXPECT_EQ(Interpolation::resolveCached(scene, layer, 0.5).fill, ColorRGBA::black());

    // Moving the layer, another time or another keyframe count resolve anew without invalidate().
    layer.transform.y = 40;
    EXPECT_EQ(Interpolation::resolveCached(scene, layer, 0.5).transform.y, 40);
    EXPECT_EQ(Interpolation::resolveCached(scene, layer, 0.25).transform.x, 2.5);
    layer.keyframes.push_back(xAt(2, 0));
    layer.keyframes[1].value = KeyValue::number(20);
    EXPECT_EQ(Interpolation::resolveCached(scene, layer, 0.25).transform.x, 5);
}

TEST(InterpolationCache, DuplicatedSceneWithSameLayerIdsDoesNotShareEntries)
{
    Interpolation::invalidate();
    const Layer original = animatedLayer(0, 10);
    Layer copyInOtherScene = original; // same id, as after duplicating a scene
    copyInOtherScene.keyframes[1].value = KeyValue::number(100);

    const Uuid sceneA = Uuid::random();
    const Uuid sceneB = Uuid::random();
    EXPECT_EQ(Interpolation::resolveCached(sceneA, original, 0.5).transform.x, 5);
    EXPECT_EQ(Interpolation::resolveCached(sceneB, copyInOtherScene, 0.5).transform.x, 50);
    EXPECT_EQ(Interpolation::resolveCached(sceneA, original, 0.5).transform.x, 5);
}

TEST(InterpolationCache, LayersWithoutKeyframesAndOtherThreadsLeaveNoEntry)
{
    Interpolation::invalidate();
    const std::size_t before = Interpolation::cacheEntryCount();
    Layer still;
    still.transform.x = 7;
    EXPECT_EQ(Interpolation::resolveCached(Uuid::random(), still, 1).transform.x, 7);
    EXPECT_EQ(Interpolation::cacheEntryCount(), before);
    // Nor do layers of few keyframes, resolved afresh every time.
    Layer few;
    few.keyframes = {xAt(0, 0), xAt(1, 10)};
    EXPECT_EQ(Interpolation::resolveCached(Uuid::random(), few, 0.5).transform.x, 5);
    EXPECT_EQ(Interpolation::cacheEntryCount(), before);

    const Layer animated = animatedLayer(0, 10);
    double fromThread = -1;
    std::thread worker([&] { fromThread = Interpolation::resolveCached(Uuid::random(), animated, 0.5).transform.x; });
    worker.join();
    EXPECT_EQ(fromThread, 5);
    EXPECT_EQ(Interpolation::cacheEntryCount(), before);

    EXPECT_EQ(Interpolation::resolveCached(Uuid::random(), animated, 0.5).transform.x, 5);
    EXPECT_EQ(Interpolation::cacheEntryCount(), before + 1);
    const auto gen = Interpolation::generation();
    Interpolation::invalidate();
    EXPECT_EQ(Interpolation::generation(), gen + 1);
}

} // namespace
} // namespace knt

namespace knt {
namespace {

// A cache larger than invalidate() empties at once keeps its entries, stale: each must still be
// resolved anew after the next invalidate, and the cache never grows past its bound.
TEST(InterpolationCache, LargeCacheStaysBoundedAndAnswersNothingStale)
{
    Interpolation::invalidate();
    const Uuid scene = Uuid::random();
    const std::size_t count = Interpolation::cacheClearedAtOnceUpTo() + 500;
    std::vector<Layer> layers;
    layers.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        layers.push_back(animatedLayer(0, double(i)));
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(Interpolation::resolveCached(scene, layers[i], 0.5).transform.x, 0.5 * double(i)) << i;
    ASSERT_GE(Interpolation::cacheEntryCount(), count);

    // A change the hit rule does not see, then invalidate: every layer is resolved anew.
    for (Layer& layer : layers)
        layer.fill = ColorRGBA::black();
    Interpolation::invalidate();
    for (std::size_t i = 0; i < count; ++i) {
        const Layer shown = Interpolation::resolveCached(scene, layers[i], 0.5);
        ASSERT_EQ(shown.fill, ColorRGBA::black()) << i;
        ASSERT_EQ(shown.transform.x, 0.5 * double(i)) << i;
    }

    // Past the bound the cache starts shedding entries instead of growing.
    const Uuid other = Uuid::random();
    const Layer animated = animatedLayer(0, 10);
    for (std::size_t i = 0; i < Interpolation::cacheCapacity() + 10; ++i) {
        Layer layer = animated;
        layer.id = Uuid::random();
        EXPECT_EQ(Interpolation::resolveCached(other, layer, 0.5).transform.x, 5);
    }
    EXPECT_LE(Interpolation::cacheEntryCount(), Interpolation::cacheCapacity());
    Interpolation::invalidate();
    EXPECT_EQ(Interpolation::resolveCached(scene, layers[3], 0.5).fill, ColorRGBA::black());
}

} // namespace
} // namespace knt
