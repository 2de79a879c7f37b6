/*
 * Checks the GPU export path against the CPU one. Each test has a GpuLayerTree turn a scene at one
 * time into a layer, renders it with the suite's shared Compositor, and compares the picture with
 * cpu::renderSceneFrame by PSNR or by exact pixels. A tree is kept across the frames of a test, so
 * later frames go through whatever it kept from earlier ones, and one test reads its
 * rasterisedCount to see which layers were drawn again. Transitions go through frameLayer with a
 * plan item that names two scenes and a progress.
 */
#include "GpuTestSupport.h"

#include "export/cpu/SceneFrame.h"
#include "export/gpu/ExporterGPU.h"
#include "export/gpu/GpuLayerTree.h"
#include "model/Keyframe.h"
#include "render/eval/SceneEvaluator.h"
#include "render/media/MediaBodies.h"
#include "support/TestSupport.h"

#include <QPainter>
#include <QProcess>

using namespace knt;
using namespace knt::gpu;
using namespace knt::gpu::test;

namespace {

// Shapes of every kind the GPU tree builds natively or through the painter: rotated, rounded and
// stroked rectangles, an ellipse with a drop shadow, a path, a group at partial opacity whose
// children overlap and that glows, a moving layer and a glowing pulse.
TweenScene shapesScene()
{
    TweenScene s = plainScene(320, 180, {0.94, 0.95, 0.97, 1});

    Layer card = rectangleLayer(30, 30, 120, 70, {0.2, 0.45, 0.95, 1});
    card.cornerRadius = 14;
    card.strokeWidth = 3;
    card.stroke = {0.1, 0.1, 0.3, 1};
    card.transform.rotation = 15;
    card.opacity = 0.85;
    s.layers.push_back(card);

    Layer ellipse = rectangleLayer(180, 20, 90, 60, {0.95, 0.55, 0.2, 1});
    ellipse.kind = LayerKind::ellipse;
    ellipse.shadow = ShadowPreset::medium;
    s.layers.push_back(ellipse);

    Layer triangle = rectangleLayer(200, 100, 80, 60, {0.3, 0.75, 0.4, 1});
    triangle.kind = LayerKind::path;
    triangle.path = {PathCommand::moveTo({0, 60}), PathCommand::lineTo({40, 0}), PathCommand::lineTo({80, 60}),
                     PathCommand::close()};
    s.layers.push_back(triangle);

    Layer group = rectangleLayer(20, 110, 140, 60, {0, 0, 0, 0});
    group.kind = LayerKind::group;
    group.opacity = 0.6;
    // The children overlap from x 50 to 80, so opacity applied to the group as a whole looks
    // different there from opacity applied to each child.
    group.children = {rectangleLayer(0, 0, 80, 50, {0.8, 0.1, 0.3, 1}),
                      rectangleLayer(50, 10, 80, 50, {0.5, 0.1, 0.8, 1})};
    group.pulses = {Pulse(0.6)}; // the whole group glows
    s.layers.push_back(group);

    Layer mover = rectangleLayer(0, 80, 30, 30, {0.1, 0.1, 0.1, 1});
    // x runs from 0 at 0 s to 290 at 1 s; with its 30 px width the box ends flush with the 320 px
    // right edge, and the shapes test samples it between the keyframes.
    mover.keyframes = {Keyframe(AnimatableProperty::x, 0, KeyValue::number(0)),
                       Keyframe(AnimatableProperty::x, 1, KeyValue::number(290))};
    s.layers.push_back(mover);

    Layer pulsing = rectangleLayer(250, 140, 40, 30, {0.9, 0.2, 0.6, 1});
    pulsing.pulses = {Pulse(0.2)};
    s.layers.push_back(pulsing);
    return s;
}

// The frame as the CPU export path draws it.
QImage cpuFrame(const TweenScene& scene, double t, QSize size, media::VideoFrameSource* videoFrames = nullptr)
{
    // The video test passes its own ExportVideoFrames here; the other tests leave it null.
    return cpu::renderSceneFrame(scene, t, size, videoFrames);
}

class GpuLayerTreeTest : public GlTest {
protected:
    // Builds the scene's layer at the output pixel size, not the scene size; passing the same tree
    // on each call lets it reuse layers from earlier frames.
    QImage gpuFrame(GpuLayerTree& tree, const TweenScene& scene, double t, QSize size)
    {
        return compositor()->render(tree.buildSceneLayer(scene, t, size.width(), size.height()), size);
    }
};

} // namespace

TEST_F(GpuLayerTreeTest, ShapesMatchTheCpuPath)
{
    const TweenScene scene = shapesScene();
    GpuLayerTree tree;
    // One tree serves all six frames while both time and size change between calls. At 35 dB the
    // mean squared error may be at most 65025 / 10^3.5 ≈ 20.6, about 4.5 levels per channel.
    for (double t : {0.0, 0.35, 0.8}) {
        for (QSize size : {QSize(320, 180), QSize(160, 90)}) {
            const QImage gpu = gpuFrame(tree, scene, t, size);
            const QImage cpu = cpuFrame(scene, t, size);
            EXPECT_GE(psnr(gpu, cpu), 35.0) << "t = " << t << ", " << size.width() << " px";
        }
    }
}

TEST_F(GpuLayerTreeTest, VideoLayersShowTheFrameOfTheirTime)
{
    knt::test::TempDir dir;
    const QString movie = dir.file("clip.mp4");
    QProcess ffmpeg;
    // A 96 × 64 test pattern at 10 frames per second for 1 s, the same size as the layer below, so
    // it is drawn unscaled.
    ffmpeg.start(
        "ffmpeg",
        {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=10", "-t", "1", "-pix_fmt", "yuv420p", movie});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);

    TweenScene scene = plainScene(160, 100, {1, 1, 1, 1});
    Layer video = rectangleLayer(20, 10, 96, 64, {0, 0, 0, 0});
    video.kind = LayerKind::video;
    video.videoURL = movie.toStdString();
    video.videoDuration = 1;
    video.videoClip = VideoClip(0, 1, 0.2);
    video.cornerRadius = 8;
    scene.layers.push_back(video);

    GpuLayerTree tree;
    media::ExportVideoFrames reference;
    QImage previous;
    // The times are 0.3 s apart. (68, 42) is 20 + 96 / 2 and 10 + 64 / 2, the middle of the video
    // rectangle. Below 40 dB between consecutive frames, the mean squared error is above 6.5, so
    // the pictures differ.
    for (double t : {0.05, 0.35, 0.65}) {
        const QImage gpu = gpuFrame(tree, scene, t, QSize(160, 100));
        EXPECT_GE(psnr(gpu, cpuFrame(scene, t, QSize(160, 100), &reference)), 35.0) << t;
        EXPECT_NE(gpu.pixel(68, 42), qRgb(255, 255, 255)) << t; // a picture, not the background
        if (!previous.isNull()) {
            EXPECT_LT(psnr(gpu, previous), 40.0) << t; // the video plays
        }
        previous = gpu;
    }
}

TEST_F(GpuLayerTreeTest, SceneIsLetterboxedIntoTheFrame)
{
    const TweenScene scene = plainScene(100, 100, {1, 0, 0, 1});
    GpuLayerTree tree;
    // A 100 × 100 scene in a 200 × 100 frame keeps scale 1 and sits at x 50–150, so x 10 and 190
    // fall in the black bars and x 100 on the red scene.
    const QImage out = gpuFrame(tree, scene, 0, QSize(200, 100));
    EXPECT_EQ(out.pixel(10, 50), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(100, 50), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(190, 50), qRgb(0, 0, 0));
}

TEST_F(GpuLayerTreeTest, UnchangedLayersAreNotDrawnAgain)
{
    TweenScene scene = plainScene(200, 100, {1, 1, 1, 1});
    scene.layers.push_back(rectangleLayer(10, 10, 50, 50, {0, 0, 1, 1}));
    Layer mover = rectangleLayer(0, 60, 20, 20, {1, 0, 0, 1});
    mover.keyframes = {Keyframe(AnimatableProperty::x, 0, KeyValue::number(0)),
                       Keyframe(AnimatableProperty::x, 1, KeyValue::number(180))};
    scene.layers.push_back(mover);

    GpuLayerTree tree;
    // The count is cumulative: 2 after the first frame, 3 once only the mover has changed, then 5
    // when a new output size draws both layers again.
    gpuFrame(tree, scene, 0.0, QSize(200, 100));
    EXPECT_EQ(tree.rasterisedCount(), 2u);
    const QImage later = gpuFrame(tree, scene, 0.5, QSize(200, 100));
    EXPECT_EQ(tree.rasterisedCount(), 3u); // only the moving layer again
    EXPECT_EQ(later.pixel(30, 30), qRgb(0, 0, 255));
    EXPECT_EQ(later.pixel(100, 70), qRgb(255, 0, 0));
    gpuFrame(tree, scene, 0.5, QSize(100, 50)); // another size places every layer anew
    EXPECT_EQ(tree.rasterisedCount(), 5u);
}

TEST_F(GpuLayerTreeTest, ZoomFramingAndPictureInPictureMatchTheCpuPath)
{
    TweenScene scene = shapesScene();
    // Lengthened to 2 s so that t = 1.8 falls after the 0.1–1.5 s span but still inside the scene.
    scene.duration = 2;
    Layer zoom = rectangleLayer(160, 90, 160, 90, {0, 0, 0, 0});
    zoom.kind = LayerKind::zoom;
    zoom.zoomType = ZoomType::fullScreen;
    TimeSpan span(0.1, 1.5);
    span.zoomStart = ZoomTransition::fade;
    span.zoomEnd = ZoomTransition::zoom;
    zoom.spans = {span};
    scene.layers.push_back(zoom);

    Layer pip = rectangleLayer(0, 0, 160, 90, {0, 0, 0, 0});
    pip.kind = LayerKind::zoom;
    pip.zoomType = ZoomType::pictureInPicture;
    Layer card = rectangleLayer(10, 100, 96, 54, {1, 1, 1, 1});
    card.pipRendition = true;
    card.cornerRadius = 6;
    pip.children = {card};
    scene.layers.push_back(pip);

    GpuLayerTree tree;
    for (double t : {0.2, 0.8, 1.4, 1.8}) { // fading in, framed, zooming out, after the span
        const QImage gpu = gpuFrame(tree, scene, t, QSize(320, 180));
        EXPECT_GE(psnr(gpu, cpuFrame(scene, t, QSize(320, 180))), 35.0) << "t = " << t;
    }
}

TEST_F(GpuLayerTreeTest, TransitionsComposeBothScenes)
{
    const std::vector<TweenScene> scenes = {plainScene(40, 20, {1, 0, 0, 1}), plainScene(40, 20, {0, 0, 1, 1})};
    GpuLayerTree tree;
    const QSize size(40, 20);
    // Each call goes from scene 0 (red) to scene 1 (blue) with the given kind at progress p.
    auto frameAt = [&](PlanTransitionKind kind, double p) {
        FramePlanItem item;
        item.outScene = 0;
        item.outTime = 1;
        item.inScene = 1;
        item.inTime = 0;
        item.transition = PlanTransition{kind, 1};
        item.transitionProgress = p;
        return compositor()->render(frameLayer(item, 0, 1, 30, size, scenes, tree), size);
    };
    // Both pictures over black: the outgoing at 1 − p, then the incoming at p over it.
    QImage out = frameAt(PlanTransitionKind::fade, 0.5);
    // Red at 0.5 over black gives 128; blue at 0.5 over that halves red to 64 and adds 128 blue.
    // The margin of 2 allows for rounding.
    EXPECT_NEAR(qRed(out.pixel(20, 10)), 64, 2);
    EXPECT_NEAR(qBlue(out.pixel(20, 10)), 128, 2);

    for (auto kind : {PlanTransitionKind::slideL, PlanTransitionKind::push}) {
        // At half progress the red scene covers x 0–20 and the blue one x 20–40, so x 10 and x 30
        // fall on either side of the seam.
        out = frameAt(kind, 0.5);
        EXPECT_EQ(out.pixel(10, 10), qRgb(255, 0, 0)); // the outgoing scene leaves to the left
        EXPECT_EQ(out.pixel(30, 10), qRgb(0, 0, 255));
    }
    out = frameAt(PlanTransitionKind::slideR, 0.5);
    EXPECT_EQ(out.pixel(10, 10), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(30, 10), qRgb(255, 0, 0));

    out = frameAt(PlanTransitionKind::zoom, 1.0); // the incoming scene alone, full size
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(39, 19), qRgb(0, 0, 255));
    out = frameAt(PlanTransitionKind::zoom, 0.0); // the incoming scene at 70 % and invisible
    EXPECT_EQ(out.pixel(20, 10), qRgb(255, 0, 0));
}
