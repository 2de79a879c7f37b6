/*
 * Exercises the tree-walking helpers for nested layer lists: finding the list that holds a set of
 * ids, editing or swapping a layer by id, collecting selected layers, removing subtrees,
 * regenerating ids and reporting z-order moves. The Tree fixture builds a small three-level
 * layout, and each test builds its own copy because several helpers change the list in place. The
 * expectations show which occurrence a search reaches when ids repeat, and what each helper
 * returns for empty, unknown or mixed input.
 */
#include "Fixtures.h"

#include "commands/LayerTree.h"
#include "model/LayerLookup.h"

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::test;

namespace {

// Top level: G (group holding C1, C2), X, N (a non-group layer holding K).
struct Tree {
    std::vector<Layer> layers;
    // Ids are read from the local layers before they go into the vector, so tests can address any
    // layer, nested or not, by id.
    Uuid g, c1, c2, x, n, k;
    Tree()
    {
        Layer c1l = named("C1"), c2l = named("C2"), kl = named("K");
        Layer gl = groupOf("G", {c1l, c2l});
        Layer xl = named("X");
        // N is built through groupOf but given the zoom kind, so the tests can check that walks
        // still descend into a non-group layer that holds children.
        Layer nl = groupOf("N", {kl}, LayerKind::zoom);
        g = gl.id, c1 = c1l.id, c2 = c2l.id, x = xl.id, n = nl.id, k = kl.id;
        layers = {gl, xl, nl};
    }
};

} // namespace

TEST(LayerTreeWalks, SiblingSearchTable)
{
    Tree t;
    struct Case {
        const char* what;
        IdSet ids;
        const std::vector<Layer>* expected;
    };
    // Each case expects the exact vector that holds every id in the set, or nullptr when the ids
    // sit in different lists or one of them is not in the tree.
    const Case cases[] = {
        {"empty set gives the top level", {}, &t.layers},
        {"two children of one group", {t.c1, t.c2}, &t.layers[0].children},
        {"top-level layers", {t.g, t.x}, &t.layers},
        {"group with its own child", {t.g, t.c1}, nullptr},
        {"top level with a child", {t.x, t.c1}, nullptr},
        {"live and stale id", {t.x, Uuid::random()}, nullptr},
        {"child of a non-group layer", {t.k}, &t.layers[2].children},
    };
    // The pointers are compared, not the contents, so a case passes only when the helper returns
    // that very vector inside the tree.
    for (const Case& c : cases)
        EXPECT_EQ(siblingsArray(c.ids, t.layers), c.expected) << c.what;

    // With an empty tree, an empty set still resolves to the root list, while any id resolves to
    // nothing.
    std::vector<Layer> none;
    EXPECT_EQ(siblingsArray({}, none), &none);
    EXPECT_EQ(siblingsArray({t.x}, none), nullptr);
}

TEST(LayerTreeWalks, DuplicateIdsFindAndSwapReachDifferentOccurrences)
{
    // A group at index 0 holds a child with id X; the top-level layer at index 1 also has id X.
    Layer child = named("inner");
    Layer top = named("outer");
    top.id = child.id;
    std::vector<Layer> layers = {groupOf("G", {named("a"), child}), top, named("last")};
    // The edit lands on the nested copy, so this walk enters G at index 0 before it reaches the
    // top-level layer at index 1.
    ASSERT_TRUE(mutateAnyLayer(layers, child.id, [](Layer& l) { l.name = "edited"; }));
    EXPECT_EQ(layers[0].children[1].name, "edited");
    EXPECT_EQ(layers[1].name, "outer");

    // The swap instead moves the top-level "outer" past "last", so this search finds the top-level
    // occurrence first and leaves the nested one alone.
    ASSERT_TRUE(swapInTree(layers, child.id, +1));
    EXPECT_EQ(names(layers), (std::vector<std::string>{"G", "last", "outer"}));
    EXPECT_EQ(names(layers[0].children), (std::vector<std::string>{"a", "edited"}));
}

TEST(LayerTreeWalks, SwapStaysInsideItsListAndIgnoresEnds)
{
    Tree t;
    // At either end of its list the call still reports success but changes nothing.
    EXPECT_TRUE(swapInTree(t.layers, t.c2, +1)); // last of its list
    EXPECT_EQ(names(t.layers[0].children), (std::vector<std::string>{"C1", "C2"}));
    // A move of -1 swaps C2 with the sibling before it inside G's children, never with a top-level
    // layer.
    EXPECT_TRUE(swapInTree(t.layers, t.c2, -1));
    EXPECT_EQ(names(t.layers[0].children), (std::vector<std::string>{"C2", "C1"}));
    EXPECT_TRUE(swapInTree(t.layers, t.g, -1)); // first of the top level
    EXPECT_EQ(names(t.layers), (std::vector<std::string>{"G", "X", "N"}));
    // Only an id that is nowhere in the tree, or an empty tree, makes the swap and edit helpers
    // return false.
    EXPECT_FALSE(swapInTree(t.layers, Uuid::random(), 1));
    std::vector<Layer> none;
    EXPECT_FALSE(swapInTree(none, t.g, 1));
    EXPECT_FALSE(mutateAnyLayer(none, t.g, [](Layer&) {}));
}

TEST(LayerTreeWalks, CollectSelectedInPreOrderWithGroupFirst)
{
    Tree t;
    std::vector<Layer> out;
    // The output follows tree order (G, then C2 inside it, then K inside N), not the order of the
    // id set.
    collectSelectedAnywhere(t.layers, {t.c2, t.g, t.k}, out);
    ASSERT_EQ(names(out), (std::vector<std::string>{"G", "C2", "K"}));
    EXPECT_EQ(out[0].children.size(), 2u); // the group's copy still holds its children
    out.clear();
    collectSelectedAnywhere(t.layers, {}, out);
    EXPECT_TRUE(out.empty());
}

TEST(LayerTreeWalks, RemoveTakesSubtreesAndDescendsIntoEveryLayer)
{
    Tree t;
    // C1 is already gone with its group G, and asking for it as well has no further effect.
    removeFromTree(t.layers, {t.g, t.c1});
    EXPECT_EQ(names(t.layers), (std::vector<std::string>{"X", "N"}));

    // A picture-in-picture zoom layer holds children: they are found and removed too.
    Tree u;
    removeFromTree(u.layers, {u.k, u.c1});
    EXPECT_TRUE(u.layers[2].children.empty());
    EXPECT_EQ(names(u.layers[0].children), (std::vector<std::string>{"C2"}));
}

TEST(LayerTreeWalks, RegenerateIdsReplacesEveryIdButBlinkRanges)
{
    Layer text = named("T");
    text.kind = LayerKind::text;
    text.keyframes.push_back(numberKey(AnimatableProperty::x, 0, 1));
    TimeSpan span(0, 2);
    span.effects.push_back(SpanEffect(SpanEffectKind::fadeIn));
    span.cursorBlinkRanges.push_back(BlinkRange(0.5, 1));
    text.spans.push_back(span);
    text.pulses.push_back(Pulse(1));
    Layer outer = groupOf("outer", {groupOf("inner", {text})});

    std::set<Uuid> before;
    // Collects every id the copies must replace: layers, video clips, keyframes, spans, span
    // effects and pulses, at all three nesting levels.
    forEachLayer({outer}, [&](const Layer& l, int) {
        before.insert(l.id);
        before.insert(l.videoClip.id);
        for (const Keyframe& k : l.keyframes)
            before.insert(k.id);
        for (const TimeSpan& s : l.spans) {
            before.insert(s.id);
            for (const SpanEffect& e : s.effects)
                before.insert(e.id);
        }
        for (const Pulse& p : l.pulses)
            before.insert(p.id);
    });
    // Two copies from the same source must differ from the source and from each other, so ids are
    // freshly made on each call.
    const Layer a = regenerateIDs(outer);
    const Layer b = regenerateIDs(outer);
    int checked = 0;
    for (const Layer* copy : {&a, &b}) {
        forEachLayer({*copy}, [&](const Layer& l, int) {
            EXPECT_FALSE(before.count(l.id));
            EXPECT_FALSE(before.count(l.videoClip.id));
            for (const Keyframe& k : l.keyframes)
                EXPECT_FALSE(before.count(k.id));
            for (const TimeSpan& s : l.spans) {
                EXPECT_FALSE(before.count(s.id));
                for (const SpanEffect& e : s.effects)
                    EXPECT_FALSE(before.count(e.id));
                // Blink ranges carry no id and must come through unchanged.
                EXPECT_EQ(s.cursorBlinkRanges, text.spans[0].cursorBlinkRanges);
            }
            for (const Pulse& p : l.pulses)
                EXPECT_FALSE(before.count(p.id));
            ++checked;
        });
    }
    // Three layers (outer, inner, T) in each of the two copies gives 6 visits.
    EXPECT_EQ(checked, 6);
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.children[0].children[0].id, b.children[0].children[0].id);
    EXPECT_EQ(a.children[0].children[0].name, "T");
}

TEST(LayerTreeWalks, ZOrderAvailability)
{
    Tree t;
    // The flags depend on position: G, first of three at the top, gets the first and third; N,
    // last, the second and fourth; the nested C1 and C2 get only the first or second.
    EXPECT_EQ(zOrderAvailability(t.g, t.layers), (ZOrderAvailability{true, false, true, false}));
    EXPECT_EQ(zOrderAvailability(t.n, t.layers), (ZOrderAvailability{false, true, false, true}));
    EXPECT_EQ(zOrderAvailability(t.c1, t.layers), (ZOrderAvailability{true, false, false, false}));
    EXPECT_EQ(zOrderAvailability(t.c2, t.layers), (ZOrderAvailability{false, true, false, false}));
    // No id, or an id absent from the tree, gives all four flags false.
    EXPECT_EQ(zOrderAvailability(std::nullopt, t.layers), ZOrderAvailability{});
    EXPECT_EQ(zOrderAvailability(Uuid::random(), t.layers), ZOrderAvailability{});
}
