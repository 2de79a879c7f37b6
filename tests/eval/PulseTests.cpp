#include "EvalFixtures.h"

#include "render/eval/Pulses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace knt;
using namespace knt::evaltest;

namespace {

struct EnvelopeCase {
    double t;
    double scale;
    double glow;
};

class PulseEnvelopeAt : public testing::TestWithParam<EnvelopeCase> { };

TEST_P(PulseEnvelopeAt, FollowsTheSquashSpringAndGlowCurves)
{
    const EnvelopeCase& c = GetParam();
    const PulseEnvelope env = pulseEnvelope(c.t, {Pulse(1.0)});
    EXPECT_NEAR(env.scale, c.scale, 1e-4) << "t = " << c.t;
    EXPECT_NEAR(env.glow, c.glow, 1e-4) << "t = " << c.t;
}

// One scale-and-glow pulse at 1.0 s.
INSTANTIATE_TEST_SUITE_P(
    Table, PulseEnvelopeAt,
    testing::Values(EnvelopeCase{0.99, 1, 0}, // before
                    EnvelopeCase{1.0, 1, 0},  // at the pulse's time
                    EnvelopeCase{1.1, 1 - 0.22 * 0.75, 1.4 * std::sin(0.1 * std::numbers::pi)},
                    EnvelopeCase{1.2, 0.78, 1.4 * std::sin(0.2 * std::numbers::pi)}, // bottom of the squash
                    EnvelopeCase{1.5, 1 + 0.55 * std::pow(2.0, -1.5) * std::sin(3.75 - 0.4115168460674879), 1.4},
                    EnvelopeCase{2.0, 0.99436, 0}, // 1.0 s after still counts
                    EnvelopeCase{2.0001, 1, 0}));  // then it is over

TEST(Pulses, SpringPeaksAboveOneAndIsContinuousAtTheSquashEnd)
{
    EXPECT_NEAR(pulseScaleAt(0.2), 0.78, 1e-12);
    EXPECT_NEAR(pulseScaleAt(0.2 + 1e-9), 0.78, 1e-6);
    double peak = 0;
    for (double v = 0.2; v <= 1.0; v += 0.001)
        peak = std::max(peak, pulseScaleAt(v));
    EXPECT_NEAR(peak, 1.33, 0.01);
}

TEST(Pulses, OverlappingPulsesAreDrivenByTheLaterOneWithoutSumming)
{
    // Later-starting pulse drives the scale.
    PulseEnvelope env = pulseEnvelope(1.15, {Pulse(1.0), Pulse(1.1)});
    EXPECT_NEAR(env.scale, pulseScaleAt(0.05), 1e-12);
    EXPECT_NEAR(env.glow, pulseGlowAt(0.05), 1e-12);

    // The order of the list does not matter.
    env = pulseEnvelope(1.15, {Pulse(1.1), Pulse(1.0)});
    EXPECT_NEAR(env.scale, pulseScaleAt(0.05), 1e-12);

    // Scale and glow may come from different pulses.
    env = pulseEnvelope(1.5, {Pulse(1.0, {PulseEffect::glow}), Pulse(1.4, {PulseEffect::scale})});
    EXPECT_NEAR(env.scale, pulseScaleAt(0.1), 1e-12);
    EXPECT_NEAR(env.glow, 1.4, 1e-12);

    // A radiate-only pulse neither scales nor glows; an empty effect set does both.
    env = pulseEnvelope(1.5, {Pulse(1.0, {PulseEffect::radiate})});
    EXPECT_EQ(env.scale, 1);
    EXPECT_EQ(env.glow, 0);
    env = pulseEnvelope(1.5, {Pulse(1.0, {})});
    EXPECT_NE(env.scale, 1);
    EXPECT_NEAR(env.glow, 1.4, 1e-12);
}

TEST(Pulses, EqualTimesPickTheEarlierPulseInTheList)
{
    const std::vector<Pulse> pulses{Pulse(1.0, {PulseEffect::radiate, PulseEffect::scale}), Pulse(1.0)};
    EXPECT_EQ(livePulse(pulses, PulseEffect::scale, 1.3), &pulses[0]);
    EXPECT_EQ(livePulse(pulses, PulseEffect::glow, 1.3), &pulses[1]);
}

TEST(Pulses, ApplyPulseScale)
{
    Layer l = box(5, 6, 10, 10);
    l.transform.scaleX = 2;
    l.transform.scaleY = -0.5;
    EXPECT_EQ(applyPulseScale(l, 1), l);
    const Layer scaled = applyPulseScale(l, 0.78);
    EXPECT_DOUBLE_EQ(scaled.transform.scaleX, 1.56);
    EXPECT_DOUBLE_EQ(scaled.transform.scaleY, -0.39);
    EXPECT_EQ(scaled.transform.x, 5);
    EXPECT_EQ(scaled.size, l.size);
}

constexpr ColorRGBA kRed{1, 0, 0, 1};
constexpr ColorRGBA kGreen{0, 1, 0, 1};
constexpr ColorRGBA kClear{1, 1, 1, 0.01};

Layer coloured(LayerKind kind, ColorRGBA fill, ColorRGBA stroke, ColorRGBA text = {0, 0, 0, 1})
{
    Layer l = box(0, 0, 10, 10, kind);
    l.fill = fill;
    l.stroke = stroke;
    l.textColor = text;
    return l;
}

struct GlowColourCase {
    const char* name;
    Layer layer;
    ColorRGBA expected;
};

class GlowColour : public testing::TestWithParam<GlowColourCase> { };

TEST_P(GlowColour, ComesFromTheLayersOwnColours)
{
    const ColorRGBA c = pulseGlowColorRGBA(GetParam().layer);
    const ColorRGBA& e = GetParam().expected;
    EXPECT_NEAR(c.r, e.r, 1e-12);
    EXPECT_NEAR(c.g, e.g, 1e-12);
    EXPECT_NEAR(c.b, e.b, 1e-12);
    EXPECT_NEAR(c.a, e.a, 1e-12);
}

Layer groupOf(std::vector<Layer> children)
{
    return group(0, 0, std::move(children));
}

Layer hidden(Layer l)
{
    l.isHidden = true;
    return l;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GlowColour,
    testing::Values(
        GlowColourCase{"text colour", coloured(LayerKind::text, kRed, kGreen, {0, 0, 1, 1}), {0, 0, 1, 1}},
        GlowColourCase{"transparent text colour falls to fill", coloured(LayerKind::text, kRed, kGreen, kClear), kRed},
        GlowColourCase{"text without colours", coloured(LayerKind::text, kClear, kClear, kClear), kDefaultGlowColor},
        GlowColourCase{"line: stroke only", coloured(LayerKind::line, kRed, kGreen), kGreen},
        GlowColourCase{"line without stroke ignores fill", coloured(LayerKind::line, kRed, kClear), kDefaultGlowColor},
        GlowColourCase{"rectangle fill", coloured(LayerKind::rectangle, kRed, kGreen), kRed},
        GlowColourCase{"ellipse falls to stroke", coloured(LayerKind::ellipse, kClear, kGreen), kGreen},
        GlowColourCase{"alpha exactly 0.05 counts",
                       coloured(LayerKind::image, {0.1, 0.2, 0.3, 0.05}, kGreen),
                       {0.1, 0.2, 0.3, 0.05}},
        GlowColourCase{"gradient field mean",
                       coloured(LayerKind::gradientField, {1, 0, 0, 0.2}, {0, 0, 1, 0.6}),
                       {0.5, 0, 0.5, 0.6}},
        GlowColourCase{"gradient field nearly transparent",
                       coloured(LayerKind::gradientField, {1, 0, 0, 0.04}, {0, 0, 1, 0.01}), kDefaultGlowColor},
        GlowColourCase{
            "group: first coloured child",
            groupOf({coloured(LayerKind::rectangle, kClear, kClear), coloured(LayerKind::rectangle, kRed, kClear),
                     coloured(LayerKind::rectangle, kGreen, kClear)}),
            kRed},
        GlowColourCase{"group: only coloured descendant hidden",
                       groupOf({hidden(coloured(LayerKind::rectangle, kRed, kClear)),
                                coloured(LayerKind::rectangle, kClear, kClear)}),
                       kDefaultGlowColor},
        GlowColourCase{"group: hidden nested group skipped whole",
                       groupOf({hidden(groupOf({coloured(LayerKind::rectangle, kRed, kClear)})),
                                coloured(LayerKind::line, kClear, kGreen)}),
                       kGreen},
        GlowColourCase{"group: nested group searched first",
                       groupOf({groupOf({coloured(LayerKind::rectangle, kClear, kClear),
                                         coloured(LayerKind::ellipse, kRed, kClear)}),
                                coloured(LayerKind::rectangle, kGreen, kClear)}),
                       kRed},
        GlowColourCase{"group: a child in the fallback colour does not count",
                       groupOf({coloured(LayerKind::rectangle, kDefaultGlowColor, kClear),
                                coloured(LayerKind::rectangle, kGreen, kClear)}),
                       kGreen},
        GlowColourCase{"empty group", groupOf({}), kDefaultGlowColor}),
    [](const testing::TestParamInfo<GlowColourCase>& info) { return "case" + std::to_string(info.index); });

TEST(Pulses, GlowColourUsesTheGivenFallback)
{
    const ColorRGBA fallback{0.3, 0.3, 0.3, 1};
    EXPECT_EQ(pulseGlowColorRGBA(coloured(LayerKind::line, kRed, kClear), fallback), fallback);
    EXPECT_EQ(pulseGlowColorRGBA(groupOf({coloured(LayerKind::rectangle, kClear, kClear)}), fallback), fallback);
}

} // namespace
