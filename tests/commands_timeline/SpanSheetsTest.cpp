/*
 * Tests the text helpers behind the arrange sheets, namely parsing typed numbers, stepping them
 * with arrow keys, describing a stagger curve and mapping it to a slider. It also tests the
 * geometry of the before and after preview, which scales span times to pixels.
 */
#include "TimelineFixtures.h"

#include "commands/timeline/SheetNumbers.h"
#include "sheets/SpansArrangePreview.h"

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::test;

TEST(SheetNumbers, ParseBumpAndDescribe)
{
    EXPECT_EQ(parseSheetNumber(" 0.5 "), 0.5);
    EXPECT_EQ(parseSheetNumber("\n+2e-1\t"), 0.2);
    EXPECT_EQ(parseSheetNumber("-1.5"), -1.5);
    // Anything but a finite decimal with optional sign, exponent and surrounding whitespace parses
    // as 0.
    for (const char* zero : {"0,5", "", "abc", "1.5s", "inf", "-infinity", "nan", "1e400", "+-1", "--1", "+"})
        EXPECT_EQ(parseSheetNumber(QString::fromLatin1(zero)), 0) << zero;

    QString gap = QStringLiteral("0.0");
    for (const char* expected : {"0.10", "0.20", "0.30"}) {
        gap = bumpGapText(gap, arrowStep(true, false));
        EXPECT_EQ(gap, QLatin1String(expected));
    }
    EXPECT_EQ(bumpGapText(gap, arrowStep(true, true)), "1.30");
    // Gaps never go below 0: stepping down from 0.00, -3 or 0.05 gives 0.00, and unparsable text
    // counts as 0 before the step.
    EXPECT_EQ(bumpGapText("0.00", arrowStep(false, false)), "0.00");
    EXPECT_EQ(bumpGapText("-3", arrowStep(false, false)), "0.00");
    EXPECT_EQ(bumpGapText("0.05", arrowStep(false, false)), "0.00");
    EXPECT_EQ(bumpGapText("abc", arrowStep(true, false)), "0.10");
    // Amounts may go negative: 0.05 less 1 is -0.95, and a raw step of -1 applied twice takes 0.50
    // to -1.50.
    EXPECT_EQ(bumpAmountText("0.05", arrowStep(false, true)), "-0.95");
    EXPECT_EQ(bumpAmountText(bumpAmountText("0.50", -1), -1), "-1.50");

    // Slider positions are percentages: 25 becomes curve 0.25, described as 25% growth per gap.
    EXPECT_EQ(spacingDescription(parseSheetNumber(curveTextForSlider(25))), "Each gap grows by 25% (spread)");
    EXPECT_EQ(spacingDescription(parseSheetNumber(curveTextForSlider(-90))), "Each gap shrinks by 90% (compress)");
    EXPECT_EQ(curveTextForSlider(0), "0.00");
    EXPECT_EQ(spacingDescription(parseSheetNumber("0.004")), "Even spacing");
    EXPECT_EQ(spacingDescription(0.35), "Each gap grows by 35% (spread)");
    EXPECT_EQ(curveSliderPosition("0.25"), 25);
    // Text past the slider range pins to kCurveSliderMax.
    EXPECT_EQ(curveSliderPosition("9"), kCurveSliderMax);
}

namespace {

std::vector<ResolvedSpanRef> resolvedAt(std::vector<std::pair<double, double>> times)
{
    std::vector<ResolvedSpanRef> out;
    const Uuid layer = Uuid::random();
    for (auto [s, e] : times) {
        TimeSpan span(s, e);
        out.push_back({layer, span.id, span});
    }
    return out;
}

} // namespace

TEST(ArrangePreview, Geometry)
{
    const auto one = resolvedAt({{1, 2}});
    // A 246 px width gives a 200 px track for a 4 s scene, so 50 px per second: the [1, 2] span
    // lands at x 50, 50 px wide.
    auto g = arrangePreviewGeometry(one, 4, {}, 246);
    EXPECT_EQ(g.laneHeight, 18);
    EXPECT_EQ(g.areaHeight, 46);
    EXPECT_EQ(g.trackWidth, 200);
    EXPECT_EQ(g.markerX, 200); // everything inside the scene: the marker at the right edge
    EXPECT_EQ(g.nowBars[0], QRectF(50, 2, 50, 6));

    const auto five = resolvedAt({{0, 0}, {1, 1.0001}, {2, 3}, {3, 3}, {3.5, 4}});
    const SpanPlan overflow{{five[4].layerID, five[4].spanID, 6, 8}};
    // The plan moves the last span to [6, 8], so the display stretches to 8 s at 25 px per second:
    // the scene end sits at 100 and the planned bar at 150, 50 px wide. Zero or near-zero spans
    // still draw 1 px wide.
    g = arrangePreviewGeometry(five, 4, overflow, 246);
    EXPECT_EQ(g.laneHeight, 42);
    EXPECT_EQ(g.areaHeight, 94);
    EXPECT_EQ(g.displayDuration, 8);
    EXPECT_EQ(g.markerX, 100); // left of the edge: the plan runs past the scene
    EXPECT_EQ(g.nowBars[0].width(), 1);
    EXPECT_EQ(g.nowBars[1].width(), 1);
    EXPECT_EQ(g.nowBars[4].top(), 34);
    EXPECT_EQ(g.afterBars[0], QRectF(150, 2, 50, 6));
    EXPECT_EQ(g.summary, QStringLiteral("5 selected \u2022 4.00s scene"));

    // A zero-length scene displays as 0.001 s so the scale stays finite.
    g = arrangePreviewGeometry(resolvedAt({{0, 0}}), 0, {}, 100);
    EXPECT_EQ(g.displayDuration, 0.001);
    EXPECT_EQ(g.markerX, 0);
    EXPECT_EQ(arrangePreviewGeometry(resolvedAt({{0, 1}, {1, 2}, {2, 3}}), 4, {}, 300).summary,
              QStringLiteral("3 selected \u2022 4.00s scene"));
}
