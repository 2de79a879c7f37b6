#include "cpu/CpuTestUtil.h"

#include "export/core/Exporter.h"
#include "export/core/FramePipeline.h"
#include "export/cpu/CpuFrameRenderer.h"
#include "export/cpu/ExportFrameReader.h"
#include "render/media/VideoDecoder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <vector>

using namespace knt;
using namespace knt::test;
using knt::cpu::CpuFrameRenderer;

namespace {

// A 128 × 64, 10 fps, 4 s movie (40 frames) whose every frame shows its index in binary as eight
// vertical bars (bar b white when bit b is set, bar 0 on the left). Empty when ffmpeg is missing.
const QString& barsMovie()
{
    static TempDir dir;
    static const QString path = [] {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (program.isEmpty())
            return QString();
        const QString out = dir.file("bars.mp4");
        QProcess ffmpeg;
        ffmpeg.start(program,
                     {"-hide_banner",
                      "-loglevel",
                      "error",
                      "-y",
                      "-f",
                      "lavfi",
                      "-i",
                      "nullsrc=s=128x64:r=10:d=4,geq=lum='255*mod(floor(N/pow(2\\,floor(X*8/W)))\\,2)':cb=128:cr=128",
                      "-c:v",
                      "libx264",
                      "-preset",
                      "ultrafast",
                      "-crf",
                      "10",
                      "-g",
                      "10",
                      "-bf",
                      "2",
                      "-pix_fmt",
                      "yuv420p",
                      out});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0 || !QFile::exists(out))
            return QString();
        return out;
    }();
    return path;
}

// A 128 × 64, 10 fps, 1 s screen recording: a light-grey window (32, 16, 64, 32) on black.
const QString& windowMovie()
{
    static TempDir dir;
    static const QString path = [] {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (program.isEmpty())
            return QString();
        const QString out = dir.file("window.mp4");
        QProcess ffmpeg;
        ffmpeg.start(program,
                     {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "color=c=black:s=128x64:r=10:d=1,drawbox=x=32:y=16:w=64:h=32:color=0xC0C0C0:t=fill", "-c:v",
                      "libx264", "-preset", "ultrafast", "-crf", "10", "-pix_fmt", "yuv420p", out});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0 || !QFile::exists(out))
            return QString();
        return out;
    }();
    return path;
}

// The frame index shown by a bar picture filling the image; −1 when a bar is neither black nor white.
int barIndex(const QImage& image)
{
    int index = 0;
    const int y = image.height() / 2;
    for (int bar = 0; bar < 8; ++bar) {
        const int level = qGray(image.pixel(image.width() * (2 * bar + 1) / 16, y));
        if (level > 200)
            index |= 1 << bar;
        else if (level > 55)
            return -1;
    }
    return index;
}

// A scene of the movie's size with one video layer filling it.
TweenScene videoScene(const QString& path, VideoClip clip, double videoDuration = 4.0)
{
    TweenScene scene = blankScene(128, 64, kRed);
    scene.duration = 12;
    Layer video;
    video.kind = LayerKind::video;
    video.videoURL = path.toStdString();
    video.videoDuration = videoDuration;
    video.videoClip = clip;
    video.size = {128, 64};
    scene.layers.push_back(video);
    return scene;
}

QImage render(CpuFrameRenderer& renderer, const TweenScene& scene, double t)
{
    exporter::FrameSpec spec;
    spec.size = QSize(128, 64);
    return renderer.renderFrame(scene, t, spec);
}

VideoClip clip(double sceneStart, double sceneEnd, double sourceStart, VideoEndBehavior end,
               std::optional<double> trim = std::nullopt)
{
    VideoClip c(sceneStart, sceneEnd, sourceStart, end);
    c.sourceTrimLength = trim;
    return c;
}

} // namespace

TEST(CpuVideoFrames, EachProbedTimeShowsTheSourceFrameTheClipSelects)
{
    if (barsMovie().isEmpty())
        GTEST_SKIP() << "ffmpeg is not available";
    struct Case {
        const char* name;
        VideoClip clip;
        double sceneTime;
        int frame; // source time × 10, rounded down
    };
    const std::vector<Case> cases = {
        // Plain placement: source = t − sceneStart + sourceStart.
        {"offset", clip(1, 5, 0.5, VideoEndBehavior::end), 2.05, 15},
        {"offset late", clip(1, 5, 0.5, VideoEndBehavior::end), 4.25, 37},
        // Loop over what the file holds after the source start (3 s of a 4 s file).
        {"loop first pass", clip(0, 10, 1, VideoEndBehavior::loop), 1.25, 22},
        {"loop second pass", clip(0, 10, 1, VideoEndBehavior::loop), 7.25, 22},
        {"loop wraps to start", clip(0, 10, 1, VideoEndBehavior::loop), 3.05, 10},
        // Trim: a 2 s section from 0.5 s loops.
        {"trimmed loop", clip(0, 10, 0.5, VideoEndBehavior::loop, 2.0), 3.35, 18},
        // Freeze on the last frame of the used section (1 ms before its end).
        {"freeze", clip(0, 10, 1, VideoEndBehavior::freezeFrame), 5.0, 39},
        {"freeze of a trim", clip(0, 10, 0, VideoEndBehavior::freezeFrame, 1.5), 6.0, 14},
    };
    CpuFrameRenderer renderer;
    for (const Case& c : cases) {
        const QImage img = render(renderer, videoScene(barsMovie(), c.clip), c.sceneTime);
        EXPECT_EQ(barIndex(img), c.frame) << c.name;
    }
}

TEST(CpuVideoFrames, FramesRenderedOnSeveralThreadsFollowTheClip)
{
    if (barsMovie().isEmpty())
        GTEST_SKIP() << "ffmpeg is not available";
    const TweenScene scene = videoScene(barsMovie(), clip(0, 8, 0, VideoEndBehavior::loop));
    CpuFrameRenderer renderer;
    // 60 frames at 10 fps over 6 s: the clip plays once, then loops from the start.
    exporter::FramePipelineOptions options;
    options.workers = 3;
    std::vector<int> shown(60, -2);
    exporter::FramePipelineFunctions<QImage> functions;
    functions.produce = [&](std::int64_t index, int) { return render(renderer, scene, (index + 0.5) / 10.0); };
    functions.consume = [&](std::int64_t index, QImage& frame) { shown[std::size_t(index)] = barIndex(frame); };
    ASSERT_EQ(exporter::runFramePipeline<QImage>(60, options, functions, nullptr), 60);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(shown[std::size_t(i)], i % 40) << "frame " << i;
    // One decoder read the clip in order for all workers: once through, then from the start again.
    const auto stats = renderer.frameReader().stats();
    EXPECT_EQ(stats.readers, 1);
    EXPECT_LE(stats.seeks, 1);
    EXPECT_LE(stats.decoded, 40 + 25);
}

TEST(CpuVideoFrames, SequentialReaderAnswersOutOfOrderRequestsWithoutSeekingBack)
{
    if (barsMovie().isEmpty())
        GTEST_SKIP() << "ffmpeg is not available";
    // Keeps six 128 × 64 frames.
    cpu::SequentialFrameReader reader(barsMovie().toStdString(), cpu::kExportFrameTolerance, 6 * 128 * 64 * 4);
    // Requests as workers make them: roughly forward, some a few frames behind the newest.
    // Times on a frame's first instant (0.6, 0.3, 1.2) show that frame, not the one before.
    const std::vector<double> times = {0.05, 0.25, 0.15, 0.35, 0.55, 0.6, 0.45, 0.3, 1.05, 0.95, 0.85, 1.15, 1.2, 2.45};
    for (const double t : times) {
        const auto frame = reader.frameAt(t);
        ASSERT_TRUE(frame.has_value()) << t;
        EXPECT_EQ(barIndex(frame->image), int(std::floor(t * 10))) << t;
        EXPECT_NEAR(frame->time, std::floor(t * 10) / 10, 1e-3) << t;
    }
    EXPECT_EQ(reader.seekCount(), 0);
    EXPECT_LE(reader.decodedFrameCount(), 25 + 3);
    // Far behind what is kept: the decoder seeks.
    const auto back = reader.frameAt(0.05);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(barIndex(back->image), 0);
    EXPECT_EQ(reader.seekCount(), 1);
    // Past the end of the movie: nothing.
    EXPECT_FALSE(reader.frameAt(4.5).has_value());
}

TEST(CpuVideoFrames, MissingOrUnreadableFileLeavesTheLayerOutWithoutFailing)
{
    TempDir dir;
    QFile junk(dir.file("junk.mp4"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a movie at all");
    junk.close();
    CpuFrameRenderer renderer;
    for (const QString& path : {dir.file("absent.mp4"), dir.file("junk.mp4"), dir.path(), QString()}) {
        TweenScene scene = videoScene(path, clip(0, 5, 0, VideoEndBehavior::end));
        scene.layers[0].strokeWidth = 4;
        scene.layers[0].stroke = kBlue;
        const QImage img = render(renderer, scene, 1.0);
        EXPECT_EQ(img.pixelColor(64, 32), QColor(Qt::red)) << path.toStdString();
        EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::red)) << path.toStdString();
    }
}

TEST(CpuVideoFrames, VideoLayerIsDrawnWithItsTransformAndRoundedCorners)
{
    if (barsMovie().isEmpty())
        GTEST_SKIP() << "ffmpeg is not available";
    TweenScene scene = videoScene(barsMovie(), clip(0, 5, 0, VideoEndBehavior::end));
    scene.width = 256;
    scene.height = 128;
    Layer& video = scene.layers[0];
    video.transform.x = 64;
    video.transform.y = 32;
    video.cornerRadius = 20;
    CpuFrameRenderer renderer;
    exporter::FrameSpec spec;
    spec.size = QSize(256, 128);
    // Source frame 31 = 0b11111 lights bars 0…4 (x 64 … 144 of the layer's box).
    const QImage img = renderer.renderFrame(scene, 3.15, spec);
    EXPECT_GT(qGray(img.pixel(64 + 8, 64)), 200);
    EXPECT_LT(qGray(img.pixel(64 + 120, 64)), 55);
    EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::red)); // outside the layer
    EXPECT_EQ(img.pixelColor(65, 33), QColor(Qt::red)); // cut off by the rounded corner
}

TEST(CpuVideoFrames, BlackKeyedAndCroppedVideoShowsOnlyItsWindow)
{
    if (windowMovie().isEmpty())
        GTEST_SKIP() << "ffmpeg is not available";
    CpuFrameRenderer renderer;
    TweenScene keyed = videoScene(windowMovie(), clip(0, 1, 0, VideoEndBehavior::end), 1.0);
    keyed.layers[0].blackKey = true;
    TweenScene cropped = keyed;
    cropped.layers[0].blackKey = false;
    cropped.layers[0].cropMode = CropMode::manual;
    cropped.layers[0].cropRect = {0.25, 0.25, 0.5, 0.5};
    for (const TweenScene* scene : {&keyed, &cropped}) {
        const QImage img = render(renderer, *scene, 0.55);
        EXPECT_NEAR(qGray(img.pixel(64, 32)), 192, 12);   // the window
        EXPECT_EQ(img.pixelColor(8, 8), QColor(Qt::red)); // the surround is cut away
        EXPECT_EQ(img.pixelColor(120, 56), QColor(Qt::red));
    }
    // Without a key the black surround is drawn.
    const QImage plain = render(renderer, videoScene(windowMovie(), clip(0, 1, 0, VideoEndBehavior::end), 1.0), 0.55);
    EXPECT_LT(qGray(plain.pixel(8, 8)), 20);
}

TEST(CpuVideoFrames, ExportedMovieShowsTheLoopedClip)
{
    if (barsMovie().isEmpty())
        GTEST_SKIP() << "ffmpeg is not available";
    TempDir out;
    // 6 s at 10 fps: the 4 s clip from 1 s loops every 3 s.
    TweenScene scene = videoScene(barsMovie(), clip(0, 6, 1, VideoEndBehavior::loop));
    scene.duration = 6;
    CpuFrameRenderer renderer;
    exporter::ExportOptions options;
    options.maxWorkers = 2;
    const std::string movie = out.file("loop.mp4").toStdString();
    exporter::exportMP4(scene, movie, options, renderer);
    media::VideoDecoder decoder(movie);
    ASSERT_TRUE(decoder.open());
    for (const int index : {0, 15, 29, 30, 47}) {
        const auto frame = decoder.frameAt((index + 0.5) / 10.0, 0.01, 0.01);
        ASSERT_TRUE(frame.has_value()) << index;
        EXPECT_EQ(barIndex(frame->image), 10 + index % 30) << "output frame " << index;
    }
}

TEST(CpuVideoFrames, TwoLayersOfOneFileKeepTheirOwnDecodingCursors)
{
    if (barsMovie().isEmpty())
        GTEST_SKIP() << "ffmpeg is not available";
    TweenScene scene = videoScene(barsMovie(), clip(0, 3, 0, VideoEndBehavior::end));
    scene.layers[0].size = {128, 32};
    Layer lower = scene.layers[0];
    lower.id = Uuid::random();
    lower.transform.y = 32;
    lower.videoClip = clip(0, 3, 1.5, VideoEndBehavior::end);
    scene.layers.push_back(lower);
    CpuFrameRenderer renderer;
    for (int i = 0; i < 15; ++i) {
        const QImage img = render(renderer, scene, (i + 0.5) / 10.0);
        EXPECT_EQ(barIndex(img.copy(0, 0, 128, 32)), i) << i;
        EXPECT_EQ(barIndex(img.copy(0, 32, 128, 32)), 15 + i) << i;
    }
    const auto stats = renderer.frameReader().stats();
    EXPECT_EQ(stats.readers, 2);
    EXPECT_EQ(stats.seeks, 0);
}
