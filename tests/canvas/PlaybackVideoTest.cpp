#include "canvas/PlaybackVideoFrames.h"
#include "media/MediaClips.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace knt;
using knt::test::MediaClips;

TEST(PlaybackVideoFrames, EachTickShowsItsFrameOrOneBeforeWithoutSeekingOrWaiting)
{
    const MediaClips& clips = MediaClips::get();
    if (!clips.available())
        GTEST_SKIP() << "ffmpeg is not available";
    Layer video;
    video.kind = LayerKind::video;
    video.videoURL = clips.plain.toStdString();
    video.size = {128, 64};

    PlaybackVideoFrames frames;
    int late = 0;
    int blankAtStart = 0;
    double slowest = 0;
    QElapsedTimer clock;
    clock.start();
    for (int tick = 0; tick <= 60; ++tick) {
        // A 60 Hz clock over one second of the 10 fps bar-coded movie.
        while (clock.nsecsElapsed() < tick * 1'000'000'000LL / 60)
            QTest::qWait(1);
        const double t = tick / 60.0;
        QElapsedTimer call;
        call.start();
        const QImage image = frames.frameFor(video, t);
        slowest = std::max(slowest, static_cast<double>(call.nsecsElapsed()) / 1e6);
        if (image.isNull()) {
            // Only before the first decoded frame arrives (how long that takes depends on the
            // machine's load); once a frame is shown, every later tick shows one.
            ++blankAtStart;
            EXPECT_EQ(blankAtStart, tick + 1) << "blank again at tick " << tick;
            continue;
        }
        const int shown = knt::test::barIndex(image);
        const int due = static_cast<int>(std::floor(t * 10 + 1e-9));
        EXPECT_LE(shown, due) << "tick " << tick;
        if (shown < due)
            ++late;
        EXPECT_GE(shown, due - 1) << "tick " << tick;
    }
    EXPECT_LE(frames.seekCount(video.id), 1);
    EXPECT_FALSE(frames.decodedOnCallingThread());
    EXPECT_LE(blankAtStart, 30) << "the first frame took half a second";
    // frameFor never decodes on the calling thread (checked above), so it never waits for a decode;
    // how long a call takes on a busy machine is the benchmarks' business, not a pass or a fail.
    std::printf("late ticks %d, blank ticks %d, slowest call %.3f ms\n", late, blankAtStart, slowest);

    // A jump back seeks and soon shows the new place.
    frames.frameFor(video, 0.2);
    QTest::qWait(100);
    EXPECT_EQ(knt::test::barIndex(frames.frameFor(video, 0.2)), 2);
    frames.releaseAll();
    EXPECT_EQ(frames.decoderCount(), 0u);
}
