#include "cpu/CpuTestUtil.h"

#include "export/core/ExportScenes.h"
#include "export/cpu/CpuFrameRenderer.h"
#include "export/cpu/SceneFrame.h"
#include "export/cpu/ZoomFraming.h"

#include <gtest/gtest.h>

#include <QPoint>

#include <vector>

using namespace knt;
using namespace knt::test;
using knt::cpu::CpuFrameRenderer;

namespace {

QImage render(const TweenScene& scene, double t, QSize size)
{
    CpuFrameRenderer renderer;
    exporter::FrameSpec spec;
    spec.size = size;
    return renderer.renderFrame(scene, t, spec);
}

QColor at(const QImage& img, int x, int y)
{
    return img.pixelColor(x, y);
}

const QColor kWhite = Qt::white;
const QColor kBlack = Qt::black;
const QColor kRedQ = Qt::red;

} // namespace

// ---- Letterbox -----------------------------------------------------------------------------------

TEST(CpuSceneFrame, WideSceneInSquareFrameIsLetterboxedWithBackgroundInTheMiddle)
{
    TweenScene scene = blankScene(1280, 720, kGrey);
    // Reaches below the scene: drawn into the bottom bar (nothing clips to the scene).
    scene.layers.push_back(rectangleLayer(600, 700, 80, 100, kRed));
    const QImage img = render(scene, 0, QSize(200, 200));
    ASSERT_EQ(img.size(), QSize(200, 200));
    // s = 200 / 1280; scene height 112.5 px centred: rows 43.75 … 156.25.
    const QColor grey = at(img, 100, 100);
    EXPECT_TRUE(near(grey, QColor(128, 128, 128), 2)) << grey.name().toStdString();
    EXPECT_TRUE(near(at(img, 20, 50), grey, 1));
    EXPECT_TRUE(near(at(img, 20, 150), grey, 1));
    for (const QPoint p : {QPoint(20, 5), QPoint(20, 41), QPoint(20, 159), QPoint(180, 195)})
        EXPECT_EQ(at(img, p.x(), p.y()), kBlack) << p.x() << "," << p.y();
    // The layer spills out of the scene rectangle into the bar: x 93.75…106.25, y 153.1…168.75.
    EXPECT_EQ(at(img, 100, 163), kRedQ);
}

TEST(CpuSceneFrame, LetterboxFitCentresTheScene)
{
    const SceneFit tall = cpu::letterboxFit(100, 400, QSizeF(200, 200));
    EXPECT_DOUBLE_EQ(tall.scale, 0.5);
    EXPECT_DOUBLE_EQ(tall.originX, 75);
    EXPECT_DOUBLE_EQ(tall.originY, 0);
    EXPECT_EQ(cpu::letterboxFit(0, 400, QSizeF(200, 200)).scale, 0);
}

TEST(CpuSceneFrame, SceneWithoutSizeDrawsABlackFrame)
{
    TweenScene scene = blankScene(0, 720, kRed);
    scene.layers.push_back(rectangleLayer(0, 0, 50, 50, kRed));
    const QImage img = render(scene, 0, QSize(32, 32));
    EXPECT_EQ(at(img, 16, 16), kBlack);
}

// ---- Full-screen zoom framing --------------------------------------------------------------------

namespace {

// A 400 × 200 scene with a zoom layer framing (200, 100, 200, 100) during 0…3 s and a red square
// over the top-left quarter of that rectangle.
TweenScene zoomScene(ZoomTransition start, ZoomTransition end)
{
    TweenScene scene = blankScene(400, 200);
    scene.layers.push_back(rectangleLayer(200, 100, 100, 50, kRed));
    Layer zoom;
    zoom.kind = LayerKind::zoom;
    zoom.zoomType = ZoomType::fullScreen;
    zoom.transform.x = 200;
    zoom.transform.y = 100;
    zoom.size = {200, 100};
    TimeSpan span(0, 3);
    span.zoomStart = start;
    span.zoomEnd = end;
    zoom.spans.push_back(span);
    scene.layers.push_back(zoom);
    return scene;
}

} // namespace

TEST(CpuSceneFrame, FullScreenZoomFramesItsRectangleAtMidSpanOnly)
{
    const TweenScene scene = zoomScene(ZoomTransition::zoom, ZoomTransition::zoom);
    struct Case {
        double t;
        std::vector<QPoint> red;
        std::vector<QPoint> white;
    };
    const std::vector<Case> cases = {
        // Span ends: z = 0, the scene as it is.
        {0.0, {{250, 125}}, {{10, 10}, {190, 90}}},
        {3.0, {{250, 125}}, {{10, 10}, {190, 90}}},
        // Mid-span: z = 1, k = 2, the red square fills the top-left quarter of the frame.
        {1.5, {{10, 10}, {190, 90}}, {{210, 110}, {250, 125}}},
        // Half-way through the in-ramp: ease(0.5) = 0.5, k = 4/3, moved by −(100, 50):
        // the square spans (133.3, 66.7)…(266.7, 133.3).
        {0.25, {{140, 72}, {260, 128}}, {{126, 72}, {140, 60}, {272, 128}}},
    };
    for (const Case& c : cases) {
        const QImage img = render(scene, c.t, QSize(400, 200));
        for (const QPoint& p : c.red)
            EXPECT_EQ(at(img, p.x(), p.y()), kRedQ) << "t " << c.t << " at " << p.x() << "," << p.y();
        for (const QPoint& p : c.white)
            EXPECT_EQ(at(img, p.x(), p.y()), kWhite) << "t " << c.t << " at " << p.x() << "," << p.y();
    }
}

TEST(CpuSceneFrame, ZoomFramingFormula)
{
    const TweenScene scene = zoomScene(ZoomTransition::zoom, ZoomTransition::none);
    // Out-ramp `none`: framed up to the span's last instant.
    const cpu::ZoomFraming end = cpu::fullScreenZoomFraming(scene, 3.0);
    EXPECT_TRUE(end.active);
    EXPECT_DOUBLE_EQ(end.amount, 1);
    EXPECT_EQ(end.transform.map(QPointF(200, 100)), QPointF(0, 0));
    const cpu::ZoomFraming ramp = cpu::fullScreenZoomFraming(scene, 0.125); // p = 0.25: ease 0.125
    EXPECT_DOUBLE_EQ(ramp.amount, 0.125);
    EXPECT_FALSE(cpu::fullScreenZoomFraming(scene, 3.5).active);

    // A 0.4 s span ramps over 0.2 s each way: fully framed at its midpoint.
    TweenScene shortSpan = scene;
    shortSpan.layers[1].spans = {TimeSpan(1, 1.4)};
    EXPECT_DOUBLE_EQ(cpu::fullScreenZoomFraming(shortSpan, 1.2).amount, 1);
    EXPECT_NEAR(cpu::fullScreenZoomFraming(shortSpan, 1.1).amount, 0.5, 1e-9);

    // Two full-screen zoom layers: the one later in the list frames; a hidden one never does.
    TweenScene two = scene;
    Layer front = two.layers[1];
    front.id = Uuid::random();
    front.transform.x = 0;
    front.transform.y = 0;
    two.layers.push_back(front);
    EXPECT_EQ(cpu::fullScreenZoomFraming(two, 1.5).transform.map(QPointF(0, 0)), QPointF(0, 0));
    two.layers.back().isHidden = true;
    EXPECT_EQ(cpu::fullScreenZoomFraming(two, 1.5).transform.map(QPointF(200, 100)), QPointF(0, 0));
}

TEST(CpuSceneFrame, ZoomFadeFadesTheLayersButNotTheBackground)
{
    TweenScene scene = zoomScene(ZoomTransition::fade, ZoomTransition::fade);
    scene.background = kGrey;
    // At 0.25 s the fade is half-way (alpha 0.5) while the framing is complete (z = 1).
    const QImage img = render(scene, 0.25, QSize(400, 200));
    const QColor mixed = at(img, 10, 10);
    EXPECT_TRUE(near(mixed, QColor(192, 64, 64), 3)) << mixed.name().toStdString();
    EXPECT_TRUE(near(at(img, 300, 150), QColor(128, 128, 128), 2));
    const QImage full = render(scene, 1.5, QSize(400, 200));
    EXPECT_EQ(at(full, 10, 10), kRedQ);
}

// ---- Opacity and glow ------------------------------------------------------------------------------

TEST(CpuSceneFrame, GroupOpacityAppliesOnceOverOverlappingChildren)
{
    TweenScene scene = blankScene(200, 100);
    Layer group;
    group.kind = LayerKind::group;
    group.opacity = 0.5;
    group.children = {rectangleLayer(20, 20, 80, 60, kRed), rectangleLayer(60, 20, 80, 60, kRed)};
    scene.layers.push_back(group);
    const QImage img = render(scene, 0, QSize(200, 100));
    const QColor single = at(img, 40, 50);
    const QColor overlap = at(img, 80, 50);
    EXPECT_TRUE(near(single, QColor(255, 128, 128), 2)) << single.name().toStdString();
    EXPECT_TRUE(near(overlap, single, 1)) << overlap.name().toStdString();
}

TEST(CpuSceneFrame, PulseGlowShowsOutsideTheBodyOnlyWhileThePulsePlays)
{
    TweenScene scene = blankScene(200, 200);
    Layer box = rectangleLayer(70, 70, 60, 60, kBlue);
    box.pulses.push_back(Pulse(1.0, {PulseEffect::glow}));
    scene.layers.push_back(box);
    for (const QSize size : {QSize(200, 200), QSize(100, 100)}) {
        const double k = size.width() / 200.0;
        const int outsideX = int(std::lround(136 * k)); // 6 scene units right of the body
        const int midY = size.height() / 2;
        const QImage playing = render(scene, 1.5, size); // glow 1.4
        const QColor halo = at(playing, outsideX, midY);
        EXPECT_LT(halo.red(), 230) << size.width() << " " << halo.name().toStdString();
        EXPECT_GT(halo.blue(), halo.red() + 20) << size.width();
        for (const double t : {0.9, 2.1}) {
            const QImage quiet = render(scene, t, size);
            EXPECT_EQ(at(quiet, outsideX, midY), kWhite) << size.width() << " t " << t;
            EXPECT_EQ(at(quiet, size.width() / 2, midY), QColor(Qt::blue));
        }
    }
}

TEST(CpuSceneFrame, DropShadowReachesAsFarInOutputPixelsWhateverTheScale)
{
    TweenScene scene = blankScene(400, 600);
    Layer box = rectangleLayer(100, 100, 200, 200, kBlue);
    box.shadow = ShadowPreset::medium; // 12 px down, 18 px blur: in output pixels, not scene units
    scene.layers.push_back(box);
    // How far below the body's bottom edge the shadow still darkens the background.
    auto reach = [&](int width) {
        const QImage img = render(scene, 0, QSize(width, width * 3 / 2));
        const int bottom = width * 3 / 4;
        EXPECT_EQ(at(img, width / 2, bottom - 2), QColor(Qt::blue));
        int d = 0;
        while (bottom + d < img.height() && at(img, width / 2, bottom + d).red() < 250)
            ++d;
        return d;
    };
    const int full = reach(400);
    const int half = reach(200);
    EXPECT_GT(full, 12);
    EXPECT_NEAR(half, full, 3);
}

// ---- Picture-in-picture cards ----------------------------------------------------------------------

TEST(CpuSceneFrame, PictureInPictureCardsAreDrawnAboveEveryLayer)
{
    TweenScene scene = blankScene(400, 200);
    Layer pip;
    pip.kind = LayerKind::zoom;
    pip.zoomType = ZoomType::pictureInPicture;
    pip.transform = {};
    pip.size = {100, 50};
    Layer card = rectangleLayer(200, 100, 100, 50, kGreen);
    card.pipRendition = true;
    pip.children.push_back(card);
    scene.layers.push_back(rectangleLayer(0, 0, 50, 25, kBlue)); // shown inside the card
    scene.layers.push_back(pip);
    scene.layers.push_back(rectangleLayer(150, 50, 200, 140, kRed)); // later in the list, under the card
    const QImage img = render(scene, 0, QSize(400, 200));
    EXPECT_EQ(at(img, 170, 60), kRedQ);
    // The card shows the scene's top-left 100 × 50 at 1:1 (its blue corner, the white background).
    EXPECT_EQ(at(img, 210, 110), QColor(Qt::blue));
    EXPECT_EQ(at(img, 280, 140), kWhite);
}

TEST(CpuSceneFrame, HiddenAndInvisibleLayersAreSkippedWithTheirChildren)
{
    TweenScene scene = blankScene(100, 100);
    Layer hidden;
    hidden.kind = LayerKind::group;
    hidden.isHidden = true;
    hidden.children = {rectangleLayer(0, 0, 50, 50, kRed)};
    Layer later = rectangleLayer(50, 50, 50, 50, kRed);
    later.spans = {TimeSpan(2, 3)};
    scene.layers = {hidden, later};
    const QImage img = render(scene, 1, QSize(100, 100));
    EXPECT_EQ(at(img, 25, 25), kWhite);
    EXPECT_EQ(at(img, 75, 75), kWhite);
    EXPECT_EQ(at(render(scene, 2.5, QSize(100, 100)), 75, 75), kRedQ);
}

// ---- Radiate rings ---------------------------------------------------------------------------------

TEST(CpuSceneFrame, RadiateRingsSpreadFromTheLayerInSceneUnits)
{
    TweenScene scene = blankScene(400, 400);
    Layer box = rectangleLayer(150, 150, 100, 100, kBlue);
    box.pulses.push_back(Pulse(1.0, {PulseEffect::radiate}));
    scene.layers.push_back(box);
    // The bluest pixel within a pixel of (x, y): how much blue the ring adds over white.
    auto tint = [](const QImage& img, double x, double y) {
        int best = 0;
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = img.pixelColor(int(std::lround(x)) + dx, int(std::lround(y)));
            best = std::max(best, c.blue() - c.red());
        }
        return best;
    };
    for (const double k : {1.0, 0.5}) {
        const QSize size(int(400 * k), int(400 * k));
        // 0.5 s after the pulse: rings of radius 110 and 70.4 around (200, 200), the third under the body.
        const QImage img = render(scene, 1.5, size);
        EXPECT_GT(tint(img, (200 + 110) * k, 200 * k), 40) << k;
        EXPECT_GT(tint(img, 200 * k, (200 - 70.4) * k), 40) << k;
        EXPECT_EQ(tint(img, (200 + 90) * k, 200 * k), 0) << k;
        EXPECT_EQ(tint(img, (200 + 130) * k, 200 * k), 0) << k;
        // Before the pulse and once its second is over: no rings.
        for (const double t : {0.9, 2.05})
            EXPECT_EQ(tint(render(scene, t, size), (200 + 110) * k, 200 * k), 0) << k << " t " << t;
    }
}

TEST(CpuSceneFrame, EditorGuidesAndAidsAreNotDrawn)
{
    TweenScene scene = blankScene(200, 100);
    Layer hotspot = rectangleLayer(10, 10, 60, 60, kRed);
    hotspot.kind = LayerKind::hotspot;
    Layer zoom = rectangleLayer(80, 10, 60, 60, kRed);
    zoom.kind = LayerKind::zoom; // full screen, without spans: never frames the picture
    Layer group = rectangleLayer(150, 10, 40, 40, kRed);
    group.kind = LayerKind::group;
    group.groupSizeMode = GroupSizeMode::fixed;
    group.cursorHoverOverride = CursorVariant::pointer;
    group.children = {rectangleLayer(0, 60, 10, 10, kBlue)};
    scene.layers = {hotspot, zoom, group};
    const QImage img = render(scene, 0, QSize(200, 100));
    int marked = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255) && !(x >= 150 && x < 160 && y >= 70 && y < 80))
                ++marked;
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(at(img, 155, 75), QColor(Qt::blue)); // the group's child is drawn
}

// ---- Layers shared by the export's frames ----------------------------------------------------------

TEST(CpuSceneFrame, FramesSharingTheExportsLayersEqualFramesThatCopyThem)
{
    // Layers drawn as stored (shared), layers evaluation changes (keys, a span effect, a pulse), a
    // group placed with its children, and a picture-in-picture card showing the scene.
    TweenScene scene = blankScene(400, 200, kGrey);
    Layer still = rectangleLayer(10, 10, 80, 60, kBlue);
    still.shadow = ShadowPreset::medium;
    Layer keyed = rectangleLayer(0, 120, 40, 40, kRed);
    keyed.keyframes = {Keyframe(AnimatableProperty::x, 0, KeyValue::number(0)),
                       Keyframe(AnimatableProperty::x, 1, KeyValue::number(300))};
    Layer faded = rectangleLayer(120, 20, 50, 50, kGreen);
    faded.spans = {TimeSpan(0, 1)};
    faded.spans[0].effects = {SpanEffect(SpanEffectKind::fadeIn, 0.6)};
    Layer pulsing = rectangleLayer(200, 100, 30, 30, kRed);
    pulsing.pulses = {Pulse(0.4, {PulseEffect::scale, PulseEffect::glow})};
    Layer group;
    group.kind = LayerKind::group;
    group.transform.x = 250;
    group.transform.y = 10;
    group.opacity = 0.7;
    group.children = {rectangleLayer(0, 0, 40, 40, kBlue), rectangleLayer(20, 20, 40, 40, kGreen)};
    Layer pip;
    pip.kind = LayerKind::zoom;
    pip.zoomType = ZoomType::pictureInPicture;
    pip.size = {120, 60};
    Layer card = rectangleLayer(280, 130, 100, 50, kGreen);
    card.pipRendition = true;
    pip.children = {card};
    scene.layers = {still, keyed, faded, pulsing, group, pip};

    const exporter::ExportScenes held({scene});
    const TweenScene& copy = held[0];
    CpuFrameRenderer renderer;
    exporter::FrameSpec copied;
    copied.size = QSize(400, 200);
    exporter::FrameSpec shared = copied;
    shared.layers = held.layersOf(copy);
    ASSERT_NE(shared.layers, nullptr);
    for (double t : {0.0, 0.3, 0.5, 1.2}) {
        const QImage a = renderer.renderFrame(copy, t, copied);
        const QImage b = renderer.renderFrame(copy, t, shared);
        EXPECT_EQ(a, b) << "t " << t;
    }
}
