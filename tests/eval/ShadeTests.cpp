/*
 * Checks three colour and media helpers against hand-worked tables. harmoniousDarkerShade must
 * keep the hue while it darkens and saturates. blend must interpolate linearly.
 * mediaVisibleViewRect must turn a normalised manual crop into view coordinates, clamped to the
 * media.
 */
#include "EvalFixtures.h"

#include "render/eval/Shades.h"

#include <gtest/gtest.h>

#include <limits>

using namespace knt;
using namespace knt::evaltest;

namespace {

void expectColor(const ColorRGBA& actual, const ColorRGBA& expected)
{
    // A tolerance of 1e-9 absorbs floating-point rounding in the derived channels.
    EXPECT_NEAR(actual.r, expected.r, 1e-9);
    EXPECT_NEAR(actual.g, expected.g, 1e-9);
    EXPECT_NEAR(actual.b, expected.b, 1e-9);
    EXPECT_NEAR(actual.a, expected.a, 1e-9);
}

struct ShadeCase {
    ColorRGBA in;
    ColorRGBA out;
};

class DarkerShade : public testing::TestWithParam<ShadeCase> { };

TEST_P(DarkerShade, KeepsTheHueDarkensAndSaturates)
{
    expectColor(harmoniousDarkerShade(GetParam().in), GetParam().out);
}

// The rows fit a brightness of 0.35 times the largest channel: 0.8 gives 0.28 and 0.5 gives 0.175.
// Black is raised to the 0.15 floor.
INSTANTIATE_TEST_SUITE_P(
    Table, DarkerShade,
    testing::Values(ShadeCase{{1, 0, 0, 1}, {0.35, 0, 0, 1}}, ShadeCase{{0, 1, 0, 1}, {0, 0.35, 0, 1}},
                    ShadeCase{{1, 1, 0, 1}, {0.35, 0.35, 0, 1}},
                    ShadeCase{{0.2, 0.4, 0.8, 1}, {0.056, 0.13066666666666667, 0.28, 1}},
                    ShadeCase{{1, 0, 0.5, 1}, {0.35, 0, 0.175, 1}}, // magenta side: negative hue wraps
                    ShadeCase{{1, 1, 1, 1}, {0.35, 0.28, 0.28, 1}}, // greys turn slightly red
                    ShadeCase{{0.5, 0.5, 0.5, 1}, {0.175, 0.14, 0.14, 1}},
                    ShadeCase{{0, 0, 0, 1}, {0.15, 0.12, 0.12, 1}}, // brightness floor
                    ShadeCase{{1, 0, 0, 0.3}, {0.35, 0, 0, 1}}));   // alpha ignored, result opaque

TEST(Shades, Blend)
{
    // Each channel, alpha included, is a + (b − a) × t.
    expectColor(blend({1, 0, 0, 1}, {0, 0, 1, 1}, 0.5), {0.5, 0, 0.5, 1});
    expectColor(blend({1, 1, 1, 1}, {1, 1, 1, 0}, 0.25), {1, 1, 1, 0.75});
    // t = 2 extrapolates: 0 + (0.5 − 0) × 2 = 1.
    expectColor(blend({0, 0, 0, 1}, {0.5, 0.5, 0.5, 1}, 2), {1, 1, 1, 1}); // not clamped
    expectColor(blend({1, 0, 0, 1}, {0, 0, 1, 1}, 0), {1, 0, 0, 1});
    // A colour that is no colour counts as opaque black.
    expectColor(blend({std::numeric_limits<double>::quiet_NaN(), 0, 0, 1}, {1, 1, 1, 1}, 0.5), {0.5, 0.5, 0.5, 1});
}

struct CropCase {
    CropMode mode;
    Rect crop;
    Rect expected;
};

class MediaRect : public testing::TestWithParam<CropCase> { };

TEST_P(MediaRect, IsTheManualCropClampedIntoTheMedia)
{
    Layer l = box(30, 40, 200, 100, LayerKind::image);
    l.cropMode = GetParam().mode;
    l.cropRect = GetParam().crop;
    // The scale 2 turns the 200 × 100 image into a 400 × 200 view rect.
    const Rect r = mediaVisibleViewRect(l, 2);
    const Rect& e = GetParam().expected;
    EXPECT_NEAR(r.x, e.x, 1e-9);
    EXPECT_NEAR(r.y, e.y, 1e-9);
    EXPECT_NEAR(r.width, e.width, 1e-9);
    EXPECT_NEAR(r.height, e.height, 1e-9);
}

// Manual crops multiply by the view size: 0.25 × 400 = 100, 0.1 × 200 = 20, 0.5 × 400 = 200, 0.8 ×
// 200 = 160. A negative width moves x back: 0.8 − 0.5 = 0.3, giving 120. A NaN crop falls back to
// the whole rect.
INSTANTIATE_TEST_SUITE_P(
    Table, MediaRect,
    testing::Values(
        CropCase{CropMode::none, {0.25, 0.1, 0.5, 0.8}, {0, 0, 400, 200}},
        CropCase{CropMode::automatic, {0.25, 0.1, 0.5, 0.8}, {0, 0, 400, 200}},
        CropCase{CropMode::manual, {0.25, 0.1, 0.5, 0.8}, {100, 20, 200, 160}},
        CropCase{CropMode::manual, {-0.2, 0.5, 2, 0}, {0, 100, 400, 1}},   // clamped; empty height raised to 1
        CropCase{CropMode::manual, {0.8, 0, -0.5, 1}, {120, 0, 200, 200}}, // negative width standardised
        CropCase{CropMode::manual, {std::numeric_limits<double>::quiet_NaN(), 0, 0.5, 1}, {0, 0, 400, 200}}));

} // namespace
