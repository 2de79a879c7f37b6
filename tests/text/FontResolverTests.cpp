#include "render/text/FontResolver.h"

#include "TextTestSupport.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <thread>

using namespace knt;

struct ResolveCase {
    const char* name;
    const char* family;
    int weight;
    bool italic;
    FontSource source;
};

class FontResolveTable : public ::testing::TestWithParam<ResolveCase> { };

TEST_P(FontResolveTable, FindsFaceThenFamilyThenInter)
{
    const ResolveCase& c = GetParam();
    ResolvedFont r = FontResolver::shared().resolve(c.name);
    EXPECT_EQ(r.family.toStdString(), c.family) << c.name;
    EXPECT_EQ(r.weight, c.weight) << c.name;
    EXPECT_EQ(r.italic, c.italic) << c.name;
    EXPECT_EQ(r.source, c.source) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FontResolveTable,
    ::testing::Values(ResolveCase{"Inter-Medium", "Inter", 500, false, FontSource::postScriptName},
                      ResolveCase{"Inter-BoldItalic", "Inter", 700, true, FontSource::postScriptName},
                      ResolveCase{"DejaVuSans-Bold", "DejaVu Sans", 700, false, FontSource::postScriptName},
                      // A face's full name works as well as its PostScript name.
                      ResolveCase{"DejaVu Serif Bold", "DejaVu Serif", 700, false, FontSource::postScriptName},
                      // No face of that name, but the family is installed: its weight comes from the name.
                      ResolveCase{"DejaVuSerif-Semibold", "DejaVu Serif", 600, false, FontSource::family},
                      ResolveCase{"DejaVu Sans Mono", "DejaVu Sans Mono", 400, false, FontSource::postScriptName},
                      // Unknown families fall back to Inter, keeping weight and slant.
                      ResolveCase{"Avenir-Heavy", "Inter", 800, false, FontSource::inter},
                      ResolveCase{"SFProText-LightItalic", "Inter", 300, true, FontSource::inter},
                      ResolveCase{"Helvetica", "Inter", 400, false, FontSource::inter},
                      ResolveCase{"", "Inter", 400, false, FontSource::inter}),
    [](const auto& info) {
        std::string s = info.param.name;
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s.empty() ? std::string("empty") : s;
    });

TEST(FontResolver, StyleHintsFromNames)
{
    struct Case {
        const char* name;
        int weight;
        bool italic;
    };
    for (Case c : {Case{"Avenir", 400, false}, Case{"Avenir-Book", 400, false}, Case{"Avenir-Black", 900, false},
                   Case{"HelveticaNeue-UltraLight", 200, false}, Case{"Foo-SemiBoldItalic", 600, true},
                   Case{"Foo-DemiBold", 600, false}, Case{"Foo-ExtraBold", 800, false}, Case{"Foo-Thin", 100, false},
                   Case{"Foo-BoldIt", 700, true}, Case{"Foo-Oblique", 400, true}, Case{"Foo-Sanskrit", 400, false}}) {
        StyleHint h = styleHintFromName(c.name);
        EXPECT_EQ(h.weight, c.weight) << c.name;
        EXPECT_EQ(h.italic, c.italic) << c.name;
    }
}

TEST(FontResolver, FontsAreUnhintedAndSizedWithinLimits)
{
    QFont f = FontResolver::shared().font("Inter-SemiBold", 24);
    QFontInfo info(f);
    EXPECT_EQ(info.family(), "Inter");
    EXPECT_EQ(info.weight(), 600);
    EXPECT_EQ(f.hintingPreference(), QFont::PreferNoHinting);
    EXPECT_DOUBLE_EQ(f.pointSizeF(), 24);

    EXPECT_DOUBLE_EQ(FontResolver::shared().font("Inter-Regular", 0).pointSizeF(), FontResolver::kMinFontSize);
    EXPECT_DOUBLE_EQ(FontResolver::shared().font("Inter-Regular", -5).pointSizeF(), FontResolver::kMinFontSize);
    EXPECT_DOUBLE_EQ(FontResolver::shared().font("Inter-Regular", std::nan("")).pointSizeF(),
                     FontResolver::kMinFontSize);
    EXPECT_DOUBLE_EQ(FontResolver::shared().font("Inter-Regular", 1e12).pointSizeF(), FontResolver::kMaxFontSize);
}

TEST(FontResolver, SameAnswerFromManyThreads)
{
    const std::vector<std::string> names{"Inter-Bold", "NoSuchFont-Light", "DejaVuSans", "Futura-MediumItalic"};
    std::vector<ResolvedFont> expected;
    for (const auto& n : names)
        expected.push_back(FontResolver::shared().resolve(n));
    // Fresh names force lookups while other threads read cached ones.
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                std::size_t k = static_cast<std::size_t>(i + t) % names.size();
                if (!(FontResolver::shared().resolve(names[k]) == expected[k]))
                    ++mismatches[static_cast<std::size_t>(t)];
                FontResolver::shared().resolve("Unlisted" + std::to_string(t) + "-" + std::to_string(i));
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

TEST(FontResolver, UnknownFontDrawsWithTheFallback)
{
    Layer known = test::textLayer("Hamburgefonstiv");
    known.fontName = "Inter-Bold";
    Layer unknown = known;
    unknown.fontName = "NoSuchTypeface-Bold";
    QImage a = test::renderBody(known), b = test::renderBody(unknown);
    EXPECT_TRUE(test::inkBounds(a).any);
    EXPECT_EQ(a, b);

    // An empty name is Inter's regular face.
    Layer plain = known, regular = known;
    plain.fontName = "";
    regular.fontName = "Inter-Regular";
    EXPECT_EQ(test::renderBody(plain), test::renderBody(regular));
    EXPECT_NE(test::renderBody(plain), a);
}
