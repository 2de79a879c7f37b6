/*
 * Tests for the layer rules: searching, editing and tracing nested layer trees; naming layers by
 * number, colour, text and shape; seeding a new text layer and resolving a default font; scaling
 * imported media; and the time and geometry queries (visibility, keyframe holds, outline order,
 * line bounds). Each test builds its own layers with the `named` helper, so no test depends on
 * another's state.
 */
#include "model/LayerLookup.h"
#include "model/LayerNaming.h"
#include "model/LayerQueries.h"
#include "model/PreferenceStore.h"
#include "model/Scene.h"

#include <gtest/gtest.h>

#include <limits>

namespace knt {
namespace {

// Builds a layer with the given name; it becomes a group only when children are passed, so
// `named("x")` keeps the layer's default kind.
Layer named(const std::string& name, std::vector<Layer> children = {})
{
    Layer l;
    l.name = name;
    l.children = std::move(children);
    if (!l.children.empty()) {
        l.kind = LayerKind::group;
    }
    return l;
}

// ---- lookup -------------------------------------------------------------------------------------

TEST(LayerLookup, FindsDeepLayersInPreOrder)
{
    Layer deep = named("deep");
    const Uuid deepId = deep.id;
    // The target sits three groups down inside the second top-level layer, so the search must
    // descend through g1, g2 and g3 to reach it.
    std::vector<Layer> tree = {named("a"), named("g1", {named("g2", {named("g3", {deep})})}), named("z")};
    const auto found = findLayer(deepId, tree);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, "deep");
    EXPECT_FALSE(findLayer(Uuid::random(), tree).has_value());

    // Duplicate ids: a group before its children, children before the group's next sibling.
    Layer child = named("child");
    Layer group = named("group", {child});
    Layer sibling = named("sibling");
    sibling.id = child.id;
    group.id = Uuid::random();
    std::vector<Layer> dup = {group, sibling};
    // The group has a fresh id, so the pre-order walk reaches the child (inside the group) before
    // the sibling that shares its id.
    EXPECT_EQ(findLayer(child.id, dup)->name, "child");
    // Now the group itself carries the id and is visited before its own children, so it wins.
    dup[0].id = child.id;
    EXPECT_EQ(findLayer(child.id, dup)->name, "group");

    TweenScene scene;
    scene.layers = tree;
    EXPECT_EQ(findLayerInTree(scene, deepId)->name, "deep");

    EXPECT_TRUE(mutateLayer(tree, deepId, [](Layer& l) { l.name = "changed"; }));
    EXPECT_EQ(tree[1].children[0].children[0].children[0].name, "changed");
    // The callback fails the test if it runs at all, so a missing id must leave the tree untouched
    // and return false.
    EXPECT_FALSE(mutateLayer(tree, Uuid::random(), [](Layer&) { FAIL(); }));

    // The chain runs from the top-level ancestor down to the target itself (g1, g2, g3, deep); its
    // last entry shows the rename made by `mutateLayer`.
    const auto chain = layerPath(tree, deepId);
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain[0]->name, "g1");
    EXPECT_EQ(chain[3]->name, "changed");
}

// ---- naming -------------------------------------------------------------------------------------

TEST(LayerNaming, NextLayerNumber)
{
    const std::vector<Layer> layers = {
        named("Zoom 2"),  named("Zoom 10"),  named("Zoom"),     named("Zoom x"), named("Zoomy 40"),
        named("Zoom 5a"), named("Zoom  50"), named("Zoom 3.5"), named("Zoom "),  named("G", {named("Zoom 12")})};
    // The result is 13 because the highest counted number is 12, found inside group G, so nested
    // layers are searched; "Zoom  50" (two spaces) and "Zoomy 40" must not count, or the answer
    // would be 51 or 41.
    EXPECT_EQ(nextLayerNumber("Zoom", layers), 13);
    EXPECT_EQ(nextLayerNumber("Hot Spot", layers), 1);
    // Zero and negative numbers are not counted, so numbering starts at 1.
    EXPECT_EQ(nextLayerNumber("Zoom", {named("Zoom -4"), named("Zoom 0")}), 1);
    EXPECT_EQ(nextLayerNumber("Zoom", {named("Zoom +7")}), 8);
    // A number too large for a 64-bit integer is ignored rather than wrapped.
    EXPECT_EQ(nextLayerNumber("Zoom", {named("Zoom 99999999999999999999")}), 1);
    // At the largest 64-bit value the result stays there instead of overflowing.
    EXPECT_EQ(nextLayerNumber("Zoom", {named("Zoom 9223372036854775807")}), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(nextLayerNumber("Hot Spot", {named("Hot Spot 3")}), 4);
}

struct ColorCase {
    ColorRGBA color;
    const char* word;
};

TEST(LayerNaming, ColorWords)
{
    // Near-zero alpha reads as "Clear" whatever the hue, and a NaN channel falls back to "Color";
    // the orange, red and pink pairs pin down hue bucket boundaries.
    const ColorCase cases[] = {
        {{1, 0, 0, 1}, "Red"},         {{1, 0.5, 0, 1}, "Orange"},
        {{0, 0, 1, 1}, "Blue"},        {{0.5, 0.5, 0.5, 1}, "Gray"},
        {{0.1, 0.1, 0.1, 1}, "Black"}, {{0.95, 0.95, 0.95, 1}, "White"},
        {{1, 0, 0, 0.04}, "Clear"},    {{1, 0.25, 0, 1}, "Orange"},
        {{1, 1, 0, 1}, "Yellow"},      {{0, 1, 0, 1}, "Green"},
        {{0, 1, 1, 1}, "Cyan"},        {{0.6, 0, 1, 1}, "Purple"},
        {{1, 0, 1, 1}, "Magenta"},     {{1, 0, 0.5, 1}, "Pink"},
        {{1, 0, 0.1, 1}, "Red"},       {{std::nan(""), 0, 0, 1}, "Color"},
    };
    for (const ColorCase& c : cases) {
        EXPECT_EQ(colorBucketName(c.color), c.word) << c.color.r << " " << c.color.g << " " << c.color.b;
    }
}

TEST(LayerNaming, DerivedTextNames)
{
    const std::string ellipsis = "\u2026";
    // The name is the first non-blank line, trimmed; input with no visible characters becomes
    // "Text".
    EXPECT_EQ(derivedTextLayerName("\n\nHello world\nsecond"), "Hello world");
    EXPECT_EQ(derivedTextLayerName("   \nHello"), "Text");
    EXPECT_EQ(derivedTextLayerName(""), "Text");
    EXPECT_EQ(derivedTextLayerName("\t  Hi there \t"), "Hi there");
    // CR LF and the Unicode line and paragraph separators end the first line just as LF does.
    EXPECT_EQ(derivedTextLayerName("\r\nfirst\u2028second"), "first");
    EXPECT_EQ(derivedTextLayerName("one\u2029two"), "one");

    const std::string exactly28(28, 'a');
    // The limit is 28 characters: exactly 28 are kept, and a 29th cuts the name to 28 plus an
    // ellipsis.
    EXPECT_EQ(derivedTextLayerName(exactly28), exactly28);
    EXPECT_EQ(derivedTextLayerName(exactly28 + "b"), exactly28 + ellipsis);

    // Characters as the user sees them: a flag and a family emoji count as one each.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    // Fourteen family-plus-flag pairs make 28 user-visible characters while being far more bytes,
    // so this checks the count is by grapheme.
    std::string emoji28;
    for (int i = 0; i < 14; ++i) {
        emoji28 += family + flag;
    }
    EXPECT_EQ(derivedTextLayerName(emoji28), emoji28);
    // "e" followed by a combining acute accent is a single character, which makes 29 and forces
    // the cut.
    EXPECT_EQ(derivedTextLayerName(emoji28 + "e\xCC\x81"), emoji28 + ellipsis);
    // 27 letters plus the family emoji reach 28, so the flag is the first character dropped.
    EXPECT_EQ(derivedTextLayerName(std::string(27, 'x') + family + flag), std::string(27, 'x') + family + ellipsis);
}

TEST(LayerNaming, DerivedNamesByKind)
{
    Layer line;
    line.kind = LayerKind::line;
    line.stroke = {0, 0.8, 0.2, 1};
    line.lineShape = LineShape::wave;
    // Line names join the stroke's colour word with a word for the line shape.
    EXPECT_EQ(derivedLineLayerName(line), "Green Wave");
    line.stroke = ColorRGBA::clear();
    line.lineShape = LineShape::freeform;
    EXPECT_EQ(derivedLineLayerName(line), "Clear Line");

    Layer rect;
    rect.fill = {1, 0, 0, 1};
    EXPECT_EQ(derivedLayerName(rect), std::optional<std::string>("Red Rectangle"));
    rect.kind = LayerKind::ellipse;
    EXPECT_EQ(derivedLayerName(rect), std::optional<std::string>("Red Ellipse"));
    // With `nameFollowsShape` off there is no derived name, yet the content-based name is still
    // available.
    rect.nameFollowsShape = false;
    EXPECT_FALSE(derivedLayerName(rect).has_value());
    EXPECT_EQ(contentLayerName(rect), std::optional<std::string>("Red Ellipse"));

    Layer cursor;
    cursor.kind = LayerKind::cursor;
    cursor.cursorVariant = CursorVariant::ibeam;
    EXPECT_EQ(derivedLayerName(cursor), std::optional<std::string>("I-Beam"));

    Layer text;
    text.kind = LayerKind::text;
    text.text = "Sign up";
    EXPECT_EQ(derivedLayerName(text), std::optional<std::string>("Sign up"));

    Layer zoom;
    zoom.kind = LayerKind::zoom;
    // A zoom layer has no name derived from its content.
    EXPECT_FALSE(derivedLayerName(zoom).has_value());
}

TEST(LayerNaming, SeedTextLayerTakesTheLastTextLayersLook)
{
    Layer a;
    a.kind = LayerKind::text;
    a.fontName = "A";
    a.fontSize = 20;
    a.textColor = {1, 0, 0, 1};
    Layer b = a;
    b.fontName = "B";
    b.fontSize = 40;
    b.textColor = {0, 1, 0, 1};
    // The earlier text layer sits inside group G and `b` comes later in tree order, so seeding
    // must take `b`'s look.
    const std::vector<Layer> layers = {named("G", {a}), b, named("rect")};

    Layer seeded;
    const Uuid id = seeded.id;
    seeded.transform.x = 33;
    seedTextLayer(seeded, layers, "Default");
    EXPECT_EQ(seeded.kind, LayerKind::text);
    EXPECT_EQ(seeded.text, "Text");
    EXPECT_EQ(seeded.fontName, "B");
    EXPECT_EQ(seeded.fontSize, 40);
    EXPECT_EQ(seeded.textColor, (ColorRGBA{0, 1, 0, 1}));
    EXPECT_EQ(seeded.fill, ColorRGBA::clear());
    EXPECT_EQ(seeded.stroke, ColorRGBA::clear());
    EXPECT_FALSE(seeded.textAutoFit);
    // Seeding changes only the text-related fields; the layer's id and position are kept.
    EXPECT_EQ(seeded.id, id);
    EXPECT_EQ(seeded.transform.x, 33);

    // With no text layer to copy from, the given default font, size 32 and black text are used.
    Layer plain;
    seedTextLayer(plain, {named("rect")}, "Default");
    EXPECT_EQ(plain.fontName, "Default");
    EXPECT_EQ(plain.fontSize, 32);
    EXPECT_EQ(plain.textColor, ColorRGBA::black());
}

TEST(LayerNaming, DefaultFontFallsBack)
{
    // The predicate reports whether a font name is usable at a size; none usable yields an empty
    // name.
    MemoryPreferenceStore prefs;
    const auto none = [](const std::string&, double) { return false; };
    const auto avenirOnly = [](const std::string& name, double) { return name == "Avenir-Medium"; };
    const auto any = [](const std::string&, double) { return true; };
    EXPECT_EQ(resolvedDefaultFont(prefs, 32, none), "");
    EXPECT_EQ(resolvedDefaultFont(prefs, 32, avenirOnly), "Avenir-Medium");
    prefs.setValue(prefkeys::lastUsedFontName, std::string("Inter-Bold"));
    // A stored last-used font is taken only when it is usable; otherwise the Avenir fallback is
    // chosen.
    EXPECT_EQ(resolvedDefaultFont(prefs, 32, avenirOnly), "Avenir-Medium");
    EXPECT_EQ(resolvedDefaultFont(prefs, 32, any), "Inter-Bold");
}

TEST(LayerNaming, ScaledMediaSize)
{
    // Sizes above the bound are scaled down with their aspect ratio kept (3840×2160 to 1920×1080),
    // smaller ones are kept, and sides round to whole points.
    EXPECT_EQ(MediaImport::scaledSize({3840, 2160}, 1920), (Size{1920, 1080}));
    EXPECT_EQ(MediaImport::scaledSize({800, 600}, 1920), (Size{800, 600}));
    // 3 × 500 / 1001 ≈ 1.498, which rounds to 1.
    EXPECT_EQ(MediaImport::scaledSize({1001, 3}, 500), (Size{500, 1}));
    EXPECT_EQ(MediaImport::scaledSize({0, 100}, 1920), (Size{1, 100}));
    // Zero and NaN sides become at least 1, and 2.5 rounds up to 3.
    EXPECT_EQ(MediaImport::scaledSize({std::nan(""), 2.5}, 1920), (Size{1, 3}));
}

// ---- queries ------------------------------------------------------------------------------------

TEST(LayerQueries, Visibility)
{
    Layer layer;
    layer.isHidden = true;
    // Being hidden does not affect this query, and a layer with no spans is visible at every time.
    EXPECT_TRUE(isVisible(layer, 123));
    // Span ends are inclusive: times 1, 2, 4 and 5 are visible, while the gap at 3 and the times
    // just outside are not.
    layer.spans = {TimeSpan(1, 2), TimeSpan(4, 5)};
    for (double t : {1.0, 2.0, 4.0, 5.0, 1.5}) {
        EXPECT_TRUE(isVisible(layer, t)) << t;
    }
    for (double t : {0.99, 3.0, 5.01}) {
        EXPECT_FALSE(isVisible(layer, t)) << t;
    }

    Layer video;
    video.kind = LayerKind::video;
    // A video layer without a clip is never visible; with a clip, only the clip's inclusive range
    // counts.
    EXPECT_FALSE(isVisible(video, 0));
    video.videoClip = VideoClip(1, 3);
    EXPECT_FALSE(isVisible(video, 0.99));
    EXPECT_TRUE(isVisible(video, 1));
    EXPECT_TRUE(isVisible(video, 3));
    EXPECT_FALSE(isVisible(video, 3.01));
    // Spans intersect the clip range: the span 2.5–10 and the clip 1–3 leave only 2.5–3 visible.
    video.spans = {TimeSpan(2.5, 10)};
    EXPECT_FALSE(isVisible(video, 2));
    EXPECT_TRUE(isVisible(video, 2.75));
    EXPECT_FALSE(isVisible(video, 4));
}

// An opacity keyframe whose `wait` is how long the value is held after `time`.
Keyframe opacityAt(double time, double wait)
{
    return Keyframe(AnimatableProperty::opacity, time, KeyValue::number(1), Easing::linear(), wait);
}

TEST(LayerQueries, Waits)
{
    Layer layer;
    EXPECT_FALSE(isInWait(layer, 0));
    // The 0.5 hold from time 1 is cut short by the next keyframe at 1.3, so 1.3 is still held and
    // 1.31 is not.
    layer.keyframes = {opacityAt(1, 0.5), opacityAt(1.3, 0)};
    EXPECT_TRUE(isInWait(layer, 1));
    EXPECT_TRUE(isInWait(layer, 1.3));
    EXPECT_FALSE(isInWait(layer, 1.31));

    // Keyframes are ordered by time before holds are found, so the hold runs from 1 to 1.5.
    layer.keyframes = {opacityAt(2, 0), opacityAt(1, 0.5)}; // stored out of order
    EXPECT_TRUE(isInWait(layer, 1.5));
    EXPECT_FALSE(isInWait(layer, 1.6));
    EXPECT_FALSE(isInWait(layer, 1.5, std::set<AnimatableProperty>{AnimatableProperty::x}));
    EXPECT_TRUE(isInWait(layer, 1.5, std::set<AnimatableProperty>{AnimatableProperty::opacity}));
    // An empty property filter matches nothing rather than every property.
    EXPECT_FALSE(isInWait(layer, 1.5, std::set<AnimatableProperty>{}));

    // The last keyframe of a property never opens a hold, whatever follows in other properties.
    layer.keyframes = {opacityAt(1, 2), Keyframe(AnimatableProperty::x, 2, KeyValue::number(0))};
    EXPECT_FALSE(isInWait(layer, 1.5));

    // Equal times: a hold of zero length at that time.
    layer.keyframes = {opacityAt(1, 0.5), opacityAt(1, 0)};
    EXPECT_TRUE(isInWait(layer, 1));
    EXPECT_FALSE(isInWait(layer, 1.1));
}

TEST(LayerQueries, OutlineChildrenFrontFirst)
{
    // Only groups have outline children; a non-group gives no value, while an empty group gives an
    // empty list.
    EXPECT_FALSE(outlineChildren(Layer{}).has_value());
    const Layer group = named("g", {named("a"), named("b"), named("c")});
    const auto out = outlineChildren(group);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), 3u);
    EXPECT_EQ((*out)[0].name, "c");
    EXPECT_EQ((*out)[2].name, "a");
    Layer empty;
    empty.kind = LayerKind::group;
    EXPECT_EQ(outlineChildren(empty), std::optional<std::vector<Layer>>(std::vector<Layer>{}));
}

struct LineCase {
    const char* label;
    std::vector<Point> points;
    double strokeWidth;
    bool arrow;
    bool curved;
    Point expectedOrigin; // transform after, starting from (0, 0)
    Size expectedSize;
};

TEST(LayerQueries, NormalizeLineBounds)
{
    // For "width 2 with arrow", the 100×50 box of the points grows by 4.5 on each side, giving
    // origin (−4.5, −4.5) and size 109×59.
    const LineCase cases[] = {
        {"single point", {{10, 20}}, 0, false, false, {9.75, 19.75}, {1, 1}},
        {"width 2 with arrow", {{0, 0}, {100, 50}}, 2, true, false, {-4.5, -4.5}, {109, 59}},
        {"width 1 with arrow", {{0, 0}, {100, 50}}, 1, true, false, {-3.5, -3.5}, {107, 57}},
        {"curved two points use points only", {{0, 0}, {100, 0}}, 1, false, true, {-0.5, -0.5}, {101, 1}},
    };
    for (const LineCase& c : cases) {
        Layer line;
        line.kind = LayerKind::line;
        line.transform.x = 0;
        line.transform.y = 0;
        line.linePoints = c.points;
        line.strokeWidth = c.strokeWidth;
        line.lineArrowEnd = c.arrow;
        line.lineCurved = c.curved;
        normalizeLineBounds(line);
        EXPECT_DOUBLE_EQ(line.transform.x, c.expectedOrigin.x) << c.label;
        EXPECT_DOUBLE_EQ(line.transform.y, c.expectedOrigin.y) << c.label;
        EXPECT_DOUBLE_EQ(line.size.width, c.expectedSize.width) << c.label;
        EXPECT_DOUBLE_EQ(line.size.height, c.expectedSize.height) << c.label;
        // The points are shifted by the new origin, so they keep their place in the scene once the
        // transform moves.
        EXPECT_DOUBLE_EQ(line.linePoints[0].x, c.points[0].x - c.expectedOrigin.x) << c.label;
    }

    // Three curved points: the curve (with its control points) overshoots the points' box.
    Layer curved;
    curved.kind = LayerKind::line;
    curved.strokeWidth = 1;
    curved.linePoints = {{0, 0}, {50, 100}, {100, 100}};
    Layer straight = curved;
    curved.lineCurved = true;
    normalizeLineBounds(curved);
    normalizeLineBounds(straight);
    EXPECT_GT(curved.size.height, straight.size.height);
    // Straight: the 100×100 box of the points plus 0.5 on each side for the stroke gives 101×101.
    EXPECT_EQ(straight.size, (Size{101, 101}));

    // Already at the origin: only the size is set.
    Layer atOrigin;
    atOrigin.kind = LayerKind::line;
    atOrigin.transform.x = 5;
    atOrigin.linePoints = {{0.25, 0.25}, {10.25, 0.25}};
    normalizeLineBounds(atOrigin);
    EXPECT_EQ(atOrigin.transform.x, 5);
    EXPECT_EQ(atOrigin.size, (Size{10.5, 1}));

    Layer preset;
    preset.kind = LayerKind::line;
    preset.lineShape = LineShape::circle;
    preset.linePoints = {{10, 10}};
    normalizeLineBounds(preset);
    // A preset circle gets a fixed 200×200 size, whatever its points.
    EXPECT_EQ(preset.size, (Size{200, 200}));
    Layer rect;
    rect.linePoints = {{10, 10}};
    normalizeLineBounds(rect);
    // A layer that is not a line is left untouched, even if it has line points.
    EXPECT_EQ(rect.transform.x, 0);
}

} // namespace
} // namespace knt
