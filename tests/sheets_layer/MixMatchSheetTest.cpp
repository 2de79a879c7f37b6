/*
 * Tests the Mix & Match sheet: its bias caption bands and column layout, which blocks show for the
 * ticked categories, how choices persist in preferences, and that Mix applies one undo step.
 * MixFixture builds two rectangles and a text layer, of widths 100, 200 and 300, and selects all
 * three. presentMixMatchSheet is called over an activated window, because it refuses other windows
 * and selections of fewer than two.
 */
#include "Fixtures.h"

#include "sheets/layer/MixMatchSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::test;

namespace {

struct MixFixture : StateFixture {
    std::vector<Uuid> ids;
    MixFixture() : StateFixture(make())
    {
        // ids follows scene order, so ids[0] is A.
        for (const Layer& l : state->activeScene().layers)
            ids.push_back(l.id);
        state->setSelectedLayerIDs(OrderedSet<Uuid>(ids.begin(), ids.end()));
    }
    static TweenDocument make()
    {
        TweenDocument doc;
        Layer a = layerOf("A"), b = layerOf("B"), c = textLayer("C", "", "Hello");
        a.size.width = 100;
        b.size.width = 200;
        c.size.width = 300;
        doc.scenes.front().layers = {a, b, c};
        return doc;
    }
    std::vector<double> widths() const
    {
        std::vector<double> w;
        for (const Layer& l : state->activeScene().layers)
            w.push_back(l.size.width);
        return w;
    }
};

bool shown(QWidget* w)
{
    // True when the widget would be visible whenever its window is, so a hidden block reads false.
    return w->isVisibleTo(w->window());
}

} // namespace

TEST(MixMatchSheet, CaptionsAndColumns)
{
    // The cases pin the band edge at 0.05: 0.049 still reads Existing values, and both 0.95 and 1
    // read the last caption.
    const std::vector<std::pair<double, const char*>> cases{
        {0, "Existing values"},      {0.049, "Existing values"},    {0.05, "Mostly existing"}, {0.35, "Mixed"},
        {0.65, "Mostly in between"}, {0.95, "Anywhere in between"}, {1, "Anywhere in between"}};
    for (const auto& [b, caption] : cases)
        EXPECT_EQ(mixMatchBiasCaption(b), QString::fromUtf8(caption)) << b;
    const MixMatchColumns columns = mixMatchBalancedColumns();
    EXPECT_EQ(columns.left, (std::vector<QString>{"Color & Stroke", "Position"}));
    EXPECT_EQ(columns.right, (std::vector<QString>{"Surface", "Size", "Text"}));
}

TEST(MixMatchSheet, OpensWithTheDefaultsAndShowsBlocksByTheTickedCategories)
{
    MixFixture f;
    std::string pool = "Hello";
    // pool is taken by reference; editing the pool text below writes back into it.
    MixMatchSheet sheet(3, f.prefs, pool);
    sheet.show();
    // With nothing stored, the sheet opens with fill and stroke color ticked.
    EXPECT_EQ(sheet.selected(), (std::set<MixMatchCategory>{MixMatchCategory::fill, MixMatchCategory::strokeColor}));
    EXPECT_EQ(sheet.biasCaption()->text(), QStringLiteral("Existing values"));
    EXPECT_FALSE(sheet.asSetBox()->isChecked());
    EXPECT_TRUE(shown(sheet.divider()));
    EXPECT_TRUE(shown(sheet.asSetBox()));
    EXPECT_FALSE(shown(sheet.poolBlock()));
    EXPECT_EQ(sheet.categoryBox(MixMatchCategory::width)->toolTip(), QStringLiteral("Layer widths."));
    EXPECT_EQ(sheet.categoryBox(MixMatchCategory::width)->accessibleDescription(), QStringLiteral("Layer widths."));

    // Only Text Content: divider and pool, no "Distribute as set"; the choice is stored at once.
    QTest::mouseClick(sheet.noneButton(), Qt::LeftButton);
    // None stores an empty list and disables Mix, so the Return below leaves the sheet open.
    EXPECT_EQ(f.prefs.stringValue(mixmatchprefs::categories), "");
    EXPECT_FALSE(sheet.mixButton()->isEnabled());
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    sheet.categoryBox(MixMatchCategory::textContent)->click();
    EXPECT_EQ(f.prefs.stringValue(mixmatchprefs::categories), "textContent");
    EXPECT_TRUE(shown(sheet.divider()));
    EXPECT_FALSE(shown(sheet.asSetBox()));
    EXPECT_TRUE(shown(sheet.poolBlock()));
    EXPECT_EQ(sheet.poolEdit()->toPlainText(), QStringLiteral("Hello"));
    sheet.poolEdit()->setPlainText(QStringLiteral("Hello, World"));
    EXPECT_EQ(pool, "Hello, World");

    QTest::mouseClick(sheet.selectAllButton(), Qt::LeftButton);
    // Select All ticks all 15 categories and stores their names comma-joined in alphabetical
    // order.
    EXPECT_EQ(sheet.selected().size(), 15u);
    EXPECT_EQ(f.prefs.stringValue(mixmatchprefs::categories),
              "cornerRadius,fill,fontName,fontSize,height,rotation,shadow,strokeColor,strokeOutside,strokeWidth,"
              "textColor,textContent,width,x,y");
}

TEST(MixMatchSheet, UnknownStoredNamesTickNothing)
{
    MixFixture f;
    // Names match case-sensitively, so Fill is not fill and bogus is unknown, and neither ticks a
    // box.
    f.prefs.setValue(mixmatchprefs::categories, PreferenceValue(std::string("Fill,bogus")));
    std::string pool;
    MixMatchSheet sheet(2, f.prefs, pool);
    EXPECT_TRUE(sheet.selected().empty());
    EXPECT_FALSE(sheet.mixButton()->isEnabled());
}

TEST(MixMatchSheet, BiasAndFlagSurviveCancelAndShowAtTheNextOpening)
{
    MixFixture f;
    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    MixMatchSheet* sheet = presentMixMatchSheet(*f.state, &window);
    ASSERT_NE(sheet, nullptr);
    // The slider counts in thousandths, so 700 stores a bias of 0.7.
    sheet->biasSlider()->setValue(700);
    EXPECT_EQ(sheet->biasCaption()->text(), QStringLiteral("Mostly in between"));
    sheet->asSetBox()->setChecked(true);
    // Escape cancels without a step, yet the bias and the set flag were already stored.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_DOUBLE_EQ(f.prefs.doubleValue(mixmatchprefs::bias), 0.7);
    EXPECT_TRUE(f.prefs.boolValue(mixmatchprefs::asSet));
    EXPECT_EQ(f.state->undoStack().count(), 0);
    // Flushes the cancelled sheet's deferred deletion before a new one is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    MixMatchSheet* again = presentMixMatchSheet(*f.state, &window);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->biasSlider()->value(), 700);
    EXPECT_TRUE(again->asSetBox()->isChecked());
    again->reject();
}

TEST(MixMatchSheet, MixRunsTheRedistributionAsOneStep)
{
    MixFixture f;
    // The fixed seed makes the random redistribution repeat the same way on every run.
    f.state->randomEngine().seed(7);
    f.prefs.setValue(mixmatchprefs::categories, PreferenceValue(std::string("width")));
    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    MixMatchSheet* sheet = presentMixMatchSheet(*f.state, &window);
    ASSERT_NE(sheet, nullptr);
    // Opening fills the text pool from the selection's texts; only C has text.
    EXPECT_EQ(f.state->sheetInputs().mixMatchTextPool, "Hello"); // the selection's texts
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_EQ(f.state->undoStack().count(), 1);
    EXPECT_EQ(f.state->undoStack().undoText(), QStringLiteral("Mix & Match"));
    // Bias 0: widths only move between the two rectangles (a different kind never hands over its
    // width), so one of them now has the other's width and the text keeps its own.
    const auto w = f.widths();
    // Either rectangle may take the other's width, depending on the draw, so both outcomes pass.
    EXPECT_TRUE((w == std::vector<double>{200, 200, 300}) || (w == std::vector<double>{100, 100, 300}));
    f.state->undo();
    EXPECT_EQ(f.widths(), (std::vector<double>{100, 200, 300}));
}

TEST(MixMatchSheet, OpensOnlyInTheActiveWindowWithTwoOrMoreSelected)
{
    MixFixture f;
    QWidget active, other;
    other.show();
    active.show();
    active.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
    // other is shown, but active holds the activation, so other gets nullptr.
    EXPECT_EQ(presentMixMatchSheet(*f.state, &other), nullptr);
    f.state->setSelectedLayerIDs(OrderedSet<Uuid>{f.ids[0]});
    // One selected layer is below the two the sheet needs.
    EXPECT_EQ(presentMixMatchSheet(*f.state, &active), nullptr);
    f.state->setSelectedLayerIDs(OrderedSet<Uuid>(f.ids.begin(), f.ids.end()));
    MixMatchSheet* sheet = presentMixMatchSheet(*f.state, &active);
    ASSERT_NE(sheet, nullptr);
    sheet->reject();
}
