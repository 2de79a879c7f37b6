// Dispatch, scene duration and fit, size edits and the section table, on plain model values.

#include "inspector/shared/InspectorModel.h"
#include "model/Interpolation.h"
#include "model/LayerLookup.h"
#include "model/LayerPath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace knt;
using namespace knt::inspector;
using K = InspectorTarget::Kind;

namespace {

InspectorTarget resolve(const TweenScene& s, OrderedSet<Uuid> layers, OrderedSet<TimelineItemRef> tl = {},
                        std::optional<Uuid> kf = std::nullopt, std::optional<Uuid> span = std::nullopt)
{
    return resolveInspectorTarget(s, layers, tl, kf, span);
}

} // namespace

TEST(InspectorDispatch, Rules)
{
    TweenScene scene;
    Layer a;
    a.spans = {TimeSpan{}};
    a.pulses = {Pulse(1.0)};
    a.keyframes = {Keyframe(AnimatableProperty::x, 1, KeyValue::number(1)),
                   Keyframe(AnimatableProperty::x, 2, KeyValue::number(2))};
    Layer b;
    scene.layers = {a, b};
    const Uuid k1 = a.keyframes[0].id, k2 = a.keyframes[1].id, spanID = a.spans[0].id, pulseID = a.pulses[0].id;

    EXPECT_EQ(resolve(scene, {}).kind, K::scene);
    const auto mixed = resolve(scene, {}, {TimelineItemRef::span(a.id, spanID), TimelineItemRef::pulse(a.id, pulseID)},
                               std::nullopt, spanID);
    EXPECT_EQ(mixed.kind, K::mixed);
    EXPECT_EQ(mixed.mixedKindCount, 2);
    EXPECT_EQ(mixedSelectionMessage(2),
              "Selection mixes 2 kinds of timeline items. Narrow to a single kind to edit its properties.");
    EXPECT_EQ(resolve(scene, {},
                      {TimelineItemRef::keyframe(a.id, k1), TimelineItemRef::waitTail(a.id, k1),
                       TimelineItemRef::span(a.id, spanID)})
                  .mixedKindCount,
              3);
    // Keyframes and wait tails only: not mixed; K2 selected before K1 → K2.
    const auto kf = resolve(scene, {},
                            {TimelineItemRef::waitTail(a.id, k1), TimelineItemRef::keyframe(a.id, k2),
                             TimelineItemRef::keyframe(a.id, k1)});
    EXPECT_EQ(kf.kind, K::keyframe);
    EXPECT_EQ(kf.index, 1u);
    // A vanished keyframe falls through to the span.
    EXPECT_EQ(resolve(scene, {}, {}, Uuid::random(), spanID).kind, K::span);
    // One pulse with no layer of the scene selected → scene; with one → pulse on its own layer.
    EXPECT_EQ(resolve(scene, {}, {TimelineItemRef::pulse(a.id, pulseID)}).kind, K::scene);
    const auto pulse = resolve(scene, {b.id}, {TimelineItemRef::pulse(a.id, pulseID)});
    EXPECT_EQ(pulse.kind, K::pulse);
    EXPECT_EQ(pulse.layerID, a.id);
    // A video clip item on a layer that is no video: the layer editor.
    EXPECT_EQ(resolve(scene, {b.id}, {TimelineItemRef::videoClip(a.id)}).kind, K::layer);
    // First selected layer; a layer of another scene → scene.
    EXPECT_EQ(resolve(scene, {b.id, a.id}).layerID, b.id);
    EXPECT_EQ(resolve(scene, {Uuid::random()}).kind, K::scene);
    EXPECT_EQ(multiLayerNote(3), "3 layers selected \u00B7 edits apply to all");
}

TEST(InspectorScene, PresetsAndDuration)
{
    EXPECT_EQ(currentPresetLabel(1080, 1920), "Story 9:16 \u2014 1080\u00D71920");
    EXPECT_EQ(currentPresetLabel(1920, 1081), "Custom");
    EXPECT_EQ(currentPresetLabel(1919.5, 1080), "Custom");

    TweenScene s;
    s.duration = 5;
    Layer l;
    l.spans = {TimeSpan{}, TimeSpan{}};
    l.spans[0].end = 5.0009;
    l.spans[1].end = 4.998;
    Layer child;
    child.spans = {TimeSpan{}};
    child.spans[0].end = 5;
    l.children = {child};
    s.layers = {l};
    setSceneDuration(s, 8);
    EXPECT_DOUBLE_EQ(s.layers[0].spans[0].end, 8);
    EXPECT_DOUBLE_EQ(s.layers[0].spans[1].end, 4.998);
    EXPECT_DOUBLE_EQ(s.layers[0].children[0].spans[0].end, 8);
    setSceneDuration(s, 0.05); // shrinking moves nothing; at least 0.1
    EXPECT_DOUBLE_EQ(s.duration, 0.1);
    EXPECT_DOUBLE_EQ(s.layers[0].spans[0].end, 8);
}

TEST(InspectorScene, FitAvailability)
{
    TweenScene s;
    s.duration = 5;
    EXPECT_FALSE(contentFitAvailable(s)); // empty
    Layer l;
    l.keyframes = {Keyframe(AnimatableProperty::x, 3.2344, KeyValue::number(0))};
    s.layers = {l};
    EXPECT_TRUE(contentFitAvailable(s));
    EXPECT_DOUBLE_EQ(roundThousandth(*latestContentEndTime(s)), 3.234);
    EXPECT_DOUBLE_EQ(roundThousandth(2.34567), 2.346);
    s.layers[0].keyframes[0].time = 5.0004;
    EXPECT_FALSE(contentFitAvailable(s));
    EXPECT_FALSE(playheadFitAvailable(s, 0));
    s.duration = 2;
    EXPECT_FALSE(playheadFitAvailable(s, 2.0004));
    EXPECT_TRUE(playheadFitAvailable(s, 3));
    EXPECT_EQ(sceneNameFromField("  Intro  "), std::optional<std::string>("Intro"));
    EXPECT_EQ(sceneNameFromField(" \n "), std::nullopt);
}

TEST(InspectorLayers, RenameClearsTheKindsFollowFlag)
{
    Layer t;
    t.kind = LayerKind::text;
    renameLayer(t, "Title");
    EXPECT_FALSE(t.nameFollowsText);
    Layer g;
    g.kind = LayerKind::group;
    renameLayer(g, "G");
    EXPECT_TRUE(g.nameFollowsShape && g.nameFollowsText && g.nameFollowsLineShape && g.nameFollowsCursorVariant);
    Layer a, b, c;
    a.name = b.name = "A";
    c.name = "B";
    std::vector<Layer> layers{a, b, c};
    EXPECT_TRUE(layersAllShareName(layers, {a.id, b.id}));
    EXPECT_FALSE(layersAllShareName(layers, {a.id, b.id, c.id}));
    EXPECT_TRUE(layersAllShareName(layers, {a.id, Uuid::random()}));
}

// A selection's fields read together: small selections are looked up by id, large ones found in one
// walk of the tree; either way a value differing in one nested layer makes its field mixed.
TEST(InspectorLayers, SelectionFieldsReadTogether)
{
    // 100 top-level layers, the last a group of two; every layer at opacity 0.5 and x = its index.
    std::vector<Layer> layers(100);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        layers[i].transform.x = double(i);
        layers[i].opacity = 0.5;
        layers[i].name = "Same";
    }
    Layer& group = layers.back();
    group.kind = LayerKind::group;
    group.children = {Layer(), Layer()};
    for (Layer& c : group.children) {
        c.opacity = 0.5;
        c.name = "Same";
    }
    const std::vector<std::function<double(const Layer&)>> fields{
        [](const Layer& l) { return l.transform.x; },
        [](const Layer& l) { return l.opacity; },
        [](const Layer& l) { return l.transform.rotation; },
    };
    struct Case {
        const char* what;
        std::size_t top;   // the first `top` layers selected
        bool child;        // and the group's second child
        double childValue; // that child's opacity
        std::vector<bool> mixed;
        std::size_t found;
    };
    const double nan = std::nan("");
    const std::vector<Case> cases{
        {"one layer", 1, false, 0.5, {false, false, false}, 1},
        {"two by id", 2, false, 0.5, {true, false, false}, 2},
        {"a few by id, child differs", 3, true, 0.7, {true, true, false}, 4},
        {"all walked, uniform", 100, true, 0.5, {true, false, false}, 101},
        {"all walked, the deepest differs", 100, true, 0.7, {true, true, false}, 101},
        {"all walked, NaN differs", 100, true, nan, {true, true, false}, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        group.children[1].opacity = c.childValue;
        OrderedSet<Uuid> selected;
        for (std::size_t i = 0; i < c.top; ++i)
            selected.insert(layers[i].id);
        if (c.child)
            selected.insert(group.children[1].id);
        selected.insert(Uuid::random()); // not in the scene: ignored
        const std::vector<const Layer*> found = selectedLayersInTree(layers, selected);
        EXPECT_EQ(found.size(), c.found);
        EXPECT_EQ(fieldsMixedAcross(found, fields), c.mixed);
        for (std::size_t f = 0; f < fields.size(); ++f)
            EXPECT_EQ(isMixedAcrossSelection(layers, selected, fields[f]), c.mixed[f]) << "field " << f;
    }
    // Names: shared until one differs, however deep.
    OrderedSet<Uuid> all;
    forEachLayer(layers, [&](const Layer& l, int) { all.insert(l.id); });
    EXPECT_TRUE(layersAllShareName(layers, all));
    group.children[1].name = "Other";
    EXPECT_FALSE(layersAllShareName(layers, all));
}

// A large selection read in step with the top level (select all, a range of rows in either order)
// gives the same layers in tree order as the walk; any other selection falls back to the walk.
TEST(InspectorLayers, LargeSelectionsReadInTreeOrder)
{
    std::vector<Layer> layers(100);
    layers[40].kind = LayerKind::group;
    layers[40].children.resize(2);
    std::vector<Uuid> top;
    for (const Layer& l : layers)
        top.push_back(l.id);
    auto select = [](const std::vector<Uuid>& ids) {
        OrderedSet<Uuid> out;
        for (const Uuid& id : ids)
            out.insert(id);
        return out;
    };
    std::vector<Uuid> shuffled = top;
    std::swap(shuffled[3], shuffled[70]);
    std::vector<Uuid> withChild(top.begin() + 10, top.begin() + 90);
    withChild.push_back(layers[40].children[1].id);
    std::vector<Uuid> withStale(top.begin(), top.begin() + 80);
    withStale.push_back(Uuid::random());
    const struct {
        const char* what;
        std::vector<Uuid> ids;
        bool inStep;
    } cases[] = {
        {"all, in order", top, true},
        {"a run, front first", std::vector<Uuid>(top.rbegin() + 5, top.rend() - 20), true},
        {"every other one",
         [&] {
             std::vector<Uuid> v;
             for (std::size_t i = 0; i < top.size(); i += 2)
                 v.push_back(top[i]);
             return v;
         }(),
         true},
        {"out of order", shuffled, false},
        {"with a child", withChild, false},
        {"with an id no layer has", withStale, false},
    };
    for (const auto& c : cases) {
        const OrderedSet<Uuid> selected = select(c.ids);
        EXPECT_EQ(selectionInTopLevelOrder(layers, selected).has_value(), c.inStep) << c.what;
        // The reference: every layer of the tree, in pre-order, that the selection holds.
        std::vector<const Layer*> expected;
        forEachLayer(layers, [&](const Layer& l, int) {
            if (selected.contains(l.id))
                expected.push_back(&l);
        });
        EXPECT_EQ(selectedLayersInTree(layers, selected), expected) << c.what;
    }
}

// The inspector's own lookup of the layer it shows: where it was last found, else a walk.
TEST(InspectorLayers, RememberedLookupFollowsTheLayer)
{
    Layer a, g, b, h, c;
    g.kind = h.kind = LayerKind::group;
    h.children = {c};
    g.children = {b, h};
    std::vector<Layer> layers{a, g};
    std::vector<std::uint32_t> path;
    const Layer* found = findLayerRemembering(layers, c.id, path);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, c.id);
    EXPECT_EQ(path, (std::vector<std::uint32_t>{1, 1, 0}));
    EXPECT_EQ(findLayerRemembering(layers, c.id, path), found); // where it was

    layers.insert(layers.begin(), Layer()); // moved: found anew, the path follows
    found = findLayerRemembering(layers, c.id, path);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, c.id);
    EXPECT_EQ(path, (std::vector<std::uint32_t>{2, 1, 0}));

    layers.resize(1); // the path now leads outside the tree
    EXPECT_EQ(findLayerRemembering(layers, c.id, path), nullptr);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(findLayerRemembering(layers, layers[0].id, path), &layers[0]);
}

TEST(InspectorLayers, PercentClamp)
{
    EXPECT_DOUBLE_EQ(percentClamp(75), 0.75);
    EXPECT_DOUBLE_EQ(percentClamp(150), 1);
    EXPECT_DOUBLE_EQ(percentClamp(-20), 0);
    EXPECT_DOUBLE_EQ(percentClamp(50 + 12), 0.62);
}

TEST(InspectorLayers, SizeEdits)
{
    TweenScene s;
    Layer l;
    l.size = {300, 200};
    s.layers = {l};
    SizeEditInput in;
    in.layerID = l.id;
    in.aspectLocked = true;
    in.newValue = 150;
    applySizeEdit(s, {l.id}, in);
    EXPECT_EQ(s.layers[0].size, (Size{150, 100}));
    in.newValue = 100.4;
    s.layers[0].size = {300, 200};
    applySizeEdit(s, {l.id}, in);
    EXPECT_EQ(s.layers[0].size, (Size{100.4, 67}));
    in.newValue = -3;
    applySizeEdit(s, {l.id}, in);
    EXPECT_EQ(s.layers[0].size, (Size{1, 1}));

    // Typed key by key under the lock keeps the ratio of the scene held at focus.
    s.layers[0].size = {300, 200};
    const TweenScene atFocus = s;
    in.gateBaseline = &atFocus;
    for (double v : {1.0, 15.0, 150.0}) {
        in.newValue = v;
        applySizeEdit(s, {l.id}, in);
    }
    EXPECT_EQ(s.layers[0].size, (Size{150, 100}));

    // Unlocked: one side; Shift inverts the lock.
    in = SizeEditInput{};
    in.layerID = l.id;
    in.newValue = 50;
    applySizeEdit(s, {l.id}, in);
    EXPECT_EQ(s.layers[0].size, (Size{50, 100}));
    in.shiftHeld = true;
    in.newValue = 100;
    applySizeEdit(s, {l.id}, in);
    EXPECT_EQ(s.layers[0].size, (Size{100, 200}));

    // A text layer leaves auto-fit.
    Layer t;
    t.kind = LayerKind::text;
    s.layers = {t};
    in = SizeEditInput{};
    in.layerID = t.id;
    in.newValue = 80;
    applySizeEdit(s, {t.id}, in);
    EXPECT_FALSE(s.layers[0].textAutoFit);
    EXPECT_TRUE(s.layers[0].textUserResized);
}

TEST(InspectorLayers, FullScreenZoomTakesTheCanvasAspectAndStaysFiniteOnAFlatCanvas)
{
    TweenScene s;
    Layer z;
    z.kind = LayerKind::zoom;
    z.size = {1920, 1080};
    s.layers = {z};
    SizeEditInput in;
    in.layerID = z.id;
    in.newValue = 960;
    applySizeEdit(s, {z.id}, in);
    EXPECT_EQ(s.layers[0].size, (Size{960, 540}));
    // A canvas 0 high: the zoom keeps its own ratio, no infinite or NaN size is stored.
    s.height = 0;
    in.isWidth = false;
    in.newValue = 300;
    applySizeEdit(s, {z.id}, in);
    EXPECT_TRUE(std::isfinite(s.layers[0].size.width));
    EXPECT_TRUE(std::isfinite(s.layers[0].size.height));
    EXPECT_DOUBLE_EQ(s.layers[0].size.height, 300);
}

TEST(InspectorLayers, SectionTable)
{
    auto titles = [](const Layer& l) {
        std::vector<std::string> out;
        for (const auto& s : layerEditorLayout(l))
            out.push_back(s.title);
        return out;
    };
    auto rows = [](const Layer& l, const std::string& title) {
        std::vector<std::string> out;
        for (const auto& s : layerEditorLayout(l))
            if (s.title == title)
                for (const auto& r : s.rows)
                    out.push_back(r.id);
        return out;
    };
    using V = std::vector<std::string>;
    Layer l;
    EXPECT_EQ(titles(l), (V{"", "Transform", "Size", "Appearance", "Animation"}));
    EXPECT_EQ(rows(l, "Size"), (V{"size", "corner"}));
    l.kind = LayerKind::ellipse;
    EXPECT_EQ(rows(l, "Size"), (V{"size"}));
    l.kind = LayerKind::hotspot;
    EXPECT_EQ(titles(l), (V{"", "Transform", "Size", "Cursor"}));
    EXPECT_EQ(rows(l, "Transform"), (V{"x", "y"}));
    l.kind = LayerKind::zoom;
    EXPECT_EQ(titles(l), (V{"", "Zoom", "Transform", "Size"}));
    l.kind = LayerKind::group;
    EXPECT_EQ(rows(l, "Layout"), (V{"groupLayout", "groupSizeMode"}));
    l.groupSizeMode = GroupSizeMode::fixed;
    l.groupLayout = GroupLayout::vertical;
    EXPECT_EQ(rows(l, "Layout"),
              (V{"groupLayout", "groupAlignment", "groupGap", "groupSizeMode", "groupWidth", "groupHeight"}));
    EXPECT_EQ(rows(l, "Appearance"), (V{"opacity"}));
    l.kind = LayerKind::line;
    l.lineShape = LineShape::wave;
    EXPECT_EQ(titles(l), (V{"", "Transform", "Line", "Appearance", "Animation"}));
    EXPECT_EQ(rows(l, "Line"), (V{"lineShape", "lineArrows", "lineWaveFrequency", "lineWaveAmplitude", "lineReverse"}));
    l.lineShape = LineShape::circle;
    EXPECT_EQ(rows(l, "Line"), (V{"lineShape"}));
    l.kind = LayerKind::image;
    l.cropMode = CropMode::manual;
    EXPECT_EQ(rows(l, "Transform"), (V{"croppedX", "croppedY", "rotation"}));
    EXPECT_EQ(rows(l, "Appearance").back(), "region");
    l.kind = LayerKind::cursor;
    EXPECT_EQ(rows(l, "Animation"), (V{"origin"}));
    l.kind = LayerKind::text;
    EXPECT_EQ(rows(l, "Animation"), (V{"origin", "cursorOverride", "textCursorBlinks"}));
}

#include "inspector/layer/LayerEdits.h"
#include "render/eval/GroupLayout.h"

TEST(InspectorLayers, FixedSeeding)
{
    // A group at the origin, scale 1, one child at (30, 20) of 100 × 50: the group takes the
    // child's frame, the child moves to (0, 0) unchanged in size.
    Layer child;
    child.transform.x = 30;
    child.transform.y = 20;
    child.size = {100, 50};
    Layer group;
    group.kind = LayerKind::group;
    group.groupSizeMode = GroupSizeMode::fixed; // the row writes the mode first
    group.children = {child};
    TweenScene s;
    s.layers = {group};
    seedFixedGroupBounds(s, {group.id}, 0);
    EXPECT_DOUBLE_EQ(s.layers[0].transform.x, 30);
    EXPECT_DOUBLE_EQ(s.layers[0].transform.y, 20);
    EXPECT_EQ(s.layers[0].size, (Size{100, 50}));
    EXPECT_DOUBLE_EQ(s.layers[0].children[0].transform.x, 0);
    EXPECT_DOUBLE_EQ(s.layers[0].children[0].transform.y, 0);
    EXPECT_EQ(s.layers[0].children[0].size, (Size{100, 50}));

    // Scale 2: positions follow 2 × p − (r.min − origin); a drawn size grows by 2 once: on the size
    // of a rectangle, on the scale of an auto-fit text and of a dynamic group.
    Layer text;
    text.kind = LayerKind::text;
    text.transform.x = 10;
    text.transform.y = 5;
    text.size = {40, 20};
    Layer nested;
    nested.kind = LayerKind::group;
    Layer inner;
    inner.size = {30, 30};
    nested.children = {inner};
    Layer scaled = group;
    scaled.transform.x = 100;
    scaled.transform.y = 50;
    scaled.transform.scaleX = 2;
    scaled.transform.scaleY = 2;
    scaled.children = {child, text, nested};
    Layer dynamic = scaled;
    dynamic.groupSizeMode = GroupSizeMode::dynamic;
    const NullableRect r = groupVisualAABB(dynamic, 0);
    ASSERT_TRUE(r);
    s.layers = {scaled};
    seedFixedGroupBounds(s, {scaled.id}, 0);
    const Layer& g = s.layers[0];
    EXPECT_DOUBLE_EQ(g.transform.x, r->x);
    EXPECT_DOUBLE_EQ(g.transform.scaleX, 1);
    EXPECT_EQ(g.size, (Size{r->width, r->height}));
    EXPECT_DOUBLE_EQ(g.children[1].transform.x, 2 * 10 - (r->x - 100));
    EXPECT_DOUBLE_EQ(g.children[1].transform.y, 2 * 5 - (r->y - 50));
    EXPECT_EQ(g.children[0].size, (Size{200, 100}));
    EXPECT_DOUBLE_EQ(g.children[0].transform.scaleX, 1);
    EXPECT_EQ(g.children[1].size, (Size{40, 20}));
    EXPECT_DOUBLE_EQ(g.children[1].transform.scaleX, 2);
    EXPECT_DOUBLE_EQ(g.children[2].transform.scaleY, 2);

    // A group without visible content is left alone.
    Layer empty;
    empty.kind = LayerKind::group;
    empty.transform.scaleX = 3;
    s.layers = {empty};
    seedFixedGroupBounds(s, {empty.id}, 0);
    EXPECT_DOUBLE_EQ(s.layers[0].transform.scaleX, 3);
}

TEST(InspectorLayers, OriginZoomAndCursorEdits)
{
    Layer img;
    img.kind = LayerKind::image;
    img.cropMode = CropMode::manual;
    img.cropRect = {0.25, -0.2, 1.5, 0.5};
    EXPECT_EQ(originCellAnchor(img, 0, 0), (std::pair<double, double>{0.25, 0}));
    EXPECT_EQ(originCellAnchor(img, 2, 2), (std::pair<double, double>{1, 0.3}));
    EXPECT_EQ(originCellAnchor(Layer(), 1, 2), (std::pair<double, double>{0.5, 1}));

    Layer zoom;
    zoom.kind = LayerKind::zoom;
    zoom.size = {400, 300};
    applyZoomType(zoom, ZoomType::pictureInPicture);
    ASSERT_EQ(zoom.children.size(), 1u);
    EXPECT_EQ(zoom.children[0].name, "PIP");
    EXPECT_TRUE(zoom.children[0].pipRendition);
    EXPECT_EQ(zoom.children[0].size, (Size{240, 180}));
    EXPECT_DOUBLE_EQ(zoom.children[0].transform.x, 424);
    applyZoomType(zoom, ZoomType::pictureInPicture); // the same type: nothing more
    EXPECT_EQ(zoom.children.size(), 1u);
    applyZoomType(zoom, ZoomType::fullScreen);
    EXPECT_TRUE(zoom.children.empty());

    Layer c1, c2;
    c1.kind = c2.kind = LayerKind::cursor;
    c1.name = "Arrow";
    c2.name = "Mine";
    c2.nameFollowsCursorVariant = false;
    TweenScene s;
    s.layers = {c1, c2};
    applyCursorVariant(s, {c1.id, c2.id}, CursorVariant::pointer, 0);
    EXPECT_EQ(s.layers[0].name, "Pointer");
    EXPECT_EQ(s.layers[1].name, "Mine");
    EXPECT_EQ(s.layers[1].cursorVariant, CursorVariant::pointer);
}

TEST(InspectorLayers, ScaleEdits)
{
    TweenScene s;
    Layer g;
    g.kind = LayerKind::group;
    g.transform.scaleX = 1;
    g.transform.scaleY = 2;
    s.layers = {g};
    ScaleEditInput in;
    in.layerID = g.id;
    in.locked = true;
    in.newValue = 1.5;
    applyScaleEdit(s, {g.id}, in);
    EXPECT_DOUBLE_EQ(s.layers[0].transform.scaleY, 3);
    in.newValue = -2;
    applyScaleEdit(s, {g.id}, in);
    EXPECT_DOUBLE_EQ(s.layers[0].transform.scaleX, 0);
    EXPECT_DOUBLE_EQ(s.layers[0].transform.scaleY, 0);
    in.newValue = 2; // from X 0: the other takes the same value
    applyScaleEdit(s, {g.id}, in);
    EXPECT_DOUBLE_EQ(s.layers[0].transform.scaleY, 2);

    // "0.5" typed key by key into a locked 1 : 2, with the scene held at focus: 0.5 : 1.
    s.layers[0].transform.scaleX = 1;
    s.layers[0].transform.scaleY = 2;
    const TweenScene atFocus = s;
    in.gateBaseline = &atFocus;
    for (double v : {0.0, 0.0, 0.5}) {
        in.newValue = v;
        applyScaleEdit(s, {g.id}, in);
    }
    EXPECT_DOUBLE_EQ(s.layers[0].transform.scaleX, 0.5);
    EXPECT_DOUBLE_EQ(s.layers[0].transform.scaleY, 1);
}
