/*
 * Checks how text layers are sized: autoGrowTextSize for growing and wrapping text,
 * autoFitTextSize through the refitTextHelper pass over nested layers, and the refit that
 * FakeEditContext runs on every scene after an edit. Expected sizes come from the same
 * FontResolver font, scene metrics and text::measureText that drawing uses, so the checks hold for
 * whichever face resolves.
 */
#include "Fixtures.h"
#include "support/FakeEditContext.h"

#include "commands/TextFit.h"
#include "render/text/FontResolver.h"
#include "render/text/TextLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace knt;
using namespace knt::test;

namespace {

Layer textLayer(const std::string& text, bool autoFit)
{
    Layer layer = named("T");
    layer.kind = LayerKind::text;
    layer.text = text;
    layer.fontName = "Inter";
    layer.fontSize = 32;
    layer.textAutoFit = autoFit;
    return layer;
}

// One line's height, rounded up: ascent plus descent plus the absolute leading, so a negative
// leading still adds height.
double lineHeight(const Layer& l)
{
    const QFontMetricsF m = text::sceneMetrics(FontResolver::shared().font(l.fontName, l.fontSize));
    return std::ceil(m.ascent() + m.descent() + std::abs(m.leading()));
}

} // namespace

TEST(TextFit, EmptyTextCaretAndUnknownFont)
{
    const Layer empty = textLayer("", false);
    const Size s = autoGrowTextSize(empty);
    EXPECT_EQ(s.width, 8);
    // Heights add the same 4 that widths add below, and never fall under 8.
    EXPECT_EQ(s.height, std::max(lineHeight(empty) + 4, 8.0));

    Layer word = textLayer("Hello", false);
    const Size plain = autoGrowTextSize(word);
    word.textCursorBlinks = true;
    const Size caret = autoGrowTextSize(word);
    EXPECT_GT(caret.width, plain.width);
    word.textCursorBlinks = false;
    TimeSpan span(0, 1);
    span.cursorBlinkRanges.push_back(BlinkRange(0, 1));
    word.spans.push_back(span);
    // A blink range in any span counts like the layer's own blinking flag, so the caret widens the
    // box either way.
    EXPECT_EQ(autoGrowTextSize(word), caret);

    // A font that does not exist measures with the face it is drawn with.
    Layer unknown = textLayer("Hello", false);
    unknown.fontName = "No Such Font Anywhere";
    const QSizeF drawn = text::measureText("Hello", FontResolver::shared().font(unknown.fontName, 32));
    EXPECT_EQ(autoGrowTextSize(unknown).width, std::ceil(drawn.width()) + 4);

    Layer lines = textLayer("a\nmuch longer line", false);
    const QSizeF longest = text::measureText("much longer line", FontResolver::shared().font("Inter", 32));
    EXPECT_EQ(autoGrowTextSize(lines).width, std::ceil(longest.width()) + 4);
    EXPECT_GE(autoGrowTextSize(lines).height, 2 * lineHeight(lines));
}

TEST(TextFit, WrapsAtFiveHundredPoints)
{
    // Grow a line word by word: as long as ⌈w⌉ + 4 ≤ 500 it stays one line of that width; the
    // first text past it is exactly 500 wide and wraps.
    std::string text = "wrap";
    Size last;
    // Each round appends " wrap"; the first text whose natural width plus 4 passes 500 must come
    // back exactly 500 wide and taller than the last single line.
    for (int i = 0; i < 200; ++i) {
        const std::string next = text + " wrap";
        const Size s = autoGrowTextSize(textLayer(next, false));
        if (s.width == 500 && s.height > last.height) {
            EXPECT_LE(last.width, 500);
            // One " wrap" adds less than 100 points, so the last line before the wrap is wider
            // than 400.
            EXPECT_GT(last.width, 400);
            const QSizeF natural = text::measureText(next, FontResolver::shared().font("Inter", 32));
            EXPECT_GT(std::ceil(natural.width()) + 4, 500);
            return;
        }
        ASSERT_LE(s.width, 500);
        last = s;
        text = next;
    }
    FAIL() << "never wrapped";
}

TEST(TextFit, RefitPassAppliesPadsAndSkipsResizedLayersAtAnyDepth)
{
    Layer fit = textLayer("Hello", true);
    fit.textPadX = 10;
    fit.textPadY = 5;
    Layer unpadded = fit;
    unpadded.textPadX = unpadded.textPadY = 0;
    Layer resized = textLayer("Hello", false);
    resized.textUserResized = true;
    resized.size = {123, 45};
    Layer rect = named("R", 0, 0, 77, 77);
    Layer longFit = textLayer(std::string(120, 'm'), true);
    std::vector<Layer> layers = {groupOf("outer", {groupOf("inner", {fit, unpadded, longFit})}), resized, rect};
    refitTextHelper(layers);
    const auto& deep = layers[0].children[0].children;
    // Pads count on both sides: textPadX 10 adds 20 to the width, and textPadY 5 adds 10 to the
    // height.
    EXPECT_EQ(deep[0].size.width, deep[1].size.width + 20);
    EXPECT_EQ(deep[0].size.height, deep[1].size.height + 10);
    EXPECT_EQ(deep[1].size, autoFitTextSize(unpadded));
    EXPECT_GT(deep[2].size.width, 500); // auto-fit never wraps
    // A layer resized by the user and a non-text layer keep their sizes.
    EXPECT_EQ(layers[1].size, (Size{123, 45}));
    EXPECT_EQ(layers[2].size, (Size{77, 77}));

    // The fake's edit step refits every scene.
    TweenDocument doc = documentWith({textLayer("Hi", true)});
    // A copy of the first scene with a fresh id shows the refit reaching scenes past the first.
    doc.scenes.push_back(doc.scenes[0]);
    doc.scenes[1].id = Uuid::random();
    FakeEditContext ctx(doc);
    ctx.mutate("Edit", [](TweenDocument&) {});
    EXPECT_EQ(ctx.doc.scenes[1].layers[0].size, autoFitTextSize(ctx.doc.scenes[1].layers[0]));
}
