#include "render/eval/Shades.h"
#include "render/eval/SpanEffects.h"
#include "render/text/FontResolver.h"
#include "render/text/TextBody.h"

#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace knt;
using knt::test::inkBounds;
using knt::test::renderBody;
using knt::test::textLayer;

// ---- Alignment -----------------------------------------------------------------------------

TEST(TextBodyAlignment, InkSitsWhereTheAlignmentSays)
{
    Layer l = textLayer("Align me");
    l.textAlignment = TextAlignment::left;
    test::Ink left = inkBounds(renderBody(l));
    l.textAlignment = TextAlignment::center;
    test::Ink centre = inkBounds(renderBody(l));
    l.textAlignment = TextAlignment::right;
    test::Ink right = inkBounds(renderBody(l));
    ASSERT_TRUE(left.any && centre.any && right.any);

    EXPECT_GE(left.left, 0);
    EXPECT_LE(left.left, 4); // the first glyph's side bearing
    EXPECT_NEAR(centre.centreX(), 200, 3);
    EXPECT_LE(right.right, 400);
    EXPECT_GE(right.right, 394);
    // Same glyphs, only moved.
    EXPECT_EQ(left.right - left.left, right.right - right.left);
}

TEST(TextBodyAlignment, EveryLineOfAParagraphIsAligned)
{
    Layer l = textLayer("short\nmuch longer line", 400, 120);
    l.textAlignment = TextAlignment::right;
    auto bands = test::inkBands(renderBody(l));
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_GE(bands[0].right, 394);
    EXPECT_GE(bands[1].right, 394);
}

TEST(TextBodyAlignment, VerticalPlacementAndOpticalCentring)
{
    Layer l = textLayer("HHH", 400, 200);
    l.textVerticalAlignment = TextVerticalAlignment::top;
    test::Ink top = inkBounds(renderBody(l));
    l.textVerticalAlignment = TextVerticalAlignment::bottom;
    test::Ink bottom = inkBounds(renderBody(l));
    l.textVerticalAlignment = TextVerticalAlignment::center;
    test::Ink centre = inkBounds(renderBody(l));
    EXPECT_LT(top.top, 15);
    EXPECT_GT(bottom.bottom, 170);
    // A single centred line is centred on its capitals.
    EXPECT_NEAR(centre.centreY(), 100, 1.0);

    const QFontMetricsF m = text::sceneMetrics(FontResolver::shared().font(l.fontName, l.fontSize));
    EXPECT_NEAR(text::placeText(l).opticalOffset, (m.capHeight() + m.descent() - m.ascent()) / 2, 1e-9);
}

TEST(TextBodyAlignment, NoOpticalShiftForSeveralLinesOrOverflow)
{
    Layer broken = textLayer("HHH\nHHH", 400, 200);
    EXPECT_EQ(text::placeText(broken).opticalOffset, 0);
    Layer narrow = textLayer("HHHHHHHHHHHH", 60, 200); // wider than its box: it wraps
    EXPECT_EQ(text::placeText(narrow).opticalOffset, 0);
    Layer top = textLayer("HHH", 400, 200);
    top.textVerticalAlignment = TextVerticalAlignment::top;
    EXPECT_EQ(text::placeText(top).opticalOffset, 0);
    // The optical shift applies to a text set in a font whose metrics call for one.
    Layer dejavu = textLayer("HHH", 400, 200);
    dejavu.fontName = "DejaVuSans";
    EXPECT_NE(text::placeText(dejavu).opticalOffset, 0);
    EXPECT_NEAR(inkBounds(renderBody(dejavu)).centreY(), 100, 1.0);
}

TEST(TextBodyAlignment, TallTextOverflowsItsBoxUnclipped)
{
    Layer l = textLayer("one\ntwo\nthree\nfour", 200, 40);
    l.textVerticalAlignment = TextVerticalAlignment::bottom;
    test::Ink ink = inkBounds(renderBody(l));
    EXPECT_LT(ink.top, 0);
    EXPECT_LE(ink.bottom, 40);
}

// ---- Type-on -------------------------------------------------------------------------------

TEST(TextBodyTypeOn, HalfShowsTheFirstHalfOfTheCharacters)
{
    Layer l = textLayer("abcdef");
    l.textAlignment = TextAlignment::left;
    l.textTypeOnVisible = 3;
    Layer prefix = textLayer("abc");
    prefix.textAlignment = TextAlignment::left;
    EXPECT_EQ(renderBody(l), renderBody(prefix));

    // The hidden rest keeps its place: centred text does not move while it types on.
    l.textAlignment = TextAlignment::center;
    Layer all = l;
    all.textTypeOnVisible.reset();
    EXPECT_EQ(inkBounds(renderBody(l)).left, inkBounds(renderBody(all)).left);
}

TEST(TextBodyTypeOn, AnEmojiCountsAsOneCharacter)
{
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // 👨‍👩‍👧
    Layer l = textLayer("a" + family + "bc");
    l.textAlignment = TextAlignment::left;
    l.textTypeOnVisible = 2;
    text::CaretAwareText t = text::caretAwareText(l);
    EXPECT_EQ(t.shownLength, QString::fromUtf8(("a" + family).c_str()).size());
    ASSERT_EQ(t.formats.size(), 2);
    EXPECT_EQ(t.formats[1].format.foreground().color().alpha(), 0);

    Layer prefix = textLayer("a" + family);
    prefix.textAlignment = TextAlignment::left;
    EXPECT_EQ(renderBody(l), renderBody(prefix));
}

TEST(TextBodyTypeOn, CountsBeyondTheEndsClamp)
{
    Layer l = textLayer("Hello");
    l.textTypeOnVisible = 99;
    Layer all = textLayer("Hello");
    EXPECT_EQ(renderBody(l), renderBody(all));
    l.textTypeOnVisible = -3;
    EXPECT_FALSE(inkBounds(renderBody(l)).any);
}

// ---- Caret ---------------------------------------------------------------------------------

TEST(TextBodyCaret, HiddenCaretKeepsItsWidthVisibleCaretHasTheTextColour)
{
    Layer visible = textLayer("Hello|");
    visible.textAlignment = TextAlignment::left;
    visible.textColor = {0.8, 0.1, 0.1, 1};
    Layer hidden = visible;
    hidden.textCursorVisible = false;
    Layer word = visible;
    word.text = "Hello";

    EXPECT_EQ(renderBody(hidden), renderBody(word));
    QImage shown = renderBody(visible);
    test::Ink withCaret = inkBounds(shown), without = inkBounds(renderBody(word));
    EXPECT_GT(withCaret.right, without.right + 2);
    // The caret's pixels carry the text colour.
    QColor c =
        shown.pixelColor(test::kMargin + withCaret.right - 1, test::kMargin + static_cast<int>(withCaret.centreY()));
    EXPECT_GT(c.red(), 150);
    EXPECT_LT(c.green(), 60);

    // Centred, the hidden caret still takes its width: the word sits left of the word alone.
    hidden.textAlignment = word.textAlignment = TextAlignment::center;
    EXPECT_LT(inkBounds(renderBody(hidden)).left, inkBounds(renderBody(word)).left);
}

TEST(TextBodyCaret, TypeOnZeroShowsOnlyTheCaretAtTheStart)
{
    Layer l = textLayer("Hello|");
    l.textAlignment = TextAlignment::left;
    l.textTypeOnVisible = 0;
    text::CaretAwareText t = text::caretAwareText(l);
    EXPECT_EQ(t.display, "|Hello");
    EXPECT_EQ(t.caretIndex, 0);
    test::Ink ink = inkBounds(renderBody(l));
    ASSERT_TRUE(ink.any);
    EXPECT_LT(ink.right, 12);
}

TEST(TextBodyCaret, BlinksWithTheSpanEffectsPeriod)
{
    Layer original = textLayer("Type");
    original.textAlignment = TextAlignment::left;
    TimeSpan span(0, 10);
    span.cursorBlinkRanges.push_back(BlinkRange(0, 10));
    original.spans.push_back(span);
    Layer word = original;
    word.spans.clear();
    const int wordRight = inkBounds(renderBody(word)).right;

    // On for the first 0.4 s of every 0.8 s.
    for (double t : {0.1, 0.5, 0.9, 1.3, 2.35, 2.45}) {
        Layer evaluated = applySpanEffects(original, original, t);
        bool on = std::fmod(t, 0.8) < 0.4;
        EXPECT_EQ(inkBounds(renderBody(evaluated)).right > wordRight + 2, on) << "t = " << t;
    }
}

// ---- Colour and background -----------------------------------------------------------------

TEST(TextBodyColour, HarmonisedColourNeedsAVisibleFill)
{
    Layer l = textLayer("x");
    l.textColor = {0.1, 0.2, 0.3, 1};
    l.textColorHarmonize = true;
    l.fill = {0.2, 0.6, 1.0, 0.01};
    EXPECT_EQ(effectiveTextColor(l), l.textColor);
    l.fill.a = 0.011;
    EXPECT_EQ(effectiveTextColor(l), harmoniousDarkerShade(l.fill));
    l.textColorHarmonize = false;
    EXPECT_EQ(effectiveTextColor(l), l.textColor);
}

TEST(TextBodyBackground, BoxOnlyWhenFillOrStrokeShows)
{
    Layer l = textLayer("Box", 200, 80);
    l.stroke = {0, 0, 0, 0};
    l.strokeWidth = 3;
    QImage none = renderBody(l);
    EXPECT_EQ(qAlpha(none.pixel(test::kMargin + 2, test::kMargin + 2)), 0);

    l.fill = {0, 0, 1, 1};
    l.cornerRadius = 10;
    QImage filled = renderBody(l);
    EXPECT_EQ(filled.pixelColor(test::kMargin + 100, test::kMargin + 5), QColor(0, 0, 255));
    EXPECT_EQ(qAlpha(filled.pixel(test::kMargin, test::kMargin)), 0); // rounded corner

    l.stroke = {1, 0, 0, 1};
    l.strokeOutside = true;
    QImage outside = renderBody(l);
    EXPECT_EQ(outside.pixelColor(test::kMargin + 100, test::kMargin - 2), QColor(255, 0, 0));
    EXPECT_EQ(outside.pixelColor(test::kMargin + 100, test::kMargin + 2), QColor(0, 0, 255));
}

// ---- Threads -------------------------------------------------------------------------------

TEST(TextBodyThreads, WorkerThreadsDrawWhatTheMainThreadDraws)
{
    // The export renders frames on a pool of threads.
    std::vector<Layer> layers;
    for (const char* font : {"Inter-Bold", "DejaVuSans", "Missing-Italic", "Inter-Light"}) {
        Layer l = textLayer("Frame text, wrapped in a narrow box", 160, 120);
        l.fontName = font;
        l.fontSize = 18;
        layers.push_back(l);
    }
    std::vector<QImage> expected;
    for (const Layer& l : layers)
        expected.push_back(renderBody(l));
    std::vector<int> mismatches(layers.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < layers.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i)
                if (renderBody(layers[t]) != expected[t])
                    ++mismatches[t];
        });
    }
    for (auto& th : threads)
        th.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

TEST(TextBodyBounds, HoldAllInkOfOverflowingText)
{
    Layer l = textLayer("one\ntwo\nthree\nfour\nfive", 60, 30);
    l.textVerticalAlignment = TextVerticalAlignment::bottom;
    l.textAlignment = TextAlignment::right;
    l.fontName = "Inter-BoldItalic";
    const QRectF bounds = text::textBodyBounds(l);

    // Drawn with the box at (300, 300) of a large image, so nothing is cut off.
    QImage img(700, 500, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.translate(300, 300);
    paintTextBody(p, l, BodyContext{});
    p.end();
    int top = 1000, bottom = -1000, left = 1000, right = -1000;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0) {
                top = std::min(top, y - 300), bottom = std::max(bottom, y - 300);
                left = std::min(left, x - 300), right = std::max(right, x - 300);
            }
    EXPECT_LT(top, -100); // far above the box
    EXPECT_LE(bounds.top(), top);
    EXPECT_GE(bounds.bottom(), bottom + 1);
    EXPECT_LE(bounds.left(), left);
    EXPECT_GE(bounds.right(), right + 1);
}

// ---- Layouts kept between drawings ----------------------------------------------------------

namespace {

// The layer's body as renderBody draws it, with its text laid out afresh.
QImage renderLaidOutAfresh(const Layer& layer)
{
    QImage img(static_cast<int>(std::ceil(layer.size.width)) + 2 * test::kMargin,
               static_cast<int>(std::ceil(layer.size.height)) + 2 * test::kMargin, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.translate(test::kMargin, test::kMargin);
    paintTextBackground(p, layer);
    const text::PlacedText placed = text::placeText(layer);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const ColorRGBA c = effectiveTextColor(layer);
    p.setPen(QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)));
    placed.layout->draw(p, placed.origin);
    p.end();
    return img;
}

} // namespace

TEST(TextBodyKeptLayouts, EveryChangeToTheTextItsFontBoxOrColoursIsDrawnAnew)
{
    const Layer base = [] {
        Layer l = textLayer("Kept layouts wrap here", 220, 110);
        l.fontSize = 24;
        return l;
    }();
    struct Edit {
        const char* name;
        std::function<void(Layer&)> apply;
    };
    const std::vector<Edit> edits = {
        {"text", [](Layer& l) { l.text = "Kept layouts wrap there"; }},
        {"font size", [](Layer& l) { l.fontSize = 25; }},
        {"font", [](Layer& l) { l.fontName = "DejaVuSans"; }},
        {"width", [](Layer& l) { l.size.width = 160; }},
        {"height", [](Layer& l) { l.size.height = 150; }},
        {"alignment", [](Layer& l) { l.textAlignment = TextAlignment::right; }},
        {"vertical alignment", [](Layer& l) { l.textVerticalAlignment = TextVerticalAlignment::bottom; }},
        {"type-on", [](Layer& l) { l.textTypeOnVisible = 7; }},
        {"caret", [](Layer& l) { l.text += "|"; }},
        {"hidden caret",
         [](Layer& l) {
             l.text += "|";
             l.textCursorVisible = false;
         }},
        {"text colour",
         [](Layer& l) {
             l.textColor = {0.8, 0.1, 0.1, 1};
         }},
        {"harmonised colour",
         [](Layer& l) {
             l.fill = {0.2, 0.6, 0.3, 1};
             l.textColorHarmonize = true;
         }},
    };
    // Drawn through the kept layouts, alternating with the unedited layer.
    const QImage unedited = renderBody(base);
    EXPECT_EQ(unedited, renderLaidOutAfresh(base));
    for (const Edit& edit : edits) {
        Layer l = base;
        edit.apply(l);
        const QImage drawn = renderBody(l);
        EXPECT_EQ(drawn, renderLaidOutAfresh(l)) << edit.name;
        EXPECT_NE(drawn, unedited) << edit.name << " changes the drawing";
        EXPECT_EQ(renderBody(base), unedited) << "after " << edit.name;
    }
}
