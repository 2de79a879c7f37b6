/*
 * Exercises the scene painter from a DrawList down to pixels. Scenes are built either directly
 * with sceneOf and plainNode, or from a TweenScene through evaluateScene, then painted into a
 * QImage with canvas options or movie options; single pixels or whole-image differences are
 * checked. Some tests call the pieces directly (paintNode, paintPlacedLayer, nodeCoversOpaquely)
 * to compare an optimised route with a plain one. Expected colours are mostly blends over white,
 * such as red at half opacity giving (255, 127, 127).
 */
#include "PaintTestUtil.h"

#include "model/Scene.h"
#include "render/eval/SceneEvaluator.h"

#include <functional>
#include <vector>

using namespace knt;
using namespace knt::test;

namespace {

int darkening(const QImage& img, int x, int y)
{
    // This measures how far a pixel has fallen from white in green: 0 on the white ground and 255
    // under a pure blue or red body, so a grey shadow reads as a positive number.
    return 255 - px(img, x, y).green();
}

} // namespace

TEST(Shadow, DarkensBelowTheBoxAndNotElsewhere)
{
    QImage img = canvasImage(300, 400);
    Layer l = rectangleLayer(100, 100, 100, 100, kBlue);
    l.shadow = ShadowPreset::medium; // offset 12 down, radius 18
    paint(img, sceneOf(300, 400, {plainNode(l)}), plainCanvas(img));

    // The box ends at y = 200. Twelve below it must be dark and darker than twenty below, while 14
    // above the top the blur has nearly faded.
    EXPECT_GT(darkening(img, 150, 212), 40) << "just below the box";
    EXPECT_GT(darkening(img, 150, 212), darkening(img, 150, 220));
    EXPECT_LT(darkening(img, 150, 86), 6) << "above the box the shadow has faded";
    // Below must be at least four times darker than above, so the shadow is cast down rather than
    // spread evenly around the box.
    EXPECT_LT(darkening(img, 150, 86) * 4, darkening(img, 150, 214));
    EXPECT_EQ(px(img, 150, 330), QColor(Qt::white)) << "far below";
    EXPECT_EQ(px(img, 10, 10), QColor(Qt::white));
    // Blue still reads as blue over the shadow, so the body is painted on top of it.
    EXPECT_TRUE(near(px(img, 150, 150), Qt::blue)) << "the body over its shadow";
}

TEST(Shadow, TurnsWithTheLayerOnTheCanvasButNotInTheMovie)
{
    Layer l = rectangleLayer(100, 100, 100, 100, kBlue);
    l.shadow = ShadowPreset::high; // offset 30
    l.transform.rotation = 90;     // the box's "down" now points left on screen

    QImage canvas = canvasImage(300, 300);
    paint(canvas, sceneOf(300, 300, {plainNode(l)}), plainCanvas(canvas));
    // The box spans 100–200 both ways: (90, 150) is 10 to its left and (150, 210) is 10 below it.
    // On the canvas the 90° turn carries the shadow's offset to the left side.
    EXPECT_GT(darkening(canvas, 90, 150), darkening(canvas, 150, 210) + 20) << "shadow cast to the left";

    QImage movie = canvasImage(300, 300);
    // Movie options cast the same turned layer's shadow straight down, so there the offset ignores
    // the layer's rotation.
    PaintOptions o = PaintOptions::movie(SceneFit{0, 0, 1}, QSizeF(300, 300), 0);
    paint(movie, sceneOf(300, 300, {plainNode(l)}), o);
    EXPECT_GT(darkening(movie, 150, 210), darkening(movie, 90, 150) + 20) << "shadow cast downwards";
}

TEST(Shadow, HiddenPartAndKeptCopiesLeaveThePictureAsItIs)
{
    // An opaque card's shadow is not drawn under the card, and a shadow drawn again in the same
    // place comes from a kept copy: neither may change the picture. A turn of a ten-thousandth of
    // a degree draws the whole shadow the plain way for comparison.
    const PaintOptions o = PaintOptions::movie(SceneFit{0, 0, 1}, QSizeF(800, 600), 0);
    Layer card = rectangleLayer(100, 80, 600, 400, kBlue);
    card.cornerRadius = 24;
    card.strokeWidth = 3;
    card.stroke = {0, 0, 0, 0.5};
    card.shadow = ShadowPreset::high;
    Layer turned = card;
    turned.transform.rotation = 1e-4;

    // Each frame paints one node on a light grey-blue ground with the same movie options.
    auto frame = [&](const Layer& l) {
        QImage img = canvasImage(800, 600, QColor(230, 235, 240));
        paint(img, sceneOf(800, 600, {plainNode(l)}), o);
        return img;
    };
    const QImage reference = frame(turned);
    // Three identical frames of the unturned card: the second and third repeat the first's shadow
    // at the same place and must stay within 1 of it, while the first must stay within 2 of the
    // reference.
    const QImage first = frame(card), second = frame(card), third = frame(card);
    EXPECT_LE(maxDifference(first, reference), 2);
    EXPECT_LE(maxDifference(second, first), 1);
    EXPECT_LE(maxDifference(third, first), 1);
    // (400, 500) is 20 below the card's bottom edge at 80 + 400 = 480, where the shadow must show.
    EXPECT_LT(px(third, 400, 500).green(), 200) << "the shadow is there below the card";

    // Moved by a pixel, the kept copy is not used: the shadow moves along.
    Layer moved = card;
    // Moved one pixel down, the pixel at y 481 must equal the old one at 480, so the shadow was
    // redrawn at the new place.
    moved.transform.y += 1;
    const QImage shifted = frame(moved);
    EXPECT_EQ(px(shifted, 400, 481), px(first, 400, 480));
}

TEST(CoveringNodes, OnlyOpaqueUnturnedBodiesOverTheWholeAreaCover)
{
    const QRectF area(0, 0, 400, 300);
    Layer field;
    field.kind = LayerKind::gradientField;
    field.size = {400, 300};
    field.fill = kRed;
    field.stroke = kBlue;
    // Starting at −10 and 420 × 320 in size, the square reaches 10 past each side of the 400 × 300
    // area.
    Layer square = rectangleLayer(-10, -10, 420, 320, kGreen);

    struct Case {
        const char* name;
        Layer layer;
        bool covers;
    };
    std::vector<Case> cases{{"opaque field", field, true}, {"opaque rectangle reaching past", square, true}};
    // Each variant copies a covering layer, changes one thing and expects it no longer to cover.
    auto variant = [&](const char* name, Layer l, auto change) {
        change(l);
        cases.push_back({name, l, false});
    };
    variant("translucent stroke colour", field, [](Layer& l) { l.stroke.a = 0.5; });
    variant("turned", field, [](Layer& l) { l.transform.rotation = 10; });
    variant("narrower", field, [](Layer& l) { l.size.width = 390; });
    variant("shadowed", field, [](Layer& l) { l.shadow = ShadowPreset::low; });
    variant("half opacity", field, [](Layer& l) { l.opacity = 0.5; });
    // A 40 radius cuts about 40 × (√2 − 1) ≈ 16.6 in along each corner's diagonal, more than the
    // 10√2 ≈ 14.1 of overshoot, so the area's corners are left bare.
    variant("rounded corners in the area", square, [](Layer& l) { l.cornerRadius = 40; });
    variant("ellipse", square, [](Layer& l) { l.kind = LayerKind::ellipse; });
    for (const Case& c : cases)
        EXPECT_EQ(nodeCoversOpaquely(plainNode(c.layer), QTransform(), QTransform(), area), c.covers) << c.name;

    // A glow is set on the draw node, not on the layer, and it too stops the node covering.
    DrawNode glowing = plainNode(field);
    glowing.glow = 0.5;
    EXPECT_FALSE(nodeCoversOpaquely(glowing, QTransform(), QTransform(), area));
    // Scaling by 2 in the first transform and by 0.5 in the second still counts as covering.
    EXPECT_TRUE(
        nodeCoversOpaquely(plainNode(field), QTransform::fromScale(2, 2), QTransform::fromScale(0.5, 0.5), area));
}

TEST(GroupOpacity, AppliesOnceToOverlappingChildren)
{
    DrawNode group;
    group.composition = Composition::Group;
    group.layer = groupLayer(0.5);
    group.children = {plainNode(rectangleLayer(20, 20, 100, 100, kRed)),
                      plainNode(rectangleLayer(70, 70, 100, 100, kRed))};
    QImage img = canvasImage(200, 200);
    paint(img, sceneOf(200, 200, {group}), plainCanvas(img));

    // Red at 0.5 over white gives green and blue of 255 × 0.5 ≈ 127. The overlap at (100, 100)
    // must read the same; fading each square on its own would give about 255 × 0.25 ≈ 64 there.
    const QColor half(255, 127, 127);
    EXPECT_TRUE(near(px(img, 40, 40), half)) << px(img, 40, 40).name().toStdString();
    EXPECT_TRUE(near(px(img, 100, 100), half)) << "overlap: " << px(img, 100, 100).name().toStdString();
    EXPECT_TRUE(near(px(img, 150, 150), half));
    // (190, 10) lies outside both squares.
    EXPECT_EQ(px(img, 190, 10), QColor(Qt::white));
}

TEST(GroupOpacity, NestedSingleChildAndLayerOpacityMultiply)
{
    DrawNode inner;
    inner.composition = Composition::Group;
    inner.layer = groupLayer(0.5);
    Layer child = rectangleLayer(20, 20, 100, 100, kRed);
    child.opacity = 0.5;
    child.strokeWidth = 10; // a stroked opaque body must fade as one piece
    child.stroke = kRed;
    inner.children = {plainNode(child)};
    // The outer node copies the inner one, then takes the inner as its only child and opacity 1,
    // so opacities multiply to 1 × 0.5 × 0.5 = 0.25.
    DrawNode outer = inner;
    outer.children = {inner};
    outer.layer = groupLayer(1);
    QImage img = canvasImage(200, 200);
    paint(img, sceneOf(200, 200, {outer}), plainCanvas(img));
    // A quarter of red over white gives 255 × 0.75 ≈ 191 in green and blue. (25, 70) is near the
    // left edge where the stroke is drawn, and (70, 70) is in the fill. Both must match, so the
    // stroked body is not darker where stroke and fill meet.
    const QColor quarter(255, 191, 191);
    EXPECT_TRUE(near(px(img, 25, 70), quarter)) << px(img, 25, 70).name().toStdString();
    EXPECT_TRUE(near(px(img, 70, 70), quarter)) << px(img, 70, 70).name().toStdString();
}

TEST(OffCanvas, ShadeDarkensOutsideTheSceneOnly)
{
    QImage img = canvasImage(200, 200, QColor(200, 200, 200));
    // Fit origin (50, 50) at scale 1 puts the 100 × 100 scene at view 50–150; the rest of the 200
    // × 200 view is off canvas.
    PaintOptions o = PaintOptions::canvas(SceneFit{50, 50, 1}, QSizeF(200, 200), 0, false);
    o.border = false;
    // A layer reaching out of the scene is drawn whole, under the shade.
    paint(img, sceneOf(100, 100, {plainNode(rectangleLayer(-40, 40, 60, 20, kBlue))}), o);
    // The off-canvas grey of 200 is shaded to 130, a factor of 0.65.
    EXPECT_TRUE(near(px(img, 10, 10), QColor(130, 130, 130), 2)) << px(img, 10, 10).name().toStdString();
    // (100, 70) is scene (50, 20), which shows the white background.
    EXPECT_EQ(px(img, 100, 70), QColor(Qt::white));
    // The layer covers scene x −40 to 20, view 10 to 70. (60, 100) is scene x 10, inside the
    // scene, so it shows full blue.
    EXPECT_TRUE(near(px(img, 60, 100), Qt::blue));
    // (20, 100) is scene x −30, off canvas, so blue is shaded by the same 0.65: 255 × 0.65 ≈ 166.
    EXPECT_TRUE(near(px(img, 20, 100), QColor(0, 0, 166), 2))
        << "outside part shaded: " << px(img, 20, 100).name().toStdString();

    QImage hidden = canvasImage(200, 200, QColor(200, 200, 200));
    // With hideOffCanvas set, the grey ground must stay untouched outside the scene, both where
    // the shade was and under the layer's outside part.
    o.hideOffCanvas = true;
    paint(hidden, sceneOf(100, 100, {plainNode(rectangleLayer(-40, 40, 60, 20, kBlue))}), o);
    EXPECT_EQ(px(hidden, 10, 10), QColor(200, 200, 200)) << "no shade";
    EXPECT_EQ(px(hidden, 20, 100), QColor(200, 200, 200)) << "outside part not drawn";
    EXPECT_TRUE(near(px(hidden, 60, 100), Qt::blue));
}

TEST(RadiateRings, DrawAtTheirRadii)
{
    DrawNode n = plainNode(rectangleLayer(190, 190, 20, 20, kRed));
    n.rings = RadiateRingsDraw{{200, 200}, 0.5, kRed};
    QImage img = canvasImage(400, 400);
    paint(img, sceneOf(400, 400, {n}), plainCanvas(img));
    // Ring radii 110, 70.4 and 30.8; opacities 0.35, 0.476, 0.602.
    for (int r : {110, 70, 31})
        EXPECT_LT(px(img, 200 + r, 200).green(), 200) << "ring at radius " << r;
    // 20 from the centre is inside the innermost ring and just outside the 20 × 20 body at
    // 190–210.
    for (int r : {90, 50, 20, 125})
        EXPECT_EQ(px(img, 200 + r, 200), QColor(Qt::white)) << "between rings at " << r;

    // At scale 2 every radius doubles.
    QImage big = canvasImage(800, 800);
    // At scale 2 on an 800 × 800 image the ring at 110 moves to 220 and the gap at 90 moves to
    // 180.
    paint(big, sceneOf(400, 400, {n}), plainCanvas(big, 2));
    EXPECT_LT(px(big, 400 + 220, 400).green(), 200);
    EXPECT_EQ(px(big, 400 + 180, 400), QColor(Qt::white));
}

TEST(RadiateRings, NothingBeforeTheFirstRingStarts)
{
    DrawNode n = plainNode(rectangleLayer(0, 0, 1, 1, ColorRGBA::clear()));
    n.rings = RadiateRingsDraw{{100, 100}, 0.0, kRed};
    QImage img = canvasImage(200, 200);
    paint(img, sceneOf(200, 200, {n}), plainCanvas(img));
    // At progress 0 no ring has begun and the body is clear, so every fifth pixel each way stays
    // white.
    for (int y = 0; y < 200; y += 5)
        for (int x = 0; x < 200; x += 5)
            ASSERT_EQ(px(img, x, y), QColor(Qt::white));
}

TEST(EditorAids, BadgesAndGuidesFollowTheOptions)
{
    Layer l = rectangleLayer(50, 50, 100, 100, ColorRGBA::clear());
    l.cursorHoverOverride = CursorVariant::pointer;
    Layer hotspot = rectangleLayer(200, 50, 80, 80, kRed);
    hotspot.kind = LayerKind::hotspot;
    const DrawList list = sceneOf(300, 200, {plainNode(l), plainNode(hotspot)});
    auto accentAt = [](const QImage& img, int x, int y) {
        const QColor c = px(img, x, y);
        // Accent means strong blue with little red; neither the clear layer nor the white ground
        // passes this test.
        return c.blue() > 200 && c.red() < 80;
    };

    QImage paused = canvasImage(300, 200);
    paint(paused, list, plainCanvas(paused));
    // The badge sample is 7 right and 13 down from the layer's corner at (50, 50).
    EXPECT_TRUE(accentAt(paused, 54 + 3, 54 + 9)) << "hover badge at the top-left corner";
    // (240, 90) is the hotspot's centre; it spans 200–280 by 50–130.
    EXPECT_FALSE(near(px(paused, 240, 90), Qt::white)) << "hotspot shown on the canvas";

    QImage playing = canvasImage(300, 200);
    PaintOptions o = plainCanvas(playing);
    o.playing = true;
    paint(playing, list, o);
    EXPECT_FALSE(accentAt(playing, 57, 63)) << "no badge while playing";
    EXPECT_FALSE(near(px(playing, 240, 90), Qt::white)) << "hotspots still show while playing";

    QImage movie = canvasImage(300, 200);
    // Movie options show neither the badge nor the hotspot, and the layer is clear, so (60, 60)
    // stays white too.
    paint(movie, list, PaintOptions::movie(SceneFit{0, 0, 1}, QSizeF(300, 200), 0));
    EXPECT_EQ(px(movie, 240, 90), QColor(Qt::white)) << "hotspots are not in the movie";
    EXPECT_EQ(px(movie, 60, 60), QColor(Qt::white));
}

TEST(Glow, LightsTheSurroundingsInTheGlowColour)
{
    DrawNode n = plainNode(rectangleLayer(80, 80, 40, 40, kBlue));
    n.glow = 1.0;
    n.glowColor = kRed;
    QImage img = canvasImage(200, 200, Qt::black);
    paint(img, sceneOf(200, 200, {n}, ColorRGBA::black()), plainCanvas(img));
    // On black, 10 above the box's top at 80, the halo must be redder than 40 above it.
    EXPECT_GT(px(img, 100, 70).red(), 40) << "halo just outside the box";
    EXPECT_GT(px(img, 100, 70).red(), px(img, 100, 40).red());
    EXPECT_TRUE(near(px(img, 100, 100), Qt::blue));
    // The halo carries no blue, so it is painted in the glow colour and not in the body's colour.
    EXPECT_EQ(px(img, 100, 70).blue(), 0);
}

TEST(Glow, MoreHalosThanAreKeptPaintTheSameEveryTime)
{
    // Hundreds of glowing boxes, each at its own sub-pixel place, so that no two share a blurred
    // halo: more than the kept halos hold. Painting them again (some halos kept, the rest made
    // again), and after other halos have pushed them all out, gives the same picture.
    auto glowing = [](double shift) {
        std::vector<DrawNode> nodes;
        // 700 boxes, 35 per row over 20 rows, are placed 22 apart. The extra i × 0.013 and i ×
        // 0.007 give each box its own sub-pixel place.
        for (int i = 0; i < 700; ++i) {
            DrawNode n = plainNode(
                rectangleLayer(10 + (i % 35) * 22 + shift + i * 0.013, 10 + (i / 35) * 22 + i * 0.007, 8, 8, kBlue));
            n.glow = 1.0;
            n.glowColor = kRed;
            nodes.push_back(n);
        }
        return sceneOf(800, 470, nodes, ColorRGBA::black());
    };
    auto picture = [](const DrawList& list) {
        QImage img = canvasImage(800, 470, Qt::black);
        paint(img, list, plainCanvas(img));
        return img;
    };
    const DrawList list = glowing(0);
    const QImage first = picture(list);
    // The first box spans 10–18, so (14, 7) is 3 above it.
    EXPECT_GT(px(first, 14, 7).red(), 20) << "a halo above the first box";
    EXPECT_EQ(picture(list), first);
    // This picture is thrown away; only its effect on the kept halos matters.
    picture(glowing(0.5));
    EXPECT_EQ(picture(list), first);
}

TEST(PictureInPicture, CardShowsTheSceneUnderItsSourceRectangle)
{
    // Zoom layer at (100, 50), 400 wide; rendition 200 × 150 at (600, 400); canvas scale 0.5.
    TweenScene scene;
    scene.width = 1000;
    scene.height = 800;
    scene.background = ColorRGBA::white();
    Layer marker = rectangleLayer(300, 200, 40, 40, kGreen);
    Layer zoom = rectangleLayer(100, 50, 400, 300, ColorRGBA::clear());
    zoom.kind = LayerKind::zoom;
    zoom.zoomType = ZoomType::pictureInPicture;
    Layer rendition = rectangleLayer(600, 400, 200, 150, kBlue);
    rendition.pipRendition = true;
    zoom.children = {rendition};
    scene.layers = {marker, zoom};

    // The TweenScene is evaluated at time 0 into the DrawList that is painted.
    const DrawList list = evaluateScene(scene, 0, EvaluateOptions{});
    QImage img = canvasImage(500, 400);
    PaintOptions o = plainCanvas(img, 0.5);
    o.exporting = true; // no zoom guide over the marker
    paint(img, list, o);

    // At canvas scale 0.5 the marker at scene (300, 200), 40 wide, lands at view (150, 100), 20
    // wide; (160, 110) is its centre.
    EXPECT_TRUE(near(px(img, 160, 110), Qt::green)) << "the marker itself";
    // Inside the card: k = 0.25 view points per scene point, so the marker's (300, 200) lies at
    // view (300 + (300 − 100)·0.25, 200 + (200 − 50)·0.25) = (350, 237.5), 10 × 10.
    EXPECT_TRUE(near(px(img, 355, 242), Qt::green)) << px(img, 355, 242).name().toStdString();
    // (340, 242) is inside the card but left of the small marker at x 350, where the card shows
    // the scene's white background.
    EXPECT_EQ(px(img, 340, 242), QColor(Qt::white)) << "scene background left of the marker";
    // The rendition at scene (600, 400), 200 × 150, is view (300, 200), 100 × 75; k = 100 / 400 =
    // 0.25. Its blue fill must not show at (320, 220).
    EXPECT_EQ(px(img, 320, 220), QColor(Qt::white)) << "the card covers the rendition's own fill";
    // (295, 220) lies left of the card's edge at view x 300.
    EXPECT_EQ(px(img, 295, 220), QColor(Qt::white)) << "outside the card";
}

TEST(HighDensity, DevicePixelRatioTwoMatchesDoubleScale)
{
    // The same scene at fit scale 1 on a 2× image and at fit scale 2 on a 1× image: shadows, group
    // layers and bodies must land on the same pixels.
    DrawNode group;
    group.composition = Composition::Group;
    group.layer = groupLayer(0.5);
    Layer a = rectangleLayer(20, 20, 40, 30, kRed);
    a.shadow = ShadowPreset::low;
    a.cornerRadius = 6;
    group.children = {plainNode(a), plainNode(rectangleLayer(40, 40, 30, 30, kBlue))};
    const DrawList list = sceneOf(100, 100, {group});

    QImage dense = canvasImage(200, 200);
    // At pixel ratio 2 the 200 × 200 image is 100 × 100 logical units, matching the view size in
    // the options.
    dense.setDevicePixelRatio(2);
    PaintOptions o = PaintOptions::canvas(SceneFit{0, 0, 1}, QSizeF(100, 100), 0, false);
    o.offCanvasShade = false;
    o.border = false;
    paint(dense, list, o);

    QImage plain = canvasImage(200, 200);
    paint(plain, list, plainCanvas(plain, 2));

    // Every third pixel is compared on red, green and blue, and at most 6 per channel may differ.
    int worst = 0;
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 200; x += 3) {
            const QColor p = px(plain, x, y), d = px(dense, x, y);
            worst = std::max(
                {worst, std::abs(p.red() - d.red()), std::abs(p.green() - d.green()), std::abs(p.blue() - d.blue())});
        }
    EXPECT_LE(worst, 6);
    // Device pixel (100, 70) is logical (50, 35). That is inside box a (20–60 by 20–50) but above
    // the blue box, so it shows red at the group's 0.5.
    EXPECT_TRUE(near(px(dense, 100, 70), QColor(255, 127, 127))) << px(dense, 100, 70).name().toStdString();
}

TEST(EditorAids, FixedSizeGroupFrameShowsOnlyWhilePaused)
{
    TweenScene scene;
    scene.width = 300;
    scene.height = 200;
    Layer group;
    group.kind = LayerKind::group;
    group.groupSizeMode = GroupSizeMode::fixed;
    group.transform.x = 50;
    group.transform.y = 50;
    // The fixed frame spans view 50–250 by 50–150, and the child at (10, 10) within it lands at
    // view 60–80.
    group.size = {200, 100};
    group.children = {rectangleLayer(10, 10, 20, 20, kRed)};
    scene.layers = {group};

    QImage paused = canvasImage(300, 200);
    paint(paused, evaluateScene(scene, 0, EvaluateOptions{false}), plainCanvas(paused));
    // (150, 120) is inside the frame but clear of the child.
    const QColor tint = px(paused, 150, 120);
    EXPECT_GT(tint.blue(), tint.green() + 10) << "purple wash inside the frame: " << tint.name().toStdString();
    EXPECT_TRUE(near(px(paused, 70, 70), QColor(246, 8, 22), 4)) << "the child at the group's offset, under the wash";

    QImage playing = canvasImage(300, 200);
    PaintOptions o = plainCanvas(playing);
    o.playing = true;
    paint(playing, evaluateScene(scene, 0, EvaluateOptions{true}), o);
    // While playing there is no wash, so the frame's inside stays white and the child shows pure
    // red.
    EXPECT_EQ(px(playing, 150, 120), QColor(Qt::white));
    EXPECT_TRUE(near(px(playing, 70, 70), Qt::red));
}

TEST(MovieOptions, LayersFadeTogetherOverAnOpaqueBackground)
{
    QImage img = canvasImage(200, 200);
    PaintOptions o = PaintOptions::movie(SceneFit{0, 0, 1}, QSizeF(200, 200), 0);
    // layersOpacity fades the layers as one image. The overlap at (100, 100) must match the single
    // square at (40, 40), both red at 0.5, while the background keeps full strength.
    o.layersOpacity = 0.5;
    paint(
        img,
        sceneOf(200, 200,
                {plainNode(rectangleLayer(20, 20, 100, 100, kRed)), plainNode(rectangleLayer(70, 70, 100, 100, kRed))},
                ColorRGBA::white()),
        o);
    EXPECT_TRUE(near(px(img, 100, 100), QColor(255, 127, 127)));
    EXPECT_TRUE(near(px(img, 40, 40), QColor(255, 127, 127)));
    EXPECT_EQ(px(img, 190, 10), QColor(Qt::white)) << "the background does not fade";
}

TEST(PlacedLayer, DrawsOneBodyWithItsTransformAndOpacity)
{
    Layer l = rectangleLayer(10, 10, 40, 20, kBlue);
    l.transform.scaleX = 2; // about the centre (30, 20): covers x 10…50 → −10…70
    l.opacity = 0.5;
    QImage img = canvasImage(100, 100);
    {
        QPainter p(&img);
        // The layer is painted directly with an identity base transform, without a DrawList or
        // background.
        paintPlacedLayer(p, l, QTransform(), plainCanvas(img));
    }
    // Blue at 0.5 over white gives red and green of 127. (2, 20) and (65, 20) lie inside the
    // scaled span, and 75 lies outside it.
    EXPECT_TRUE(near(px(img, 2, 20), QColor(127, 127, 255)));
    EXPECT_TRUE(near(px(img, 65, 20), QColor(127, 127, 255)));
    EXPECT_EQ(px(img, 75, 20), QColor(Qt::white));
}

TEST(Robustness, DegenerateLayersDrawNothingAndSpareTheirSiblings)
{
    Layer nan = rectangleLayer(std::nan(""), 10, 50, 50, kBlue);
    Layer zeroScale = rectangleLayer(10, 10, 50, 50, kBlue);
    zeroScale.transform.scaleX = 0;
    Layer huge = rectangleLayer(0, 0, 50, 50, kBlue);
    huge.transform.scaleX = huge.transform.scaleY = 1e6; // a shadow blur this wide stays bounded
    huge.shadow = ShadowPreset::high;
    huge.opacity = 0.5;
    DrawNode group;
    group.composition = Composition::Group;
    group.layer = groupLayer(0.5);
    // The NaN and zero-scale children would sit over 10–60. The red square at 120–160 must still
    // draw at the group's 0.5, and (30, 30) must stay white.
    group.children = {plainNode(nan), plainNode(zeroScale), plainNode(rectangleLayer(120, 120, 40, 40, kRed))};
    QImage img = canvasImage(200, 200);
    paint(img, sceneOf(200, 200, {group}), plainCanvas(img));
    EXPECT_TRUE(near(px(img, 140, 140), QColor(255, 127, 127)));
    EXPECT_EQ(px(img, 30, 30), QColor(Qt::white));

    QImage big = canvasImage(200, 200);
    // Scaled a million times, the box covers the whole image, so at opacity 0.5 the centre must be
    // about 127, 127, 255 despite the enormous shadow.
    paint(big, sceneOf(200, 200, {plainNode(huge)}), plainCanvas(big));
    EXPECT_TRUE(near(px(big, 100, 100), QColor(127, 127, 255), 4)) << px(big, 100, 100).name().toStdString();
}

TEST(CoveringNodes, AFieldLeavesOutWhatTheNextNodeCoversWithoutChangingThePicture)
{
    // An opaque field is not filled in under an opaque rectangle drawn right after it. The picture
    // must be the one of the two painted apart (no sibling to look ahead to).
    Layer field;
    field.kind = LayerKind::gradientField;
    field.size = {600, 400};
    field.fill = {0.77, 0.84, 1, 1};
    field.stroke = {1, 0.84, 0.93, 1};
    field.gradientWarpSpeed = 0.6;
    Layer window = rectangleLayer(90.3, 60.6, 400, 250, kBlue);
    window.cornerRadius = 16;
    window.shadow = ShadowPreset::high;
    struct Case {
        const char* name;
        std::function<void(Layer&)> change;
        double scale;
    };
    const std::vector<Case> cases = {
        {"opaque window", [](Layer&) {}, 1},
        {"at a fractional scale", [](Layer&) {}, 0.675},
        {"inside stroke of half alpha",
         [](Layer& l) {
             l.strokeWidth = 6;
             l.stroke = {0, 0, 0, 0.5};
         },
         1},
        {"translucent fill", [](Layer& l) { l.fill.a = 0.5; }, 1},
        {"half opacity", [](Layer& l) { l.opacity = 0.5; }, 1},
        {"turned", [](Layer& l) { l.transform.rotation = 7; }, 1},
        {"reaching past the field", [](Layer& l) { l.transform.x = 380; }, 0.9},
    };
    for (const Case& c : cases) {
        Layer cover = window;
        c.change(cover);
        // Each image is 20 units larger than the 600 × 400 scene each way, then scaled. At 0.675
        // that is int(418.5) × int(283.5) = 418 × 283.
        const int w = int(620 * c.scale), h = int(420 * c.scale);
        // plainCanvas reads only the image's size, so a temporary image of the same size serves to
        // build the options.
        const PaintOptions o = plainCanvas(canvasImage(w, h), c.scale);
        // A green ground shows wherever the scene's background does not reach, so both images must
        // agree there too.
        QImage together = canvasImage(w, h, QColor(20, 200, 20));
        paint(together, sceneOf(600, 400, {plainNode(field), plainNode(cover)}), o);
        QImage apart = canvasImage(w, h, QColor(20, 200, 20));
        {
            QPainter p(&apart);
            p.fillRect(QRectF(0, 0, 600 * c.scale, 400 * c.scale), Qt::white); // the scene's background
            p.setClipRect(QRectF(0, 0, w, h));
            // Each node is painted on its own here, with no following sibling, so the field fills
            // everything, including the part under the window.
            paintNode(p, plainNode(field), o.fit.transform(), o);
            paintNode(p, plainNode(cover), o.fit.transform(), o);
        }
        // Both pictures must agree within 1 per channel in every case, whether or not the window
        // qualifies as covering.
        EXPECT_LE(maxDifference(together, apart), 1) << c.name;
    }
}

TEST(LineMinima, CountInViewPointsOnTheCanvasAndInSceneUnitsInAMovie)
{
    // A line of width 0 with an end head: the head is 6 units long and 6.6 wide, outlined 1 unit
    // wide, so the painted head stands 7.6 units tall. The units are view points on the canvas
    // (scaled by the layer's own scale, not by the screen's pixel ratio) and scene units in a movie.
    Layer line;
    line.kind = LayerKind::line;
    line.size = {100, 100};
    line.strokeWidth = 0;
    line.stroke = {0, 0, 0, 1};
    line.linePoints = {{10, 50}, {60, 50}};
    line.lineArrowEnd = true;
    struct Case {
        const char* name;
        double layerScale;
        double fitScale;
        double pixelRatio;
        bool movie;
        double headPixels; // how tall the painted head stands
    };
    // The expected heights follow the units. At pixel ratio 2 the head is 7.6 × 2 = 15.2; with the
    // layer also scaled 2 it is 30.4. On the canvas at zoom 0.5 it stays 7.6, since view points
    // ignore the fit. In a movie it is 3.8 at 0.5, and 30.4 at 2 with layer scale 2.
    const Case cases[] = {
        {"canvas at pixel ratio 2", 1, 1, 2, false, 7.6 * 2},
        {"canvas at pixel ratio 2, layer scaled 2", 2, 1, 2, false, 7.6 * 4},
        {"canvas zoomed out to 0.5", 1, 0.5, 1, false, 7.6},
        {"movie at output scale 0.5", 1, 0.5, 1, true, 7.6 * 0.5},
        {"movie at output scale 2, layer scaled 2", 2, 2, 1, true, 7.6 * 4},
    };
    for (const Case& c : cases) {
        Layer l = line;
        l.transform.scaleX = l.transform.scaleY = c.layerScale;
        // The image side is in device pixels, 100 × fit scale × pixel ratio. The device pixel
        // ratio is then set, so the painter works in view points.
        const int side = int(100 * c.fitScale * c.pixelRatio);
        QImage img = canvasImage(side, side);
        img.setDevicePixelRatio(c.pixelRatio);
        const QSizeF view(100 * c.fitScale, 100 * c.fitScale);
        PaintOptions o = c.movie ? PaintOptions::movie(SceneFit{0, 0, c.fitScale}, view, 0)
                                 : PaintOptions::canvas(SceneFit{0, 0, c.fitScale}, view, 0, false);
        o.offCanvasShade = false;
        o.border = false;
        paint(img, sceneOf(100, 100, {plainNode(l)}), o);
        // This counts dark pixels (red below 128) in each column; the tallest column gives the
        // head's height in device pixels, within 1.5.
        int tallest = 0;
        for (int x = 0; x < img.width(); ++x) {
            int dark = 0;
            for (int y = 0; y < img.height(); ++y)
                dark += px(img, x, y).red() < 128 ? 1 : 0;
            tallest = std::max(tallest, dark);
        }
        EXPECT_NEAR(tallest, c.headPixels, 1.5) << c.name;
    }
}
