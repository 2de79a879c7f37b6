/*
 * End-to-end tests of GPU export. They build tweened scenes, export them to MP4 files in temporary
 * directories and inspect the results with probeMovie, ffprobe or a decoder. Image content is
 * compared with the CPU renderer by PSNR. glOptions forces the OpenGL frame source, movingScene
 * supplies content that changes from frame to frame, and CountingBuilder counts how many scene
 * trees an export builds. The cases cover frame counts and rates, progress and previews, temporary
 * files, audio, motion blur, errors, cancellation, parallel exports, reuse of one renderer from
 * several threads and the transition frame plan.
 */
#include "GpuTestSupport.h"

#include "export/cpu/CpuFrameRenderer.h"
#include "export/cpu/SceneFrame.h"
#include "export/gpu/ExporterGPU.h"
#include "export/gpu/GpuFrameRenderer.h"
#include "export/gpu/GpuLayerTree.h"
#include "model/Keyframe.h"
#include "render/media/VideoDecoder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <thread>

using namespace knt;
using namespace knt::gpu;
using namespace knt::gpu::test;
using knt::exporter::CancelToken;
using knt::exporter::ExportCallbacks;
using knt::exporter::ExportOptions;

namespace {
// These tests exercise the OpenGL compositor itself, also where a software rasteriser serves it.
ExportOptions glOptions()
{
    ExportOptions options;
    options.gpuFrames = knt::exporter::GpuFrameSource::openGL;
    return options;
}
} // namespace

namespace {

TweenScene movingScene(double w, double h, int fps, double duration)
{
    // The keyframes move the rectangle's x from 0 at time 0 to 0.75 × w at the end, so every frame
    // differs from its neighbours.
    TweenScene s = plainScene(w, h, {1, 1, 1, 1}, fps, duration);
    Layer mover = rectangleLayer(0, h / 4, w / 4, h / 2, {0.1, 0.3, 0.9, 1});
    mover.keyframes = {Keyframe(AnimatableProperty::x, 0, KeyValue::number(0)),
                       Keyframe(AnimatableProperty::x, duration, KeyValue::number(w * 0.75))};
    s.layers.push_back(mover);
    return s;
}

// Counts the scene trees an export asks for (and builds them with the real builder).
class CountingBuilder : public GpuSceneBuilder {
public:
    // Keeps a reference, so the counter must outlive the builder.
    explicit CountingBuilder(std::atomic<int>& count) : m_count(count) { }
    GpuNode buildSceneLayer(const TweenScene& scene, double time, int w, int h) override
    {
        // Counts the call and then delegates to a real GpuLayerTree, so the movie still gets
        // correct frames.
        ++m_count;
        return m_tree.buildSceneLayer(scene, time, w, h);
    }

private:
    std::atomic<int>& m_count;
    GpuLayerTree m_tree;
};

} // namespace

TEST(ExporterGPU, OneSceneMovieHasTheScenesSizeRateAndFrames)
{
    knt::test::TempDir dir;
    const QString out = dir.file("one.mp4");
    std::vector<double> progress;
    std::vector<QSize> previews;
    // Filled from inside the progress callback, so it captures the names of files that exist while
    // the export is still running.
    QStringList temporary; // the movie while it is written
    ExportCallbacks callbacks;
    callbacks.progress = [&](double p) {
        progress.push_back(p);
        temporary << QDir(dir.path()).entryList({"kinetrope-*"}, QDir::Files);
    };
    callbacks.preview = [&](const QImage& image) { previews.push_back(image.size()); };
    ExportOptions options = glOptions();
    // Halves the 128×96 scene to 64×48.
    options.outputScale = 0.5;
    // 1.3 s at 10 fps gives 13 frames. Progress is reported once per frame, so it runs from 1/13
    // to 1.0.
    ExporterGPU::exportMP4(movingScene(128, 96, 10, 1.3), out.toStdString(), options, callbacks);
    temporary.removeDuplicates();
    // Exactly one temporary name is seen across all callbacks. Its name is kinetrope-gpu-, then an
    // uppercase hex id in 8-4-4-4-12 groups, then .mp4. No leftover files may remain afterwards.
    ASSERT_EQ(temporary.size(), 1);
    EXPECT_TRUE(QRegularExpression("^kinetrope-gpu-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.mp4$")
                    .match(temporary.front())
                    .hasMatch())
        << temporary.front().toStdString();
    EXPECT_TRUE(knt::test::leftoverTempFiles(dir.path()).isEmpty());

    const knt::test::ProbeResult facts = probeMovie(out);
    EXPECT_EQ(facts.width, 64);
    EXPECT_EQ(facts.height, 48);
    EXPECT_EQ(facts.frameRate, "10/1");
    EXPECT_EQ(facts.frames, 13);
    ASSERT_EQ(progress.size(), 13u);
    EXPECT_DOUBLE_EQ(progress.front(), 1.0 / 13);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_EQ(previews, (std::vector<QSize>{QSize(64, 48), QSize(64, 48), QSize(64, 48)})); // frames 0, 6, 12
}

TEST(ExporterGPU, ScenesPlayWithPausesAndTransitionsAtTheFirstScenesFormat)
{
    knt::test::TempDir dir;
    const QString out = dir.file("many.mp4");
    // Frame count: scene a's 0.5 s gives 5 frames and its 0.2 s pause gives 2, making 7. The 0.3 s
    // slide gives 3 frames and scene b's 0.5 s gives 5, for 15 in total.
    TweenScene a = movingScene(64, 48, 10, 0.5);
    a.endPause = 0.2;
    a.transition = SceneTransition{SceneTransitionKind::slideL, 0.3};
    TweenScene b = movingScene(128, 128, 25, 0.5); // rendered at the first scene's size and rate
    ExporterGPU::exportMP4(std::vector<TweenScene>{a, b}, out.toStdString(), glOptions());
    const knt::test::ProbeResult facts = probeMovie(out);
    EXPECT_EQ(facts.width, 64);
    EXPECT_EQ(facts.height, 48);
    EXPECT_EQ(facts.frameRate, "10/1");
    EXPECT_EQ(facts.frames, 7 + 3 + 5);
}

TEST(ExporterGPU, MusicBedIsMixedIntoTheMovie)
{
    knt::test::TempDir dir;
    const QString music = dir.file("tone.wav"), out = dir.file("music.mp4");
    QProcess ffmpeg;
    // Writes a 2-second 440 Hz tone through ffmpeg's lavfi source; ffmpeg must be on the PATH.
    ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", music});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    ExportOptions options = glOptions();
    options.audio = exporter::ExportAudio{music.toStdString(), 0, 2, 0, 1};
    ExporterGPU::exportMP4(movingScene(64, 48, 10, 0.5), out.toStdString(), options);

    QProcess probe;
    // Prints one codec_type per stream per line. The expectation requires exactly one video stream
    // followed by one audio stream, while the 2 s of audio must not lengthen the 5-frame video.
    probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", out});
    probe.waitForFinished(60000);
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"video", "audio"}));
    EXPECT_EQ(probeMovie(out).frames, 5);
}

TEST(ExporterGPU, MotionBlurRendersEverySubFrame)
{
    // Each pair is (samples, trees expected) for 5 frames. Four samples build 4 × 5 = 20 trees,
    // while 1, 0 and −2 all fall back to one tree per frame.
    for (const auto& [samples, trees] : {std::pair{4, 20}, std::pair{1, 5}, std::pair{0, 5}, std::pair{-2, 5}}) {
        knt::test::TempDir dir;
        std::atomic<int> count = 0;
        ExportOptions options = glOptions();
        options.motionBlurSamples = samples;
        const double start[] = {0.0};
        // The last argument is a factory, and every builder it makes shares the same counter.
        ExporterGPU::renderVideo({movingScene(64, 48, 10, 0.5)}, dir.file("blur.mp4").toStdString(), start, options, {},
                                 nullptr, [&] { return std::make_unique<CountingBuilder>(count); });
        EXPECT_EQ(count.load(), trees) << samples;
        EXPECT_EQ(probeMovie(dir.file("blur.mp4")).frames, 5);
    }
}

TEST(ExporterGPU, EmptySceneListFailsWithoutTouchingTheDestination)
{
    knt::test::TempDir dir;
    const QString out = dir.file("keep.mp4");
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    try {
        ExporterGPU::exportMP4(std::vector<TweenScene>{}, out.toStdString(), glOptions());
        FAIL() << "no error";
    } catch (const GPUExportError& e) {
        // The error kind is writerSetupFailed, and its description carries the prefix "Video
        // writer setup: ".
        EXPECT_EQ(e.kind(), GPUExportError::Kind::writerSetupFailed);
        EXPECT_EQ(e.description(), "Video writer setup: No scenes to render");
    }
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
}

TEST(ExporterGPU, CancellationKeepsAPlayableMovieOfTheFramesWritten)
{
    knt::test::TempDir dir;
    const QString out = dir.file("cut.mp4");
    CancelToken cancel;
    ExportCallbacks callbacks;
    int frames = 0;
    callbacks.progress = [&](double) {
        // Cancels after the third progress report. The exporter may write a few more frames before
        // it notices, so 2 s at 10 fps must stop somewhere between 3 and 20 frames.
        if (++frames == 3)
            cancel.cancel();
    };
    try {
        ExporterGPU::exportMP4(movingScene(64, 48, 10, 2), out.toStdString(), glOptions(), callbacks, &cancel);
        FAIL() << "no error";
    } catch (const GPUExportError& e) {
        EXPECT_EQ(e.kind(), GPUExportError::Kind::cancelled);
        EXPECT_EQ(e.description(), "GPU export cancelled.");
    }
    // The movie still probes with the right width, so the file is finalised despite the exception.
    const knt::test::ProbeResult facts = probeMovie(out);
    EXPECT_EQ(facts.width, 64);
    EXPECT_GE(facts.frames, 3);
    EXPECT_LT(facts.frames, 20);

    // Cancelled before the first frame: nothing is written.
    CancelToken early;
    // With the token already cancelled, the call throws and no output file is created.
    early.cancel();
    EXPECT_THROW(
        ExporterGPU::exportMP4(movingScene(64, 48, 10, 2), dir.file("none.mp4").toStdString(), glOptions(), {}, &early),
        GPUExportError);
    EXPECT_FALSE(QFileInfo::exists(dir.file("none.mp4")));
}

TEST(ExporterGPU, ExportsRunningAtTheSameTimeShareNothing)
{
    knt::test::TempDir dir;
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int i = 0; i < 2; ++i) {
        // i is captured by value because the loop variable changes. The durations 0.8 s and 1.2 s
        // give 8 and 12 frames, so each movie's count shows that it got its own scene.
        threads.emplace_back([&, i] {
            try {
                ExporterGPU::exportMP4(movingScene(64, 48, 10, 0.8 + 0.4 * i),
                                       dir.file(QString("run%1.mp4").arg(i)).toStdString(), glOptions());
            } catch (...) {
                ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(probeMovie(dir.file("run0.mp4")).frames, 8);
    EXPECT_EQ(probeMovie(dir.file("run1.mp4")).frames, 12);
}

TEST(GpuFrameRenderer, ServesTheExportEngineFromAnyThreadInTurn)
{
    // One renderer is used from the main thread and then from a worker that is joined, one after
    // the other and never at once. Both frames must be identical and within 35 dB of the CPU path.
    GpuFrameRenderer renderer;
    const TweenScene scene = movingScene(64, 48, 10, 0.6);
    exporter::FrameSpec spec;
    spec.size = QSize(64, 48);

    // Frames asked for from two threads in turn match the CPU path.
    QImage fromMain = renderer.renderFrame(scene, 0.3, spec);
    QImage fromWorker;
    std::thread([&] { fromWorker = renderer.renderFrame(scene, 0.3, spec); }).join();
    const QImage cpu = cpu::renderSceneFrame(scene, 0.3, QSize(64, 48), nullptr);
    EXPECT_GE(psnr(fromMain, cpu), 35.0);
    EXPECT_EQ(fromMain, fromWorker);

    knt::test::TempDir dir;
    // Passes the same renderer to the generic exporter::exportMP4 with default options; 0.6 s at
    // 10 fps gives 6 frames.
    exporter::exportMP4(scene, dir.file("engine.mp4").toStdString(), ExportOptions(), renderer);
    EXPECT_EQ(probeMovie(dir.file("engine.mp4")).frames, 6);
}

TEST(ExporterGPU, SoftwareRasterizersHandFramesToTheCpuRendererWithTheSamePicture)
{
    knt::test::TempDir dir;
    const TweenScene scene = movingScene(128, 96, 10, 1.0);
    ExportOptions gl = glOptions();
    ExportOptions cpu;
    cpu.gpuFrames = knt::exporter::GpuFrameSource::cpuRenderer;
    const QString glMovie = dir.file("gl.mp4"), cpuMovie = dir.file("cpu.mp4");
    ExporterGPU::exportMP4(scene, glMovie.toStdString(), gl);
    ExporterGPU::exportMP4(scene, cpuMovie.toStdString(), cpu);
    const auto a = probeMovie(glMovie), b = probeMovie(cpuMovie);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.frames, b.frames);
    // Decodes the first, a middle and the last of the 10 frames from both movies, and each pair
    // must match within 35 dB.
    for (int i : {0, 5, 9}) {
        const QImage fa = knt::test::decodeFrame(glMovie, i, QSize(128, 96));
        const QImage fb = knt::test::decodeFrame(cpuMovie, i, QSize(128, 96));
        EXPECT_GT(psnr(fa, fb), 35.0) << "frame " << i;
    }
    // The check works on the renderer description string: an llvmpipe string counts as software
    // and a discrete GPU string does not.
    EXPECT_TRUE(ExporterGPU::isSoftwareRasterizer("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_FALSE(ExporterGPU::isSoftwareRasterizer("NVIDIA GeForce RTX 3060/PCIe/SSE2"));
}

// Whichever renderer draws, the GPU entries follow one frame plan: the k-th of m transition frames
// has progress k / m, so the first is already part of the way in and the last shows the incoming
// scene alone. Scenes of flat grey make every frame's value predictable: over black, the outgoing
// picture at 1 − p and the incoming one at p on top give a(1 − p)² + b·p.
TEST(ExporterGPU, TransitionFramesFollowTheFramePlanOnBothRenderers)
{
    const double a = 1.0, b = 0.3;
    // Frame count: each scene lasts 5 frames, and each of the two fades adds 5 more, making 25.
    // Worked value for leg 1 at k = 1, p = 0.2: 255 × (1 × 0.64 + 0.3 × 0.2) = 255 × 0.70 ≈ 178.5.
    // At k = 5 the value is 255 × b, the incoming scene alone.
    TweenScene first = plainScene(64, 48, {a, a, a, 1}, 10, 0.5);
    first.transition = SceneTransition{SceneTransitionKind::fade, 0.5};
    TweenScene second = plainScene(64, 48, {b, b, b, 1}, 10, 0.5);
    second.transition = SceneTransition{SceneTransitionKind::fade, 0.5}; // the last scene's: unused
    TweenScene third = plainScene(64, 48, {a, a, a, 1}, 10, 0.5);
    // A fade both ways: light into dark, then dark into light.
    const std::vector<TweenScene> scenes{first, second, third};

    knt::test::TempDir dir;
    ExportOptions cpu;
    cpu.gpuFrames = knt::exporter::GpuFrameSource::cpuRenderer;
    const QString glMovie = dir.file("gl.mp4"), cpuMovie = dir.file("cpu.mp4");
    ExporterGPU::exportMP4(scenes, glMovie.toStdString(), glOptions());
    ExporterGPU::exportMP4(scenes, cpuMovie.toStdString(), cpu);
    ASSERT_EQ(probeMovie(glMovie).frames, 5 + 5 + 5 + 5 + 5);
    ASSERT_EQ(probeMovie(cpuMovie).frames, 5 + 5 + 5 + 5 + 5);

    // Reads the red channel at the centre pixel, away from any edge effects.
    const auto grey = [](const QImage& frame) { return qRed(frame.pixel(frame.width() / 2, frame.height() / 2)); };
    knt::media::VideoDecoder glFrames(glMovie.toStdString()), cpuFrames(cpuMovie.toStdString());
    const auto frameOf = [](knt::media::VideoDecoder& movie, int index) {
        // Asks for the middle of frame index at 10 fps, so the lookup never falls on a boundary
        // between two frames.
        const auto frame = movie.frameAt((index + 0.5) / 10.0, 0.0, 0.0);
        return frame ? frame->image : QImage();
    };
    struct Leg {
        int firstFrame;
        double from, to;
    };
    // The first fade occupies indices 5..9, after scene one's 5 frames. The second occupies
    // 15..19, after the first fade and scene two. The tolerance of 4 grey levels allows for
    // encoding loss.
    for (const Leg& leg : {Leg{5, a, b}, Leg{15, b, a}}) {
        for (int k = 1; k <= 5; ++k) {
            const int index = leg.firstFrame + k - 1;
            const double p = k / 5.0;
            const double expected = 255.0 * (leg.from * (1 - p) * (1 - p) + leg.to * p);
            const QImage glFrame = frameOf(glFrames, index);
            const QImage cpuFrame = frameOf(cpuFrames, index);
            ASSERT_FALSE(glFrame.isNull() || cpuFrame.isNull()) << "frame " << index;
            EXPECT_NEAR(grey(glFrame), expected, 4.0) << "OpenGL, frame " << index;
            EXPECT_NEAR(grey(cpuFrame), expected, 4.0) << "CPU frame renderer, frame " << index;
            EXPECT_GT(psnr(glFrame, cpuFrame), 35.0) << "frame " << index;
        }
    }
}

// The CPU frame renderer's transition frames are placed like the compositor's: a slide moves whole
// pictures by the progress, a zoom scales them about the centre by the same factors.
TEST(ExporterGPU, CpuTransitionFramesMatchTheCompositorsForEveryKind)
{
    TweenScene left = plainScene(80, 40, {0.9, 0.2, 0.1, 1}, 10, 0.2);
    // The blue rectangle gives the outgoing scene some structure, so a wrong shift or scale in a
    // slide or zoom changes the picture.
    left.layers.push_back(rectangleLayer(10, 10, 20, 20, {0.1, 0.2, 0.9, 1}));
    const TweenScene right = plainScene(80, 40, {0.1, 0.8, 0.3, 1}, 10, 0.2);
    const std::vector<TweenScene> scenes{left, right};
    const QSize size(80, 40);
    knt::cpu::CpuFrameRenderer cpuRenderer;
    GpuLayerTree tree;

    std::string why;
    // Creates its own context and compositor. On failure, why receives the reason, which is then
    // printed.
    auto context = GlContext::create(&why);
    ASSERT_TRUE(context) << why;
    auto compositor = Compositor::create(&why);
    ASSERT_TRUE(compositor) << why;
    for (PlanTransitionKind kind : {PlanTransitionKind::fade, PlanTransitionKind::slideL, PlanTransitionKind::slideR,
                                    PlanTransitionKind::push, PlanTransitionKind::zoom}) {
        for (double p : {0.25, 0.5, 1.0}) {
            FramePlanItem item;
            // Each item shows the end of scene 0 (at 0.2 s) giving way to the start of scene 1 at
            // the given progress. Both renderers must agree within 30 dB for every kind.
            item.outScene = 0;
            item.outTime = 0.2;
            item.inScene = 1;
            item.inTime = 0.0;
            item.transition = PlanTransition{kind, 0.5};
            item.transitionProgress = p;
            const QImage cpuFrame = cpuFrameImage(item, 0, 1, 10, size, scenes, cpuRenderer);
            // The braces make a one-element list of trees.
            const QImage glFrame = compositor->render({frameLayer(item, 0, 1, 10, size, scenes, tree)}, size);
            EXPECT_GT(psnr(cpuFrame, glFrame), 30.0) << "kind " << int(kind) << ", p " << p;
        }
    }
    // Makes this context current again before the compositor is released, so that its teardown
    // runs against the context it was created in.
    context->makeCurrent();
    compositor.reset();
}
