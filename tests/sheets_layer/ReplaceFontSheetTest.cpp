/*
 * Tests the replace-font sheet against documents built here, driving it through its accessors, key
 * clicks and the face chooser. The sheet lists the text layers' fonts with layer counts taken
 * across all scenes and preselects the most used one. Replace is enabled only when a target
 * differs from the source. Replacing touches exact name matches in every scene and records one
 * undo step. Results are read back from StateFixture's document and undo stack, and undoing is
 * compared scene by scene as JSON.
 */
#include "Fixtures.h"

#include "sheets/layer/FaceChooser.h"
#include "sheets/layer/ReplaceFontSheet.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::test;

namespace {

// Three scenes; "Inter-Bold" nested in groups in each, a lower-case look-alike and "Avenir" beside.
TweenDocument threeScenes()
{
    TweenDocument doc;
    // Drop the default scenes so the document holds exactly the three built below.
    doc.scenes.clear();
    for (int s = 0; s < 3; ++s) {
        TweenScene scene;
        scene.name = "Scene " + std::to_string(s + 1);
        // The Inter-Bold layer sits two groups deep, so both the sheet's collection and countFont
        // must recurse to find it.
        scene.layers = {group("G", {group("H", {textLayer("deep" + std::to_string(s), "Inter-Bold")})}),
                        textLayer("case", "inter-bold"), textLayer("other", "Avenir")};
        // back() is the "other" Avenir layer, which gets a different size from the deep layer.
        scene.layers.back().fontSize = 30;
        doc.scenes.push_back(scene);
    }
    // Only the first scene's deep Inter-Bold gets 48, and the test expects that value as the
    // preselected target size.
    doc.scenes[0].layers[0].children[0].children[0].fontSize = 48;
    return doc;
}

// Counts text layers, at any depth, whose font name matches exactly and with case kept; the bool
// comparison adds 0 or 1 for each layer.
int countFont(const std::vector<Layer>& layers, const std::string& font)
{
    int n = 0;
    for (const Layer& l : layers)
        n += (l.kind == LayerKind::text && l.fontName == font) + countFont(l.children, font);
    return n;
}

} // namespace

TEST(ReplaceFontSheet, ReplacesExactMatchesInEverySceneAsOneUndoableStep)
{
    StateFixture f(threeScenes());
    QWidget window;
    window.show();
    // Snapshot every scene as JSON so the undo at the end can be checked to restore each one
    // exactly.
    std::vector<std::string> before;
    for (const TweenScene& s : f.state->document().scenes)
        before.push_back(sceneJson(s));

    ReplaceFontSheet* sheet = presentReplaceFontSheet(*f.state, &window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    QComboBox* picker = sheet->sourcePicker();
    // Inter-Bold and inter-bold are separate entries because names compare with case kept, and
    // with Avenir that makes three; each appears once per scene, so each count is 3.
    ASSERT_EQ(picker->count(), 3);
    EXPECT_TRUE(picker->itemText(0).endsWith(QStringLiteral("  \u2014  3 layers")));
    EXPECT_TRUE(picker->itemText(2).endsWith(QStringLiteral("  \u2014  3 layers")));
    // The most used font is preselected, with its sample size as the target size.
    EXPECT_EQ(sheet->sourceFont(), "Inter-Bold");
    EXPECT_DOUBLE_EQ(sheet->targetSize(), 48);
    EXPECT_EQ(sheet->targetField()->text(), QStringLiteral("Choose a font\u2026"));
    EXPECT_FALSE(sheet->replaceButton()->isEnabled());
    // A target equal to the source font is treated as nothing to do, so Replace stays disabled.
    sheet->setTarget("Inter-Bold", 13); // the source itself
    EXPECT_FALSE(sheet->replaceButton()->isEnabled());
    sheet->setTarget("Avenir", 13);
    ASSERT_TRUE(sheet->replaceButton()->isEnabled());

    // QPointer turns null once the sheet is deleted; Return accepts, and flushing DeferredDelete
    // events runs the pending deleteLater so the check can see it.
    QPointer<ReplaceFontSheet> guard(sheet);
    QTest::keyClick(sheet, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());

    const TweenDocument& doc = f.state->document();
    for (const TweenScene& s : doc.scenes) {
        EXPECT_EQ(countFont(s.layers, "Inter-Bold"), 0);
        // One per scene, untouched because only the exact name Inter-Bold was the source.
        EXPECT_EQ(countFont(s.layers, "inter-bold"), 1); // letter case differs: left alone
        // 2 per scene: the original "other" layer plus the deep layer that was replaced.
        EXPECT_EQ(countFont(s.layers, "Avenir"), 2);
    }
    // Three scenes changed, yet the stack holds a single entry.
    EXPECT_EQ(f.state->undoStack().count(), 1);
    EXPECT_EQ(f.state->undoStack().undoText(), QStringLiteral("Replace Font"));
    f.state->undo();
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(sceneJson(f.state->document().scenes[i]), before[i]) << "scene " << i;
}

TEST(ReplaceFontSheet, DocumentWithoutTextLayersShowsTheMessageAndCancels)
{
    TweenDocument doc;
    // layerOf gives a non-text layer, so the font name set next must not make it a source.
    doc.scenes.front().layers = {layerOf("box")};
    doc.scenes.front().layers.front().fontName = "Inter-Bold"; // not a text layer
    StateFixture f(doc);
    QWidget window;
    ReplaceFontSheet* sheet = presentReplaceFontSheet(*f.state, &window);
    ASSERT_NE(sheet->messageLabel(), nullptr);
    EXPECT_EQ(sheet->messageLabel()->text(),
              QStringLiteral("This document has no text layers yet \u2014 nothing to replace."));
    // With no fonts in use, no picker is built at all and the message label takes its place.
    EXPECT_EQ(sheet->sourcePicker(), nullptr);
    EXPECT_FALSE(sheet->replaceButton()->isEnabled());
    // Return does nothing while Replace is disabled, so the sheet stays open; only Escape
    // dismisses it, leaving the stack empty.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(f.state->undoStack().count(), 0);
}

// The system default font (stored as the empty name) is replaced like any other font.
TEST(ReplaceFontSheet, SystemDefaultIsASourceLikeAnyOtherAndCountsReadSingular)
{
    TweenDocument doc;
    // Two layers use the empty name, which the picker shows as System Default, and one layer gives
    // the singular "1 layer".
    doc.scenes.front().layers = {textLayer("a", ""), textLayer("b", ""), textLayer("c", "Avenir")};
    StateFixture f(doc);
    QWidget window;
    window.show();
    ReplaceFontSheet* sheet = presentReplaceFontSheet(*f.state, &window);
    ASSERT_EQ(sheet->sourcePicker()->count(), 2);
    EXPECT_EQ(sheet->sourcePicker()->itemText(0), QStringLiteral("System Default  \u2014  2 layers"));
    EXPECT_EQ(sheet->sourcePicker()->itemText(1), QStringLiteral("Avenir  \u2014  1 layer"));
    EXPECT_EQ(sheet->sourceFont(), "");
    EXPECT_FALSE(sheet->replaceButton()->isEnabled()); // no target yet
    sheet->setTarget("Avenir", 13);
    // Changing the source re-checks it against the target already set, and that makes the pair
    // equal here.
    sheet->sourcePicker()->setCurrentIndex(1);
    EXPECT_EQ(sheet->sourceFont(), "Avenir");
    EXPECT_FALSE(sheet->replaceButton()->isEnabled()); // same as the target
    sheet->sourcePicker()->setCurrentIndex(0);
    ASSERT_TRUE(sheet->replaceButton()->isEnabled());

    QTest::keyClick(sheet, Qt::Key_Return);
    // 3 = the two former system-default layers plus the original Avenir layer.
    EXPECT_EQ(countFont(f.state->document().scenes.front().layers, "Avenir"), 3);
    EXPECT_EQ(countFont(f.state->document().scenes.front().layers, ""), 0);
    EXPECT_EQ(f.state->undoStack().undoText(), QStringLiteral("Replace Font"));
}

TEST(ReplaceFontSheet, ChooseOpensTheChooserAtTheSampleSizeAndAPickBecomesTheTarget)
{
    TweenDocument doc;
    doc.scenes.front().layers = {textLayer("a", "Avenir")};
    doc.scenes.front().layers.front().fontSize = 36;
    StateFixture f(doc);
    // Built directly from the collected fonts, without presentReplaceFontSheet or a parent window.
    ReplaceFontSheet sheet(collectFontsInUse(f.state->document()));
    sheet.show();
    QTest::mouseClick(sheet.chooseButton(), Qt::LeftButton);
    FaceChooser* chooser = sheet.chooser();
    ASSERT_NE(chooser, nullptr);
    // The chooser opens at the source's sample size, 36, which is checked before the skip so it
    // runs even with no fonts installed.
    EXPECT_DOUBLE_EQ(chooser->sizeBox()->value(), 36);
    if (installedFaces().empty())
        GTEST_SKIP() << "no installed fonts";
    chooser->filter()->setText(QStringLiteral("Inter"));
    ASSERT_GT(chooser->list()->count(), 0);
    chooser->list()->setCurrentRow(0);
    // Each list item carries its font name under Qt::UserRole, and selecting a row makes that name
    // the target.
    const std::string picked = chooser->list()->item(0)->data(Qt::UserRole).toString().toStdString();
    EXPECT_EQ(sheet.targetFont(), picked);
    EXPECT_DOUBLE_EQ(sheet.targetSize(), 36);
    EXPECT_TRUE(sheet.replaceButton()->isEnabled());
    // The chosen PostScript name resolves to an installed face, not a fallback.
    EXPECT_NE(fontDisplayName(picked), QString::fromStdString(picked));
}
