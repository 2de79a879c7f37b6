/*
 * Checks the stagger sheet's text-field helpers and its order enum: arrow-key bumps on the gap and
 * amount fields, strict number parsing, curve slider text, and the StaggerOrder raw names, labels
 * and default.
 */
#include "commands/timeline/SheetNumbers.h"
#include "commands/timeline/SpanArrangement.h"

#include <gtest/gtest.h>

namespace knt {
namespace {

TEST(ArrangementControls, BumpsReadingAndOrder)
{
    // A plain arrow steps 0.1 and shift steps 1. Stepping down from 0.05, the gap stops at 0.00,
    // while the amount below may go negative.
    EXPECT_EQ(bumpGapText(QStringLiteral("0.30"), arrowStep(true, false)), QStringLiteral("0.40"));
    EXPECT_EQ(bumpGapText(QStringLiteral("0.30"), arrowStep(true, true)), QStringLiteral("1.30"));
    EXPECT_EQ(bumpGapText(QStringLiteral("0.05"), arrowStep(false, false)), QStringLiteral("0.00"));
    EXPECT_EQ(bumpAmountText(QStringLiteral("0.05"), arrowStep(false, false)), QStringLiteral("-0.05"));

    struct Case {
        const char* text;
        double value;
    };
    // Any text that is not wholly a plain decimal reads as 0: trailing words, a comma decimal,
    // inf, nan and hex floats. Only leading space is tolerated.
    for (const Case& c : std::vector<Case>{{"0.5", 0.5},
                                           {" 0.5", 0.5}, // trimmed, as the sheets have always read it
                                           {"0.5 x", 0},
                                           {"1e-1", 0.1},
                                           {"0,5", 0},
                                           {"inf", 0},
                                           {"nan", 0},
                                           {"0x1p3", 0},
                                           {"", 0}})
        EXPECT_DOUBLE_EQ(parseSheetNumber(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_EQ(curveTextForSlider(33), QStringLiteral("0.33"));
    // Text that is not a number puts the slider at 0.
    EXPECT_EQ(curveSliderPosition(QStringLiteral("letters")), 0);

    EXPECT_EQ(fromRaw<StaggerOrder>("random"), StaggerOrder::random);
    // Raw names match case-sensitively, and a name with no case gives an empty result.
    EXPECT_FALSE(fromRaw<StaggerOrder>("Random"));
    EXPECT_FALSE(fromRaw<StaggerOrder>("layerTop"));
    std::vector<std::string_view> labels;
    // Labels come out in allCases order, which fixes the menu order checked below.
    for (StaggerOrder o : allCases<StaggerOrder>())
        labels.push_back(label(o));
    EXPECT_EQ(labels,
              (std::vector<std::string_view>{"Layer top \u2192 bottom", "Layer bottom \u2192 top", "By start time",
                                             "Random"}));
    EXPECT_EQ(SpanSheetInputs{}.staggerOrder, StaggerOrder::earliestFirst);
}

} // namespace
} // namespace knt
