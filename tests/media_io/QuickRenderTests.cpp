/*
 * Tests for the quick render flow: how the start time and cache key are chosen, which video layers
 * give sound, the controller that runs a render and caches or replays its movie, and the player
 * that shows the result. The controller tests swap in a runner for the real export, then poll
 * `isRendering()` and read `state()` to follow each render. A closed render can still be running
 * while a new one is shown, and these tests check that its end leaves the new state alone. The
 * player tests install a recording or null audio output through the factory and pull samples by
 * hand.
 */
#include "editor/AudioOutput.h"
#include "export/core/ExportError.h"
#include "media/QuickRender.h"
#include "media/QuickRenderPlayer.h"
#include "media/QuickRenderSheet.h"
#include "media_io/MediaFiles.h"
#include "support/ExportTestSupport.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <thread>

namespace knt {
namespace {

// Polls every 10 ms through `QTest::qWait`, which also runs the event loop so results queued from
// the render thread reach the controller. It returns a last call to `done()`, so a condition met
// right at the timeout still passes; the default wait is 30 s.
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
    // With a 4 s scene, a playhead of 9 is held to 3.99, just before the end, and -1 is raised to
    // 0. A false third argument gives 0 whatever the playhead; a 0.005 s scene also gives 0.
    EXPECT_EQ(quickRenderStart(scene, 9, true), 3.99);
    EXPECT_EQ(quickRenderStart(scene, -1, true), 0);
    EXPECT_EQ(quickRenderStart(scene, 2, false), 0);
    TweenScene tiny = scene;
    tiny.duration = 0.005;
    EXPECT_EQ(quickRenderStart(tiny, 1, true), 0);

    // The key ends with the start written to one decimal place. The renamed scene gets a different
    // key, so the scene's own content takes part in it and an edit forces a new render.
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
    // Of the three layers only the first yields a clip: the one with the other clip range and the
    // one whose file does not exist are dropped. From playhead 2 the expected clip starts at
    // output 0, reads source from 1 and lasts 2 s.
    const auto clips = quickRenderVideoAudio({video, early, missing}, 2);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].outputStart, 0);
    EXPECT_EQ(clips[0].sourceStart, 1);
    EXPECT_EQ(clips[0].duration, 2);
    // From playhead 0 the same layer's sound is expected to begin 1 s into the output.
    const auto fromStart = quickRenderVideoAudio({video}, 0);
    ASSERT_EQ(fromStart.size(), 1u);
    EXPECT_EQ(fromStart[0].outputStart, 1);
}

TEST(QuickRenderControllerTests, RendersCachesReplaysAndClosesCleanly)
{
    QuickRenderController controller(nullptr);
    // Keeps the controller from showing its sheet, so the test drives it through `state()` alone.
    controller.setShowsSheet(false);
    int renders = 0;
    double seenScale = 0, seenStart = -1;
    // Stands in for the export: it records the scale and start it was given, reports progress and
    // writes a file at the destination, which the controller then treats as the finished movie.
    controller.setRunner(
        [&](const ExportJobSpec& job, const exporter::ExportCallbacks& cb, const exporter::CancelToken&) {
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
    // A false third argument renders from 0, as `seenStart` confirms, and the scale of 0.5 is the
    // half-size render.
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
    // Same scene and start after `close()` hits the cache: the state is playing at once with the
    // same movie, and the runner is not called again.
    controller.start(scene, 2, false); // unchanged: replay at once with a new id
    ASSERT_TRUE(controller.state());
    EXPECT_EQ(controller.state()->phase, QuickRenderState::Phase::playing);
    EXPECT_EQ(controller.state()->movie, movie);
    EXPECT_NE(controller.state()->id, firstID);
    EXPECT_EQ(renders, 1);
    // A start while a state is shown does nothing, so `renders` stays at 1.
    controller.start(scene, 3, true); // ignored while shown
    EXPECT_EQ(renders, 1);
    controller.close();
    QFile::remove(QString::fromStdString(movie));

    // Close while rendering, then start again: the old render's end leaves the new one alone.
    std::atomic<bool> release{false};
    // The job that starts at 0 blocks until it is cancelled and then until the test releases it,
    // and ends by throwing a cancellation. Any other start throws a write failure.
    controller.setRunner(
        [&](const ExportJobSpec& job, const exporter::ExportCallbacks&, const exporter::CancelToken& cancel) {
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
    // Closing clears the state at once, but `isRendering()` stays true until the runner actually
    // returns.
    controller.close();
    EXPECT_FALSE(controller.state());
    // Letting the cancelled render finish must not bring back a state.
    release = true;
    ASSERT_TRUE(waitFor([&] { return !controller.isRendering(); }));
    EXPECT_FALSE(controller.state());
    // A true third argument with playhead 1 gives a nonzero start, so the runner throws. The state
    // shows the error with the prefix "Export failed: ".
    controller.start(edited, 1, true);
    ASSERT_TRUE(waitFor([&] { return !controller.isRendering(); }));
    ASSERT_TRUE(controller.state());
    EXPECT_EQ(controller.state()->phase, QuickRenderState::Phase::error);
    EXPECT_EQ(controller.state()->error, "Export failed: no space");
}

TEST(QuickRenderControllerTests, AStartWhileAClosedRenderWindsDownProceedsAtOnce)
{
    QuickRenderController controller(nullptr);
    controller.setShowsSheet(false);
    std::atomic<int> renders{0};
    std::atomic<bool> release{false};
    controller.setRunner(
        [&](const ExportJobSpec& job, const exporter::ExportCallbacks& cb, const exporter::CancelToken& cancel) {
            ++renders;
            // Only this job blocks; the second render, which does not start at 0, runs straight
            // through.
            if (job.startTime == 0) { // the first render: slow to notice that it was closed
                while (!cancel.isCancelled())
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                throw exporter::ExportError::cancelled();
            }
            cb.progress(0.5);
            QFile f(QString::fromStdString(job.destination));
            f.open(QIODevice::WriteOnly);
            f.write("movie");
        });
    TweenScene scene;
    scene.duration = 4;
    controller.start(scene, 0, false);
    controller.close();
    ASSERT_TRUE(controller.isRendering()); // winding down
    EXPECT_FALSE(controller.state());

    // The closed render is still winding down, yet this start renders at once rather than waiting
    // for it.
    controller.start(scene, 2, true); // as from idle: a new render, shown at once
    ASSERT_TRUE(controller.state());
    EXPECT_EQ(controller.state()->phase, QuickRenderState::Phase::rendering);
    const Uuid shown = controller.state()->id;
    ASSERT_TRUE(
        waitFor([&] { return controller.state() && controller.state()->phase != QuickRenderState::Phase::rendering; }));
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(controller.state()->phase, QuickRenderState::Phase::playing);
    const std::string movie = controller.state()->movie;
    // `isRendering()` covers any render in flight, including the closed one, not just the shown
    // one.
    EXPECT_TRUE(controller.isRendering()); // the closed one still runs

    // Its end, later, leaves the new render's sheet alone.
    release = true;
    ASSERT_TRUE(waitFor([&] { return !controller.isRendering(); }));
    ASSERT_TRUE(controller.state());
    // The shown id is unchanged after the old render ends, so its completion did not overwrite the
    // newer state.
    EXPECT_EQ(controller.state()->id, shown);
    EXPECT_EQ(controller.state()->phase, QuickRenderState::Phase::playing);
    EXPECT_EQ(controller.state()->movie, movie);
    controller.close();
    controller.start(scene, 2, true); // cached: replayed
    ASSERT_TRUE(controller.state());
    EXPECT_EQ(controller.state()->movie, movie);
    EXPECT_EQ(renders, 2);
    controller.close();
    QFile::remove(QString::fromStdString(movie));
}

TEST(QuickRenderControllerTests, RealRenderIsHalfSizeAndThePlayerWraps)
{
    QuickRenderController controller(nullptr);
    controller.setShowsSheet(false);
    // A 320x180 scene; the probe expects 160x90, i.e. half size.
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
    QuickRenderPlayer* player = sheet.player();
    ASSERT_GT(player->duration(), 0.5);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->hasAudio()); // no video layers: a silent movie, played without an error
    // Seeking past the end wraps: duration + 0.25 lands at 0.25.
    player->seek(player->duration() + 0.25);
    EXPECT_NEAR(player->position(), 0.25, 1e-9);
    // After hiding, the player is neither playing nor loaded.
    sheet.hide(); // closing stops and lets go of the movie
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isLoaded());
    controller.close();
    QFile::remove(movie);

    QuickRenderState rendering;
    rendering.progress = 0.427;
    QuickRenderSheet progress;
    progress.show(rendering);
    // A progress of 0.427 shows as 42%, so the percentage is cut off, not rounded.
    EXPECT_EQ(progress.progressText(), QString("42% \u2014 rendering at half size, no motion blur."));
}

// Stands in for the audio device: records what the player asks of it and pulls on request.
class RecordingOutput final : public AudioOutput {
public:
    // Held by reference so the test can still read what happened after the player has taken
    // ownership of the output. `pull` is the callback the player installs to be asked for samples.
    struct Log {
        Pull pull;
        bool playing = false;
        int flushes = 0;
    };
    explicit RecordingOutput(Log& log) : m_log(log) { }
    void setSource(Pull pull) override { m_log.pull = std::move(pull); }
    void play() override { m_log.playing = true; }
    void pause() override { m_log.playing = false; }
    void flush() override { ++m_log.flushes; }
    bool isPlaying() const override { return m_log.playing; }
    void setVolume(float) override { }
    float volume() const override { return 1.0f; }

private:
    // The log must outlive every output the factory creates.
    Log& m_log;
};

// Root mean square of the samples, 0 for none; for {1, -1} it is 1. The tone tests expect above
// 0.05 and silence below 0.01.
double rms(const std::vector<float>& samples)
{
    double sum = 0;
    for (float v : samples)
        sum += double(v) * v;
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

TEST(QuickRenderPlayerTests, PlaysTheMovieWithItsSoundAndAnswersItsControls)
{
    test::TempDir dir;
    const QString movie = dir.file("sound.mp4");
    // 2 s of pictures with a tone for the first second, silence after.
    ASSERT_TRUE(test::makeWithFfmpeg({"-f",
                                      "lavfi",
                                      "-i",
                                      "color=c=teal:s=160x90:r=10:d=2",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "sine=frequency=440:duration=1",
                                      "-filter_complex",
                                      "[1]apad=whole_dur=2[a]",
                                      "-map",
                                      "0:v",
                                      "-map",
                                      "[a]",
                                      "-c:v",
                                      "libx264",
                                      "-preset",
                                      "ultrafast",
                                      "-pix_fmt",
                                      "yuv420p",
                                      "-c:a",
                                      "aac",
                                      "-t",
                                      "2",
                                      movie}));
    RecordingOutput::Log log;
    // Every output the player creates records into `log`. `Restore` resets the factory to empty
    // when the scope ends, even when an `ASSERT` returns early.
    setAudioOutputFactory([&] { return std::make_unique<RecordingOutput>(log); });
    struct Restore {
        ~Restore() { setAudioOutputFactory({}); }
    } restore;

    QuickRenderPlayer player;
    player.resize(480, 320);
    player.show();
    player.setMovie(movie.toStdString());
    ASSERT_TRUE(player.isLoaded());
    EXPECT_NEAR(player.duration(), 2.0, 0.1);
    EXPECT_TRUE(player.hasAudio());
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(log.playing);
    EXPECT_FALSE(player.frame().isNull());
    ASSERT_TRUE(log.pull);
    const auto pull = [&](double seconds) {
        // The buffer is interleaved, so it holds seconds × sample rate frames times the channel
        // count. The pull must return every frame asked for.
        std::vector<float> samples(std::size_t(seconds * AudioOutput::kSampleRate) * AudioOutput::kChannels);
        EXPECT_EQ(log.pull(samples.data(), std::int64_t(samples.size() / AudioOutput::kChannels)),
                  std::int64_t(samples.size() / AudioOutput::kChannels));
        return samples;
    };
    EXPECT_GT(rms(pull(0.2)), 0.05); // the tone, from the start

    // Play/pause.
    QTest::mouseClick(player.playButton(), Qt::LeftButton);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(log.playing);
    const double held = player.position();
    QTest::qWait(120);
    // After 120 ms and a tick while paused, the position has not moved.
    player.tick();
    EXPECT_DOUBLE_EQ(player.position(), held);

    // The scrubber moves picture and sound: into the silent second half, then back into the tone.
    player.scrubber()->setValue(1500);
    EXPECT_NEAR(player.position(), 1.5, 1e-9);
    EXPECT_EQ(player.timeLabel()->text(), "0:01.5 / 0:02.0");
    QTest::mouseClick(player.playButton(), Qt::LeftButton);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_LT(rms(pull(0.2)), 0.01);
    player.scrubber()->setValue(200);
    EXPECT_NEAR(player.position(), 0.2, 0.05);
    EXPECT_GT(rms(pull(0.2)), 0.05);

    // A click on the groove jumps there.
    QTest::mouseClick(player.scrubber(), Qt::LeftButton, {},
                      QPoint(player.scrubber()->width() * 3 / 4, player.scrubber()->height() / 2));
    EXPECT_NEAR(player.position(), 1.5, 0.15);
    EXPECT_TRUE(player.isPlaying());

    // At the end it starts again from the beginning, still playing, the sound with it.
    player.seek(1.95);
    // Starting 50 ms before the end, ticking until the position drops below 1 s shows that
    // playback wrapped to the start, within 5 s.
    ASSERT_TRUE(waitFor(
        [&] {
            player.tick();
            return player.position() < 1.0;
        },
        5000));
    EXPECT_TRUE(player.isPlaying());
    EXPECT_GT(rms(pull(0.2)), 0.05);

    player.unload();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(log.playing);
}

TEST(QuickRenderPlayerTests, WithoutAnAudioDeviceItPlaysInSilence)
{
    test::TempDir dir;
    const QString movie = dir.file("tone.mp4");
    ASSERT_TRUE(test::makeWithFfmpeg({"-f", "lavfi", "-i", "color=c=teal:s=160x90:r=10:d=1", "-f", "lavfi", "-i",
                                      "sine=frequency=440:duration=1", "-c:v", "libx264", "-preset", "ultrafast",
                                      "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", movie}));
    // A null output stands for a missing device. The movie still reports audio, and its clock must
    // advance on its own.
    setAudioOutputFactory([] { return makeNullAudioOutput(); });
    struct Restore {
        ~Restore() { setAudioOutputFactory({}); }
    } restore;
    QuickRenderPlayer player;
    player.setMovie(movie.toStdString());
    EXPECT_TRUE(player.hasAudio());
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(waitFor([&] { return player.position() > 0.2; }, 5000)); // the clock runs without a device
}

} // namespace
} // namespace knt
