#include "export/core/ExportError.h"
#include "media/QuickRender.h"
#include "media/QuickRenderSheet.h"
#include "media_io/MediaFiles.h"
#include "support/ExportTestSupport.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace knt {
namespace {

bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

TEST(QuickRenderKeys, StartAndKey)
{
    TweenScene scene;
    scene.duration = 4;
    EXPECT_EQ(quickRenderStart(scene, 9, true), 3.99);
    EXPECT_EQ(quickRenderStart(scene, -1, true), 0);
    EXPECT_EQ(quickRenderStart(scene, 2, false), 0);
    TweenScene tiny = scene;
    tiny.duration = 0.005;
    EXPECT_EQ(quickRenderStart(tiny, 1, true), 0);

    const auto zero = quickRenderCacheKey(scene, 0);
    ASSERT_TRUE(zero);
    EXPECT_TRUE(zero->ends_with("|start:0.0"));
    EXPECT_TRUE(quickRenderCacheKey(scene, 0.1)->ends_with("|start:0.1"));
    TweenScene renamed = scene;
    renamed.name = "Other";
    EXPECT_NE(*quickRenderCacheKey(renamed, 0), *zero);
}

TEST(QuickRenderKeys, ClipSoundFromThePlayhead)
{
    test::TempDir dir;
    const QString movie = dir.file("clip.mp4");
    ASSERT_TRUE(test::writeMovie(movie, 64, 64, 4.0));
    Layer video;
    video.kind = LayerKind::video;
    video.videoURL = movie.toStdString();
    video.videoClip = VideoClip(1, 4, 0);
    Layer early = video;
    early.videoClip = VideoClip(0, 1.5, 0);
    Layer missing = video;
    missing.videoURL = "/nowhere/clip.mp4";
    const auto clips = quickRenderVideoAudio({video, early, missing}, 2);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].outputStart, 0);
    EXPECT_EQ(clips[0].sourceStart, 1);
    EXPECT_EQ(clips[0].duration, 2);
    const auto fromStart = quickRenderVideoAudio({video}, 0);
    ASSERT_EQ(fromStart.size(), 1u);
    EXPECT_EQ(fromStart[0].outputStart, 1);
}

TEST(QuickRenderControllerTests, RendersCachesReplaysAndClosesCleanly)
{
    QuickRenderController controller(nullptr);
    controller.setShowsSheet(false);
    int renders = 0;
    double seenScale = 0, seenStart = -1;
    controller.setRunner([&](const ExportJobSpec& job, const exporter::ExportCallbacks& cb, const exporter::CancelToken&) {
        ++renders;
        seenScale = job.outputScale;
        seenStart = job.startTime;
        cb.progress(0.5);
        QFile f(QString::fromStdString(job.destination));
        f.open(QIODevice::WriteOnly);
        f.write("movie");
    });
    TweenScene scene;
    scene.duration = 4;
    controller.start(scene, 2, false);
    ASSERT_TRUE(waitFor([&] { return !controller.isRendering(); }));
    ASSERT_TRUE(controller.state());
    EXPECT_EQ(controller.state()->phase, QuickRenderState::Phase::playing);
    const std::string movie = controller.state()->movie;
    EXPECT_TRUE(QFile::exists(QString::fromStdString(movie)));
    EXPECT_EQ(seenScale, 0.5);
    EXPECT_EQ(seenStart, 0);
    const Uuid firstID = controller.state()->id;

    controller.close();
    controller.start(scene, 2, false);  // unchanged: replay at once with a new id
    ASSERT_TRUE(controller.state());
    EXPECT_EQ(controller.state()->phase, QuickRenderState::Phase::playing);
    EXPECT_EQ(controller.state()->movie, movie);
    EXPECT_NE(controller.state()->id, firstID);
    EXPECT_EQ(renders, 1);
    controller.start(scene, 3, true);  // ignored while shown
    EXPECT_EQ(renders, 1);
    controller.close();
    QFile::remove(QString::fromStdString(movie));

    // Close while rendering, then start again: the old render's end leaves the new one alone.
    std::atomic<bool> release{false};
    controller.setRunner([&](const ExportJobSpec& job, const exporter::ExportCallbacks&, const exporter::CancelToken& cancel) {
        ++renders;
        if (job.startTime == 0) {
            while (!cancel.isCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            throw exporter::ExportError::cancelled();
        }
        throw exporter::ExportError::writeFailed("no space");
    });
    TweenScene edited = scene;
    edited.name = "Edited";
    controller.start(edited, 0, false);
    ASSERT_TRUE(controller.isRendering());
    controller.close();
    EXPECT_FALSE(controller.state());
    release = true;
    ASSERT_TRUE(waitFor([&] { return !controller.isRendering(); }));
    EXPECT_FALSE(controller.state());
    controller.start(edited, 1, true);
    ASSERT_TRUE(waitFor([&] { return !controller.isRendering(); }));
    ASSERT_TRUE(controller.state());
    EXPECT_EQ(controller.state()->phase, QuickRenderState::Phase::error);
    EXPECT_EQ(controller.state()->error, "Export failed: no space");
}

TEST(QuickRenderControllerTests, RealRenderIsHalfSizeAndThePlayerWraps)
{
    QuickRenderController controller(nullptr);
    controller.setShowsSheet(false);
    const TweenScene scene = test::solidScene(320, 180, 10, 1.0, Qt::green);
    controller.start(scene, 0, false);
    ASSERT_TRUE(waitFor([&] { return !controller.isRendering(); }, 60000));
    ASSERT_TRUE(controller.state());
    ASSERT_EQ(controller.state()->phase, QuickRenderState::Phase::playing) << controller.state()->error;
    const QString movie = QString::fromStdString(controller.state()->movie);
    const auto probe = test::probeMovie(movie);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.width, 160);
    EXPECT_EQ(probe.height, 90);

    QuickRenderSheet sheet;
    sheet.show(*controller.state());
    LoopingMoviePlayer* player = sheet.player();
    ASSERT_GT(player->duration(), 0.5);
    player->showTime(player->duration() + 0.25);
    EXPECT_NEAR(player->position(), 0.25, 1e-9);
    controller.close();
    QFile::remove(movie);

    QuickRenderState rendering;
    rendering.progress = 0.427;
    QuickRenderSheet progress;
    progress.show(rendering);
    EXPECT_EQ(progress.progressText(), QString("42% \u2014 rendering at half size, no motion blur."));
}

} // namespace
} // namespace knt
