#include "render/text/FontResolver.h"
#include "render/text/TextLayout.h"

#include "TextTestSupport.h"

#include <QTextLayout>
#include <QTextOption>
#include <gtest/gtest.h>

using namespace knt;
using namespace knt::text;

TEST(TextLayout, LineBreaksBecomeOneSeparatorEach)
{
    EXPECT_EQ(layoutString("a\r\nb\nc\rd"), QString("a\u2028b\u2028c\u2028d"));
    EXPECT_EQ(layoutString("caf\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9"));

    QFont f = FontResolver::shared().font("Inter-Regular", 20);
    QSizeF one = measureText("Hello", f);
    QSizeF two = measureText("Hello\r\nHello", f);
    EXPECT_DOUBLE_EQ(two.width(), one.width());
    EXPECT_DOUBLE_EQ(two.height(), 2 * one.height());
}

TEST(TextLayout, OnePointIsOneSceneUnitWhenDrawn)
{
    // Measured and drawn at any device resolution, a 100-point capital is the font's cap height
    // in scene units.
    QFont f = FontResolver::shared().font("Inter-Regular", 100);
    const double cap = sceneMetrics(f).capHeight();
    EXPECT_NEAR(cap, 72.7, 1.5); // Inter's capitals are 0.727 em
    for (double scale : {1.0, 2.0}) {
        Layer l = test::textLayer("H", 200, 200);
        l.fontSize = 100;
        QImage img = test::renderBody(l, scale);
        test::Ink ink = test::inkBounds(img, 128);
        ASSERT_TRUE(ink.any);
        EXPECT_NEAR((ink.bottom - ink.top + 1) / scale, cap, 1.5) << "scale " << scale;
    }
    // Sizes scale linearly (no hinting, design metrics): advances are kept to 1/64 unit, so at
    // 10 pt fifteen glyphs may differ by 15/64 from a tenth of the 100-pt width; hinted
    // advances, rounded to whole units, would differ by several units.
    QFont small = FontResolver::shared().font("Inter-Regular", 10);
    EXPECT_NEAR(measureText("Hamburgefonstiv", f).width(), 10 * measureText("Hamburgefonstiv", small).width(),
                10 * 15.0 / 64);
}

TEST(TextLayout, WrapsToTheWidth)
{
    QFont f = FontResolver::shared().font("Inter-Regular", 20);
    const char* text = "The quick brown fox jumps over the lazy dog and keeps on running";
    SceneTextLayout wrapped(layoutString(text), f, 150);
    EXPECT_GT(wrapped.lineCount(), 2);
    EXPECT_LE(wrapped.naturalWidth(), 150);
    EXPECT_DOUBLE_EQ(measureText(text, f, 150).height(), wrapped.height());

    // A word wider than the line is broken inside; no wrap width means one line.
    SceneTextLayout longWord(layoutString("Supercalifragilisticexpialidocious"), f, 60);
    EXPECT_GT(longWord.lineCount(), 1);
    EXPECT_LE(longWord.naturalWidth(), 60);
    EXPECT_EQ(SceneTextLayout(layoutString(text), f, 0).lineCount(), 1);

    // An empty text still has the height of one line.
    EXPECT_GT(measureText("", f).height(), 0);
}

TEST(TextLayout, MeasuringWithinABoundGivesTheFullMeasureUpToIt)
{
    QFont f = FontResolver::shared().font("Inter-Regular", 20);
    const std::string paragraph = "The quick brown fox jumps over the lazy dog and keeps on running\nSecond line";
    struct Case {
        std::string text;
        double wrap;
    };
    const Case cases[] = {{"", 0}, {"Hello", 0}, {paragraph, 0}, {paragraph, 150}, {paragraph, 10000}};
    for (const Case& c : cases) {
        const QSizeF full = measureText(c.text, f, c.wrap);
        EXPECT_EQ(measureTextWithin(c.text, f, c.wrap, 10000), full) << c.text << " at " << c.wrap;
    }

    // A text far taller than the bound is laid out only as far as it: a line past it at most.
    std::string huge;
    while (huge.size() < 400000)
        huge += "lorem ipsum dolor sit amet ";
    const QSizeF bounded = measureTextWithin(huge, f, 500, 10000);
    EXPECT_GE(bounded.height(), 10000);
    EXPECT_LT(bounded.height(), 10000 + 2 * sceneMetrics(f).height());
    EXPECT_LE(bounded.width(), 500);
    // Stopping at the first line wider than asked.
    const QSizeF wide = measureTextWithin(huge, f, 10000, 10000, 496);
    EXPECT_GT(wide.width(), 496);
    EXPECT_LT(wide.height(), 2 * sceneMetrics(f).height());
}

TEST(TextLayout, WrappingIsTheSameAtEveryScale)
{
    Layer l = test::textLayer("Motion graphics for product interfaces, laid out once in scene units so the "
                              "lines break in the same places at every zoom.",
                              300, 300);
    l.textAlignment = TextAlignment::left;
    l.textVerticalAlignment = TextVerticalAlignment::top;
    l.fontSize = 22;
    auto small = test::inkBands(test::renderBody(l, 0.5), 100);
    auto large = test::inkBands(test::renderBody(l, 2.0), 100);
    ASSERT_GE(small.size(), 4u);
    ASSERT_EQ(small.size(), large.size());
    for (std::size_t i = 0; i < small.size(); ++i) {
        // Same line, same place: positions at scale 2 are four times those at 0.5.
        EXPECT_NEAR(large[i].top, small[i].top * 4.0, 6) << "line " << i;
        EXPECT_NEAR(large[i].right, small[i].right * 4.0, 6) << "line " << i;
    }
}

TEST(TextLayout, ABoxFittedToTheMeasureHoldsTheDrawnText)
{
    // What the editor's auto-fit does: size the box to the measured text; drawing must then
    // neither wrap nor spill.
    for (const char* font : {"Inter-SemiBold", "DejaVuSerif", "Unknown-Light"}) {
        Layer l = test::textLayer("Fits exactly, wraps never", 0, 0);
        l.fontName = font;
        l.fontSize = 27.5;
        QSizeF size = measureText(l.text, l.fontName, l.fontSize);
        l.size = {size.width(), size.height()};
        text::PlacedText placed = text::placeText(l);
        EXPECT_EQ(placed.layout->lineCount(), 1) << font;
        test::Ink ink = test::inkBounds(test::renderBody(l), 1);
        EXPECT_GE(ink.left, -1) << font;
        EXPECT_LE(ink.right, std::ceil(size.width()) + 1) << font;
    }
}

// Wrapping breaks where Qt's word wrapping breaks (at word boundaries, inside a word wider than the
// line), also around words far wider than the box, whose lines are laid out without looking for the
// word's end from every one of them.
TEST(TextLayout, WrapsWhereWordWrappingBreaksAroundLongWords)
{
    const QString run = QString(3000, QLatin1Char('m'));
    const QString texts[] = {
        run,
        QStringLiteral("one two ") + run + QStringLiteral(" three four five"),
        QStringLiteral("short words, then ") + run + QStringLiteral("-") + run + QStringLiteral(" and an end"),
        QStringLiteral("tab\there  spaces   wide") + QChar(QChar::LineSeparator) + run,
        QStringLiteral("a b c d e f g h i j k l m n o p q r s t u v w x y z"),
    };
    const QFont font = FontResolver::shared().font("Inter-Regular", 17);
    for (const QString& text : texts) {
        for (double width : {9.0, 40.0, 73.5, 120.0, 301.0}) {
            SCOPED_TRACE(testing::Message() << text.left(24).toStdString() << " at " << width);
            QTextLayout plain(text, font, sceneDevice());
            QTextOption option;
            option.setUseDesignMetrics(true);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            plain.setTextOption(option);
            plain.beginLayout();
            for (QTextLine line = plain.createLine(); line.isValid(); line = plain.createLine())
                line.setLineWidth(width);
            plain.endLayout();

            const SceneTextLayout ours(text, font, width);
            ASSERT_EQ(ours.lineCount(), plain.lineCount());
            for (int i = 0; i < plain.lineCount(); ++i) {
                EXPECT_EQ(ours.lineStart(i), plain.lineAt(i).textStart()) << i;
                EXPECT_EQ(ours.lineLength(i), plain.lineAt(i).textLength()) << i;
            }
            const QSizeF within = measureTextWithin(text.toStdString(), font, width, 1e9);
            EXPECT_DOUBLE_EQ(within.height(), ours.height());
        }
    }
}
