/*
 * Exercises Mix & Match: storing its chosen categories as a comma string in preferences, building
 * and splitting the text pool from the selected text layers, and the random helpers it relies on.
 * The engine tests run applyMixAndMatch against a FakeEditContext with a seeded generator, so each
 * seed gives a repeatable shuffle. They check how the bias argument blends taken and generated
 * values, how linked categories share one source layer, how text pools are cycled, and which
 * inputs record no undo step.
 */
#include "Fixtures.h"
#include "support/FakeEditContext.h"

#include "commands/MixMatch.h"

#include <gtest/gtest.h>

#include <set>

using namespace knt;
using namespace knt::test;

TEST(MixMatchCategories, StoredFormAndTextPool)
{
    using C = MixMatchCategory;
    // Names are written in sorted order, whatever order the set is given in.
    EXPECT_EQ(encodeMixMatchCategories({C::strokeColor, C::fill}), "fill,strokeColor");
    EXPECT_EQ(encodeMixMatchCategories({}), "");
    const std::set<C> all(allMixMatchCategories().begin(), allMixMatchCategories().end());
    EXPECT_EQ(encodeMixMatchCategories(all),
              "cornerRadius,fill,fontName,fontSize,height,rotation,shadow,strokeColor,strokeOutside,strokeWidth,"
              "textColor,textContent,width,x,y");
    EXPECT_EQ(decodeMixMatchCategories(encodeMixMatchCategories(all)), all);
    EXPECT_EQ(decodeMixMatchCategories("fill,,strokeColor"), (std::set<C>{C::fill, C::strokeColor}));
    // Decoding neither trims nor ignores case, so "Fill" and " x" are dropped and only "y"
    // survives.
    EXPECT_EQ(decodeMixMatchCategories("Fill, x,y,"), (std::set<C>{C::y}));
    EXPECT_TRUE(decodeMixMatchCategories("").empty());

    MemoryPreferenceStore prefs;
    // A store with nothing saved yields fill and strokeColor.
    EXPECT_EQ(storedMixMatchCategories(prefs), (std::set<C>{C::fill, C::strokeColor}));
    storeMixMatchCategories(prefs, {C::x});
    EXPECT_EQ(prefs.stringValue(mixmatchprefs::categories), "x");

    // Hello, "", World (a text in a group counts; a rectangle does not).
    Layer hello = named("a"), empty = named("b"), world = named("c"), rect = named("r");
    for (Layer* l : {&hello, &empty, &world})
        l->kind = LayerKind::text;
    hello.text = "Hello";
    empty.text = "";
    world.text = "World";
    FakeEditContext ctx(documentWith({hello, groupOf("G", {empty}), world, rect}));
    // With nothing selected the pool is empty.
    EXPECT_EQ(currentTextPoolFromSelection(ctx), "");
    ctx.selection = {world.id, rect.id, empty.id, hello.id};
    // Text layers are joined with ", " in tree order rather than selection order, the empty text
    // inside G included and the rectangle skipped.
    const std::string pool = currentTextPoolFromSelection(ctx);
    EXPECT_EQ(pool, "Hello, , World");
    // Splitting trims each item and drops empty ones, so the empty middle entry disappears.
    EXPECT_EQ(splitTextPool(pool), (std::vector<std::string>{"Hello", "World"}));
    EXPECT_TRUE(splitTextPool(" \n, ,\t,\n").empty());
    // Per these expectations, the space and the no-break space around "b" are removed while the
    // newline before "c" is kept.
    EXPECT_EQ(splitTextPool("a, b\u00A0,\nc"), (std::vector<std::string>{"a", "b", "\nc"}));
}

TEST(MixMatchEngine, DerangementsAndBinsOverManySeeds)
{
    for (std::uint64_t seed = 0; seed < 1000; ++seed) {
        std::mt19937_64 rng(seed);
        for (std::size_t n = 2; n <= 10; ++n) {
            // Every result must be a permutation of 0..n-1 in which no index maps to itself.
            const auto d = derangement(n, rng);
            std::set<std::size_t> seen(d.begin(), d.end());
            ASSERT_EQ(seen.size(), n);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_NE(d[i], i) << "seed " << seed << " n " << n;
            // One cycle through all positions.
            std::size_t at = 0, steps = 0;
            do {
                at = d[at];
                ++steps;
            } while (at != 0);
            ASSERT_EQ(steps, n);

            // The range 0..10 is cut into n equal bins and one value is expected at the centre of
            // each; for n = 4 the width is 2.5 and the values are 1.25, 3.75, 6.25 and 8.75, so v
            // / 2.5 - 0.5 is a whole number.
            const auto values = stratifyScalars({0, 10}, n, std::nullopt, rng);
            std::set<double> bins(values.begin(), values.end());
            ASSERT_EQ(bins.size(), n);
            for (double v : values) {
                const double k = v / (10.0 / n) - 0.5;
                ASSERT_NEAR(k, std::round(k), 1e-9);
            }
        }
    }
    std::mt19937_64 rng(1);
    // With two items the only derangement is the swap.
    EXPECT_EQ(derangement(2, rng), (std::vector<std::size_t>{1, 0}));
    // A range this narrow collapses, so every value comes out as the lower bound.
    EXPECT_EQ(stratifyScalars({3, 3.00005}, 4, std::nullopt, rng), std::vector<double>(4, 3));
}

namespace {

struct Two {
    FakeEditContext ctx;
    // Fixture layers: a is 100 wide and red, b is 200 wide and blue; first() and second() read the
    // context's document, not these unchanged copies.
    Layer a = named("a", 0, 0, 100, 10);
    Layer b = named("b", 50, 0, 200, 10);
    Two()
    {
        a.fill = {1, 0, 0, 1};
        b.fill = {0, 0, 1, 1};
        ctx.doc = documentWith({a, b});
        ctx.selection = {a.id, b.id};
    }
    const Layer& first() { return ctx.layers()[0]; }
    const Layer& second() { return ctx.layers()[1]; }
};

} // namespace

TEST(MixMatchEngine, BiasBlendsTakenAndGeneratedValues)
{
    using C = MixMatchCategory;
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        Two t;
        t.ctx.rng.seed(seed);
        // With bias 0 and two layers the shuffle can only swap, so fills and widths trade outright
        // on every seed.
        applyMixAndMatch(t.ctx, {C::fill, C::width}, 0, "", false);
        EXPECT_EQ(t.first().fill, t.b.fill);
        EXPECT_EQ(t.second().fill, t.a.fill);
        EXPECT_EQ(t.first().size.width, 200);
        EXPECT_EQ(t.ctx.undoTitle(), "Mix & Match");

        Two negative;
        negative.ctx.rng.seed(seed);
        // A bias below 0 acts like 0.
        applyMixAndMatch(negative.ctx, {C::width}, -1, "", false);
        EXPECT_EQ(negative.first().size.width, 200);

        Two full;
        full.ctx.rng.seed(seed);
        // Bias 1 generates fresh values: the 100..200 width range split into two bins gives the
        // centres 125 and 175.
        applyMixAndMatch(full.ctx, {C::width}, 1, "", false);
        EXPECT_EQ((std::set<double>{full.first().size.width, full.second().size.width}), (std::set<double>{125, 175}));

        Two half;
        half.ctx.rng.seed(seed);
        // Bias 0.5 averages the taken width 200 with a generated 125 or 175, giving 162.5 or
        // 187.5.
        applyMixAndMatch(half.ctx, {C::width}, 0.5, "", false);
        const double w = half.first().size.width;
        EXPECT_TRUE(w == 162.5 || w == 187.5) << w;
    }

    // A rectangle and an ellipse keep their widths; a rectangle keeps its font size.
    Two kinds;
    kinds.ctx.layers()[1].kind = LayerKind::ellipse;
    applyMixAndMatch(kinds.ctx, {C::width, C::height}, 1, "", false);
    EXPECT_EQ(kinds.first().size.width, 100);
    EXPECT_EQ(kinds.second().size.width, 200);

    // A single selected layer, no categories, or a selection holding an unknown id must each leave
    // the undo stack empty.
    Two nothing;
    nothing.ctx.selection = {nothing.a.id};
    applyMixAndMatch(nothing.ctx, {C::fill}, 0, "", false);
    nothing.ctx.selection = {nothing.a.id, nothing.b.id};
    applyMixAndMatch(nothing.ctx, {}, 0, "", false);
    nothing.ctx.selection = {nothing.a.id, Uuid::random()};
    applyMixAndMatch(nothing.ctx, {C::fill}, 0, "", false);
    EXPECT_EQ(nothing.ctx.stack.count(), 0);
}

TEST(MixMatchEngine, SetsShareSourcesAndTextPoolsCycle)
{
    using C = MixMatchCategory;
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        std::vector<Layer> layers;
        for (int i = 0; i < 4; ++i) {
            Layer l = named("L" + std::to_string(i), 10.0 * i);
            l.fill = {0.1 * i, 0, 0, 1};
            layers.push_back(l);
        }
        FakeEditContext ctx(documentWith(layers));
        ctx.rng.seed(seed);
        for (const Layer& l : layers)
            ctx.selection.insert(l.id);
        // The final true links the categories so that each layer takes fill and x from the same
        // source.
        applyMixAndMatch(ctx, {C::fill, C::x}, 0, "", true);
        for (const Layer& l : ctx.layers()) {
            // The new x names the source; its fill must come from the same layer.
            const int source = static_cast<int>(std::lround(l.transform.x / 10));
            EXPECT_NEAR(l.fill.r, 0.1 * source, 1e-12);
            // The shuffle is a derangement, so no layer takes its own values back.
            EXPECT_NE(l.name, "L" + std::to_string(source));
        }
    }

    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        std::vector<Layer> texts;
        for (int i = 0; i < 3; ++i) {
            Layer l = named("T" + std::to_string(i));
            l.kind = LayerKind::text;
            l.text = "orig";
            texts.push_back(l);
        }
        FakeEditContext ctx(documentWith(texts));
        ctx.rng.seed(seed);
        for (const Layer& l : texts)
            ctx.selection.insert(l.id);
        // Two pool entries over three layers are cycled, so layers 0 and 2 receive the same text
        // and layer 1 the other one.
        applyMixAndMatch(ctx, {C::textContent}, 0, "A, B", false);
        EXPECT_EQ(ctx.layers()[0].text, ctx.layers()[2].text);
        EXPECT_NE(ctx.layers()[0].text, ctx.layers()[1].text);

        applyMixAndMatch(ctx, {C::textContent}, 0, " , ", false);
        EXPECT_EQ(ctx.stack.count(), 2); // an empty pool still records its step
        EXPECT_EQ(ctx.layers()[0].text, ctx.layers()[2].text);
    }
}
