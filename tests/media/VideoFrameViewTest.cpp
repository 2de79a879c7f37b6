/*
 * Tests how a frame view drives the shared decode queue and frame cache. Each request() may raise
 * the view's request token and queue a decode job. settle() drains the queue and delivers the
 * results, and QueueBlocker occupies a worker so that several requests pile up before any of them
 * runs. The fixture skips when ffmpeg cannot make test movies, and it clears the shared cache so
 * every cache count starts from zero. The cases cover coalescing, the near-frame shortcut,
 * settings and path changes, rejected references, black-key cropping and views destroyed before
 * their job runs.
 */
#include "render/media/VideoFrameView.h"
#include "render/media/VideoDecoder.h"

#include "media/MediaClips.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>

namespace knt::media {
namespace {

using test::barIndex;
using test::MediaClips;

// Runs the decode queue dry and hands its results to the views.
void settle()
{
    // Workers must finish before events are processed, because a result posted after processEvents
    // would stay undelivered and the following checks would see stale images.
    videoFrameDecodeQueue().waitForDone();
    QCoreApplication::processEvents();
}

// Holds the decode queue busy until release() is called.
class QueueBlocker {
public:
    QueueBlocker()
    {
        // The job gets a shared future by value, but only a pointer to m_started, so the blocker
        // must outlive the job's first statement. Waiting on m_started below makes sure the job is
        // already running, and holding its worker, when the constructor returns.
        std::shared_future<void> gate = m_gate.get_future().share();
        std::promise<void>* started = &m_started;
        videoFrameDecodeQueue().start([gate, started] {
            started->set_value();
            gate.wait();
        });
        m_started.get_future().wait();
    }
    // Releasing in the destructor means that an early return from a failed assertion still frees
    // the worker; otherwise waitForDone in settle() would hang.
    ~QueueBlocker() { release(); }
    void release()
    {
        // Setting a promise's value twice throws std::future_error, so m_released stops a
        // release() followed by the destructor from setting m_gate again.
        if (!m_released)
            m_gate.set_value();
        m_released = true;
    }

private:
    std::promise<void> m_gate;
    std::promise<void> m_started;
    bool m_released = false;
};

class VideoFrameViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!MediaClips::get().available())
            GTEST_SKIP() << "ffmpeg is not available to make test movies";
        VideoFrameCache::shared().clear();
    }
    static std::string plain() { return MediaClips::get().plain.toStdString(); }
};

TEST(VideoFrameKeyTest, GeneratorKeysSpellOutTheSettings)
{
    // The key joins the path, the black-key flag, three numbers written with one decimal, and
    // "auto" when there is no manual crop or "m:" followed by the crop's x:y:w:h.
    EXPECT_EQ(videoFrameGeneratorKey("P", KeySettings{true, 4, 6, 10, std::nullopt}), "P|true|4.0|6.0|10.0|auto");
    EXPECT_EQ(videoFrameGeneratorKey("/a b.mp4", KeySettings{false, 0, 0, 0, QRectF(0.1, 0, 0.5, 1)}),
              "/a b.mp4|false|0.0|0.0|0.0|m:0.1:0.0:0.5:1.0");
}

TEST_F(VideoFrameViewTest, OnlyTheLatestOfQueuedRequestsIsDecoded)
{
    VideoFrameView view;
    int changes = 0;
    view.setOnChange([&] { ++changes; });
    {
        QueueBlocker busy;
        // While the worker is held, each of these three requests raises the token: 1, 2, 3.
        view.request(plain(), 0.1, false, 0, 0, 0, std::nullopt);
        view.request(plain(), 0.2, false, 0, 0, 0, std::nullopt);
        view.request(plain(), 0.35, false, 0, 0, 0, std::nullopt);
        EXPECT_EQ(view.requestToken(), 3u);
    }
    settle();
    // Once released, only the job for token 3 decodes and the two older ones count as skipped. At
    // 0.35 s the bar index is 3, just as 1.0 s gives 10 and 0.8 s gives 8 further down.
    EXPECT_EQ(view.skippedCount(), 2);
    EXPECT_EQ(view.decodeCount(), 1);
    EXPECT_EQ(view.committedToken(), 3u);
    EXPECT_EQ(barIndex(view.image()), 3);
    EXPECT_EQ(changes, 2); // blanking for the new path, then the frame
}

TEST_F(VideoFrameViewTest, RequestsWithinASixtiethOfTheShownFrameAskForNothing)
{
    VideoFrameView view;
    view.request(plain(), 1.0, false, 0, 0, 0, std::nullopt);
    settle();
    ASSERT_EQ(barIndex(view.image()), 10);
    // The shown frame is at 1.0 s. 1.01 is 0.01 s away, inside 1/60 s (about 0.0167), so the token
    // stays at 1. 1.02 is 0.02 s away, so it asks for a decode and the token becomes 2.
    view.request(plain(), 1.01, false, 0, 0, 0, std::nullopt);
    EXPECT_EQ(view.requestToken(), 1u);
    view.request(plain(), 1.02, false, 0, 0, 0, std::nullopt);
    EXPECT_EQ(view.requestToken(), 2u);
    settle();
    // The same generator serves both: one decoder, no second open.
    auto generator = VideoFrameCache::shared().generator(plain(), KeySettings{});
    ASSERT_TRUE(generator);
    EXPECT_EQ(generator->decoder().openCount(), 1);
    // Going from frame 10 to frame 10 again needs no seek, because the same decoder reads on
    // without reopening the file.
    EXPECT_EQ(generator->decoder().seekCount(), 0);
    EXPECT_EQ(generator->decoder().decodedFrameCount(), 11); // 0 … 10, then frame 10 again
}

TEST_F(VideoFrameViewTest, NewSettingsDecodeAgainWithoutBlanking)
{
    VideoFrameView view;
    view.request(plain(), 0.5, false, 0, 0, 0, std::nullopt);
    settle();
    ASSERT_FALSE(view.image().isNull());
    // Only the sixth argument changes, which gives a new generator key, so a second generator is
    // cached. The old image stays on show until the new frame arrives.
    view.request(plain(), 0.5, false, 0, 0, 12, std::nullopt);
    EXPECT_FALSE(view.image().isNull());
    settle();
    EXPECT_EQ(view.decodeCount(), 2);
    EXPECT_EQ(VideoFrameCache::shared().count(), 2u);
    // A manual crop without the black key cuts the frame: outside the crop is transparent.
    view.request(plain(), 0.5, false, 0, 0, 0, QRectF(0.5, 0, 0.5, 1));
    settle();
    // The crop starts at half the width, so column 10 lies left of it and is cleared, while column
    // 100 lies inside it and stays opaque.
    EXPECT_EQ(qAlpha(view.image().pixel(10, 32)), 0);
    EXPECT_EQ(qAlpha(view.image().pixel(100, 32)), 255);
}

TEST_F(VideoFrameViewTest, ChangingThePathBlanksAndDropsLateResults)
{
    test::TempDir dir;
    VideoFrameView view;
    view.request(plain(), 0.5, false, 0, 0, 0, std::nullopt);
    settle();
    ASSERT_FALSE(view.image().isNull());
    {
        QueueBlocker busy;
        view.request(plain(), 0.8, false, 0, 0, 0, std::nullopt);
        const std::string missing = dir.file("later.mp4").toStdString();
        // The next request can't overtake the decode of 0.8 s (it already started), but its result
        // belongs to the old path.
        busy.release();
        // The pause lets the released job begin decoding 0.8 s on the old path before the path
        // changes below.
        QThread::msleep(50);
        // A new path blanks the image at once. The old path's late result is then dropped, and no
        // frame is committed for the missing file.
        view.request(missing, 0.8, false, 0, 0, 0, std::nullopt);
        EXPECT_TRUE(view.image().isNull());
        settle();
        EXPECT_TRUE(view.image().isNull());
        EXPECT_EQ(view.committedToken(), 0u);

        // Nothing was cached for the missing file; once it exists, the next update shows it.
        EXPECT_EQ(VideoFrameCache::shared().count(), 1u);
        ASSERT_TRUE(QFile::copy(MediaClips::get().plain, QString::fromStdString(missing)));
        view.request(missing, 0.8, false, 0, 0, 0, std::nullopt);
        settle();
        EXPECT_EQ(barIndex(view.image()), 8);
    }
}

TEST_F(VideoFrameViewTest, UnsafeReferencesCountAsMissingAndOpenNothing)
{
    test::TempDir dir;
    const QString fifo = dir.file("pipe.mp4");
    // Opening a FIFO for reading would block, so the view must reject it before any open is tried.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QDir().mkpath(dir.file("folder.mp4"));
    // A URL scheme, an ffmpeg pipe protocol, a FIFO, a directory and an empty string each fail the
    // existence check, and none of them gets a decode or a cache entry.
    for (const std::string& reference : {std::string("http://x"), std::string("pipe:0"), fifo.toStdString(),
                                         dir.file("folder.mp4").toStdString(), std::string()}) {
        EXPECT_FALSE(videoFileExists(reference)) << reference;
        VideoFrameView view;
        view.request(reference, 0, false, 0, 0, 0, std::nullopt);
        settle();
        EXPECT_TRUE(view.image().isNull()) << reference;
        EXPECT_EQ(view.decodeCount(), 0) << reference;
    }
    EXPECT_EQ(VideoFrameCache::shared().count(), 0u);
    EXPECT_TRUE(videoFileExists(plain()));
    EXPECT_TRUE(videoFileExists("file://" + plain()));
}

TEST_F(VideoFrameViewTest, BlackKeyCutsTheRecordedWindow)
{
    test::TempDir dir;
    const QString clip = dir.file("window.mp4");
    // The clip is a 160×120 black frame with a filled white 80×60 box at (40, 30), ten frames at
    // 10 fps.
    ASSERT_TRUE(test::runFfmpeg(
        {"-f", "lavfi", "-i", "color=c=black:s=160x120:r=10:d=1,drawbox=x=40:y=30:w=80:h=60:color=white:t=fill", "-c:v",
         "libx264", "-preset", "ultrafast", "-crf", "10", "-pix_fmt", "yuv420p", clip}));
    auto box = detectVideoBBox(clip.toStdString());
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->x(), 40, 2);
    EXPECT_NEAR(box->y(), 30, 2);
    EXPECT_NEAR(box->width(), 80, 4);
    EXPECT_NEAR(box->height(), 60, 4);

    VideoFrameView view;
    // With the black key on, 10 and 5 are the insets. (45, 60) lies only 5 px inside the window's
    // left edge, under the 10 px horizontal inset, so it is cleared, while (80, 60) is white and
    // kept.
    view.request(clip.toStdString(), 0.2, true, 10, 5, 0, std::nullopt);
    settle();
    const QImage& image = view.image();
    ASSERT_EQ(image.size(), QSize(160, 120));
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
    EXPECT_EQ(qAlpha(image.pixel(45, 60)), 0); // inside the window but within the horizontal inset
    EXPECT_EQ(qAlpha(image.pixel(80, 60)), 255);
    EXPECT_GT(qGray(image.pixel(80, 60)), 200);
}

TEST_F(VideoFrameViewTest, AViewThatGoesAwayIsSkipped)
{
    {
        QueueBlocker busy;
        VideoFrameView view;
        view.request(plain(), 0.3, false, 0, 0, 0, std::nullopt);
    }
    settle(); // the job finds its view gone and decodes nothing
    // No generator was created, which shows the job never opened the file.
    EXPECT_EQ(VideoFrameCache::shared().count(), 0u);
}

} // namespace
} // namespace knt::media
