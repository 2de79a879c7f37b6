// Frame sizes and timing, the several-scene plan, transitions, motion test and blur accumulation.

#include "support/ExportTestSupport.h"

#include "export/core/ExportError.h"
#include "export/core/ExportPlan.h"
#include "export/core/Exporter.h"
#include "export/core/MotionBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace knt;
using namespace knt::exporter;

TEST(ExportSize, RoundsScalesAndClampsEachSide)
{
    struct Case {
        double width, height, scale;
        int w, h;
    };
    // A NaN scale expects the full 1920×1080, the same result as scale 1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1920, 1080, 0.5, 960, 540},
        {1920, 1080, 0.05, 192, 108},
        {1920, 1080, 2, 1920, 1080},
        {1001, 701, 1, 1000, 700},
        {5, 5, 0.5, 2, 2},
        {1, 1, 1, 2, 2},
        {1920, 1080, nan, 1920, 1080},
        {1366, 768, 0.75, 1024, 576},
        {-10, 0, 1, 2, 2},
    };
    for (const Case& c : cases) {
        QSize size = outputPixelSize(c.width, c.height, c.scale);
        EXPECT_EQ(size, QSize(c.w, c.h)) << c.width << "x" << c.height << " @" << c.scale;
    }
}

// The start is held within [0, duration], an fps of zero or less becomes 1, and the frame count
// covers what remains from the start, never fewer than one frame.
TEST(ExportTiming, StartTimeIsClampedAndFramesRounded)
{
    struct Case {
        double duration;
        std::int64_t fps;
        double start;
        double t0;
        std::int64_t frames;
        int usedFps;
    };
    // Worked cases: 0.5 s left at 30 fps gives 15 frames; a start of 5 in a 2 s scene becomes 2
    // and still gives 1 frame; 0.01 s gives 1; 1.05 s at 10 fps gives 11; fps 0 or −5 gives 2
    // frames at 1 fps.
    const Case cases[] = {
        {2, 30, 0, 0, 60, 30},   {2, 30, 1.5, 1.5, 15, 30}, {2, 30, 5, 2, 1, 30}, {2, 30, -1, 0, 60, 30},
        {0.01, 30, 0, 0, 1, 30}, {2, 0, 0, 0, 2, 1},        {2, -5, 0, 0, 2, 1},  {1.05, 10, 0, 0, 11, 10},
    };
    for (const Case& c : cases) {
        TweenScene scene = test::solidScene(100, 100, c.fps, c.duration, Qt::white);
        SceneFrameTiming timing = sceneFrameTiming(scene, c.start);
        EXPECT_DOUBLE_EQ(timing.startTime, c.t0) << c.duration << " from " << c.start;
        EXPECT_EQ(timing.frameCount, c.frames) << c.duration << " from " << c.start;
        EXPECT_EQ(timing.fps, c.usedFps);
    }
}

// writeFailed puts its message after the fixed "Export failed: " prefix; the other kinds carry
// whole fixed sentences.
TEST(ExportErrors, DescriptionsAreFixed)
{
    EXPECT_EQ(ExportError::cancelled().description(), "Export cancelled.");
    EXPECT_EQ(ExportError::writeFailed("No scenes to export").description(), "Export failed: No scenes to export");
    EXPECT_EQ(ExportError(ExportError::Kind::cannotCreateWriter).description(), "Couldn't create the video writer.");
    EXPECT_EQ(ExportError(ExportError::Kind::cannotCreatePixelBufferPool).description(),
              "Couldn't allocate a pixel buffer pool.");
}

// ---- plan ------------------------------------------------------------------------------------

class PlanTest : public ::testing::Test {
protected:
    // Scene a runs 2 s, holds a 0.5 s pause and fades for 1 s into b; b's pause of −1 adds no time
    // to the plan.
    void SetUp() override
    {
        TweenScene a = test::solidScene(100, 100, 30, 2, Qt::red);
        a.endPause = 0.5;
        a.transition = SceneTransition{SceneTransitionKind::fade, 1.0};
        TweenScene b = test::solidScene(100, 100, 30, 3, Qt::blue);
        b.endPause = -1;
        scenes = {a, b};
    }
    std::vector<TweenScene> scenes;
};

TEST_F(PlanTest, LaysScenesPausesAndTransitionsEndToEnd)
{
    ExportPlan plan = planExport(scenes);
    // 6.5 = 2 + 0.5 pause + 1 fade + 3; b's negative pause adds nothing.
    EXPECT_DOUBLE_EQ(plan.totalDuration, 6.5);
    ASSERT_EQ(plan.segments.size(), 3u);
    // A scene segment spans its duration plus its end pause, so the fade starts at 2.5 and not at
    // 2.
    EXPECT_EQ(plan.segments[0], ExportSegment::scene(0, 0, 2.5));
    EXPECT_EQ(plan.segments[1], ExportSegment::transitionFrom(0, 2.5, 3.5, SceneTransitionKind::fade));
    EXPECT_EQ(plan.segments[2], ExportSegment::scene(1, 3.5, 6.5));

    // Boundaries: the later segment wins, with 1e-9 s of tolerance; before the start, the first.
    EXPECT_EQ(segmentIndexAt(plan, 2.4), 0);
    // 5e-10 before the boundary is inside the 1e-9 tolerance, so the transition segment is chosen.
    EXPECT_EQ(segmentIndexAt(plan, 2.5 - 5e-10), 1);
    EXPECT_EQ(segmentIndexAt(plan, 3.5), 2);
    EXPECT_EQ(segmentIndexAt(plan, -1), 0);
    // A plan with no segments gives −1.
    EXPECT_EQ(segmentIndexAt(ExportPlan{}, 1), -1);
}

// The transition on the last scene is dropped because there is no next scene, and a zero-length
// transition makes no segment: 2.5 + 3 = 5.5.
TEST_F(PlanTest, IgnoresLastAndEmptyTransitions)
{
    EXPECT_TRUE(planExport({}).segments.empty());

    TweenScene single = scenes[0];
    ExportPlan one = planExport({single});
    ASSERT_EQ(one.segments.size(), 1u);
    EXPECT_DOUBLE_EQ(one.totalDuration, 2.5);

    scenes[0].transition->duration = 0;
    ExportPlan none = planExport(scenes);
    EXPECT_EQ(none.segments.size(), 2u);
    EXPECT_DOUBLE_EQ(none.totalDuration, 5.5);
}

// The renderer records the scene colour and local time of each call, so each case pins which
// scenes are drawn, in what order, and at what time.
TEST_F(PlanTest, SceneSegmentsHoldTheEndAndTransitionsFreezeBothScenes)
{
    ExportPlan plan = planExport(scenes);
    std::vector<std::pair<QColor, double>> drawn;
    SceneImageRenderer render = [&](const TweenScene& scene, double t, QSize size) {
        drawn.push_back(
            {QColor::fromRgbF(float(scene.background.r), float(scene.background.g), float(scene.background.b)), t});
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(drawn.back().first);
        return image;
    };
    const QSize size(40, 20);
    struct Case {
        double t;
        std::vector<std::pair<QColor, double>> expected;
    };
    // At 2.4 red is held at its end time 2.0 during the pause; at 3.0 in the fade red is frozen at
    // 2.0 and blue at 0; past the end blue holds at 3.0; before the start red is shown at 0.
    const Case cases[] = {
        {2.4, {{Qt::red, 2.0}}},  {3.0, {{Qt::red, 2.0}, {Qt::blue, 0.0}}},
        {3.5, {{Qt::blue, 0.0}}}, {10, {{Qt::blue, 3.0}}},
        {-1, {{Qt::red, 0.0}}},
    };
    for (const Case& c : cases) {
        drawn.clear();
        drawAtExportTime(c.t, scenes, plan, size, render);
        ASSERT_EQ(drawn.size(), c.expected.size()) << "t = " << c.t;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].first, c.expected[i].first) << "t = " << c.t;
            EXPECT_DOUBLE_EQ(drawn[i].second, c.expected[i].second) << "t = " << c.t;
        }
    }
}

namespace {

// Colour at (x, y) of a transition frame between a red and a blue scene at progress p.
QColor transitionPixel(SceneTransitionKind kind, double p, int x, int y)
{
    // The 1 s transition follows a 1 s scene, so export time 1 + p aims at progress p of the
    // transition.
    TweenScene a = test::solidScene(100, 50, 30, 1, Qt::red);
    a.transition = SceneTransition{kind, 1.0};
    TweenScene b = test::solidScene(100, 50, 30, 1, Qt::blue);
    std::vector<TweenScene> scenes{a, b};
    ExportPlan plan = planExport(scenes);
    test::SquareRenderer renderer;
    QImage frame =
        drawAtExportTime(1.0 + p, scenes, plan, QSize(100, 50), [&](const TweenScene& s, double t, QSize size) {
            return renderer.renderFrame(s, t, FrameSpec{size, 1.0});
        });
    return frame.pixelColor(x, y);
}

} // namespace

TEST(Transitions, ComposeTheTwoScenesByKind)
{
    struct Case {
        SceneTransitionKind kind;
        double p;
        int x, y;
        int r, g, b;
    };
    const Case cases[] = {
        // Fade: the outgoing picture at 1 − p over black, the incoming at p over that (half of B
        // and a quarter of A at p = 0.5).
        {SceneTransitionKind::fade, 0.0, 50, 25, 255, 0, 0},
        {SceneTransitionKind::fade, 0.5, 50, 25, 64, 0, 128},
        {SceneTransitionKind::fade, 1.0, 50, 25, 0, 0, 255},
        // Slide left and push: the outgoing scene leaves to the left.
        {SceneTransitionKind::slideL, 0.5, 20, 25, 255, 0, 0},
        {SceneTransitionKind::slideL, 0.5, 80, 25, 0, 0, 255},
        {SceneTransitionKind::push, 0.5, 20, 25, 255, 0, 0},
        {SceneTransitionKind::push, 0.5, 80, 25, 0, 0, 255},
        {SceneTransitionKind::slideL, 0.0, 99, 25, 255, 0, 0},
        {SceneTransitionKind::slideL, 1.0, 0, 25, 0, 0, 255},
        // Slide right: the incoming scene enters from the left.
        {SceneTransitionKind::slideR, 0.5, 20, 25, 0, 0, 255},
        {SceneTransitionKind::slideR, 0.5, 80, 25, 255, 0, 0},
        // Zoom: the incoming picture grows from 85 % while fading in, over black.
        {SceneTransitionKind::zoom, 1.0, 0, 0, 0, 0, 255},
        {SceneTransitionKind::zoom, 0.0, 1, 1, 255, 0, 0},
        {SceneTransitionKind::zoom, 0.5, 2, 2, 128, 0, 0}, // corner: only the outgoing picture, half faded
    };
    for (const Case& c : cases) {
        QColor color = transitionPixel(c.kind, c.p, c.x, c.y);
        // A tolerance of 2 allows for rounding in blended 8-bit channels, such as 255 × 0.25 ≈ 64.
        EXPECT_NEAR(color.red(), c.r, 2) << int(c.kind) << " p=" << c.p << " at " << c.x;
        EXPECT_NEAR(color.green(), c.g, 2) << int(c.kind) << " p=" << c.p << " at " << c.x;
        EXPECT_NEAR(color.blue(), c.b, 2) << int(c.kind) << " p=" << c.p << " at " << c.x;
    }
}

// ---- motion ----------------------------------------------------------------------------------

TEST(MotionBlur, SubframeTimesSitAtSliceCentresAndNeverBelowZero)
{
    // The n sub-frames sit at the centres of n equal slices of a window one frame long, centred on
    // t: at 30 fps with n = 2 the centres are t ± 1/120. At t = 0 the earlier time is clamped to 0
    // and the later one keeps 1/120.
    auto times = motionBlurSubframeTimes(0, 30, 2);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_DOUBLE_EQ(times[0], 0.0);
    EXPECT_DOUBLE_EQ(times[1], 1.0 / 120);

    times = motionBlurSubframeTimes(1.0, 30, 2);
    EXPECT_NEAR(times[0], 1.0 - 1.0 / 120, 1e-12);
    EXPECT_NEAR(times[1], 1.0 + 1.0 / 120, 1e-12);

    // An interval of 1 s around 5 gives slices of 0.25, whose centres are 4.625, 4.875, 5.125 and
    // 5.375.
    times = motionBlurSubframeTimes(5.0, 0, 4); // fps 0: one-second interval
    EXPECT_NEAR(times[0], 4.625, 1e-12);
    EXPECT_NEAR(times[3], 5.375, 1e-12);

    // A negative count of −2 means two samples at half resolution; counts of −1, 0 and 1 turn blur
    // off.
    EXPECT_EQ(MotionBlurMode::fromSampleCount(-2).samples, 2);
    EXPECT_TRUE(MotionBlurMode::fromSampleCount(-2).halfRes);
    for (int m : {-1, 0, 1})
        EXPECT_FALSE(MotionBlurMode::fromSampleCount(m).enabled()) << m;
}

TEST(MotionBlur, MotionTestLooksAtKeyframesSpansPulsesAndChildren)
{
    // Window at t = 1, 30 fps: [1 − 1/60, 1 + 1/60].
    const double lo = 1 - 1.0 / 60;
    const double hi = 1 + 1.0 / 60;
    // Every keyframe value is 0, so motion here follows keyframe timing and holds alone and not a
    // change in value.
    auto keyed = [](std::vector<std::pair<double, double>> timesAndWaits) {
        Layer layer;
        for (auto [t, wait] : timesAndWaits) {
            Keyframe k(AnimatableProperty::x, t, KeyValue::number(0));
            k.wait = wait;
            layer.keyframes.push_back(k);
        }
        return layer;
    };
    auto spanned = [](double start, double end, double effect) {
        Layer layer;
        TimeSpan span(start, end);
        if (effect > 0)
            span.effects.push_back(SpanEffect(SpanEffectKind::fadeIn, effect));
        layer.spans.push_back(span);
        return layer;
    };
    auto pulsed = [](double t) {
        Layer layer;
        layer.pulses.push_back(Pulse(t));
        return layer;
    };
    struct Case {
        const char* what;
        Layer layer;
        bool moves;
    };
    Layer hiddenKeyed = keyed({{0, 0}, {2, 0}});
    hiddenKeyed.isHidden = true;
    Layer parent;
    parent.children.push_back(keyed({{0, 0}, {2, 0}}));
    // Keys at lo or hi count, so the window is inclusive. A wait that spans the window counts as
    // held, and hidden layers are still tested. Span edges within about 0.001 s of the window
    // count, a fade effect running 0.5–1.1 overlaps it, and a pulse that starts exactly at hi does
    // not count.
    const Case cases[] = {
        {"keyframe at lo", keyed({{lo, 0}}), true},
        {"keyframe at hi", keyed({{hi, 0}}), true},
        {"keyframe outside", keyed({{1.5, 0}}), false},
        {"interpolating pair", keyed({{0, 0}, {2, 0}}), true},
        {"held pair", keyed({{0, 2}, {2, 0}}), false},
        {"pair ended", keyed({{0, 0}, {0.5, 0}}), false},
        {"hidden layer moving", hiddenKeyed, true},
        {"span start 0.001 outside", spanned(hi + 0.0009, 5, 0), true},
        {"span edges far", spanned(0, 5, 0), false},
        {"effect window", spanned(0.5, 5, 0.6), true},
        {"pulse exactly at hi", pulsed(hi), false},
        {"pulse playing", pulsed(0.5), true},
        {"pulse 0.6 s before lo", pulsed(lo - 0.6), false},
        {"moving child", parent, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layerHasMotion(c.layer, lo, hi), c.moves) << c.what;
        TweenScene scene = test::solidScene(100, 100, 30, 2, Qt::white);
        scene.layers.push_back(c.layer);
        // sceneHasMotion at t = 1, 30 fps must agree with layerHasMotion over [lo, hi], so it
        // builds the same window from time and fps.
        EXPECT_EQ(sceneHasMotion(scene, 1.0, 30), c.moves) << c.what;
    }
    // A scene without layers never moves.
    EXPECT_FALSE(sceneHasMotion(test::solidScene(100, 100, 30, 2, Qt::white), 1.0, 30));
}

// With four sub-frames the renderer is called four times, and two black and two white frames
// average to about 128.
TEST(MotionBlur, AveragesSubframesExactlyAtFullAndHalfResolution)
{
    // Sub-frames alternate black and white: the average is mid grey.
    int call = 0;
    auto render = [&](double, QSize size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(call++ % 2 ? Qt::white : Qt::black);
        return image;
    };
    QImage full = accumulateMotionBlur(QSize(8, 6), 30, 4, false, 1.0, render);
    EXPECT_EQ(call, 4);
    EXPECT_EQ(full.size(), QSize(8, 6));
    EXPECT_NEAR(full.pixelColor(3, 3).red(), 128, 1);

    std::vector<QSize> sizes;
    call = 0;
    // At half resolution the renderer is asked for 4×3 and the result comes back at 8×6, still mid
    // grey.
    QImage half = accumulateMotionBlur(QSize(8, 6), 30, 2, true, 1.0, [&](double t, QSize size) {
        sizes.push_back(size);
        return render(t, size);
    });
    EXPECT_EQ(half.size(), QSize(8, 6));
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], QSize(4, 3));
    EXPECT_NEAR(half.pixelColor(3, 3).red(), 128, 1);
}

TEST(MotionBlur, ExportFramesAreBlurredOnlyWhereTheSceneMoves)
{
    // A square moves during the first second and rests afterwards.
    TweenScene scene = test::solidScene(100, 50, 10, 2, Qt::white);
    scene.layers.push_back(test::movingSquare(20, 15, 0, 0, 60, 1));
    test::SquareRenderer renderer;
    const QSize size(100, 50);

    // While the square moves, four samples are rendered and blended, so the edge pixel at x = 48
    // is neither pure red nor pure white.
    renderer.calls = 0;
    QImage moving = renderSceneFrame(scene, 0.5, 10, size, 4, renderer);
    EXPECT_EQ(renderer.calls, 4);
    // The square's leading edge is smeared: partly red, partly white.
    QColor edge = moving.pixelColor(48, 25);
    EXPECT_GT(edge.green(), 20);
    EXPECT_LT(edge.green(), 235);

    renderer.calls = 0;
    // At rest one render is made with no blending, so pixels either side of the square's edge are
    // exact.
    QImage resting = renderSceneFrame(scene, 1.5, 10, size, 4, renderer);
    EXPECT_EQ(renderer.calls, 1);
    EXPECT_EQ(resting.pixelColor(65, 25), QColor(Qt::red));
    EXPECT_EQ(resting.pixelColor(85, 25), QColor(Qt::white));

    renderer.calls = 0;
    // A sample count of 1 renders once; the counter is not reset, so −2 (two half-resolution
    // samples) brings it from 1 to 3.
    renderSceneFrame(scene, 0.5, 10, size, 1, renderer);
    EXPECT_EQ(renderer.calls, 1);
    renderSceneFrame(scene, 0.5, 10, size, -2, renderer);
    EXPECT_EQ(renderer.calls, 3);
}
