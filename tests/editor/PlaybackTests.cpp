/*
 * Tests for EditorState's playback clock. Each tick moves the playhead by 1/60 s, and the play
 * mode, read from the kntPlayMode preference, decides what happens at the end of a scene. Most
 * tests call tick() by hand for exact numbers. Others let the real play timer run and check that
 * it catches up on short delays, skips long stalls and stops itself. The music bed is loaded
 * through document mutations and is expected to follow play starts and scene changes, but not
 * scrubbing.
 */
#include "EditorTestSupport.h"

#include "editor/DocumentAudioController.h"
#include "editor/EditorState.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace knt {
namespace {

class ClockFixture : public ::testing::Test {
protected:
    // The preference is written before a new EditorState is built, and each call replaces the
    // state from any earlier call.
    void open(const std::vector<double>& durations, const std::string& mode = "once")
    {
        prefs.setValue("kntPlayMode", mode);
        state = std::make_unique<EditorState>(test::documentWithScenes(durations), prefs);
    }
    // Loads a music bed of `seconds` into the document and the controller.
    void addMusic(double seconds)
    {
        const QString path = dir.filePath("music.wav");
        test::writeToneWav(path, seconds);
        // The music is added by mutating the document, not by calling the controller, so the
        // assertion below checks that the state loaded the bed itself.
        state->mutate("Add Music", [&](TweenDocument& doc) {
            doc.audio = DocumentAudio{path.toStdString(), nullptr, 1.0, "music.wav"};
        });
        ASSERT_TRUE(state->audio().isLoaded());
    }

    QTemporaryDir dir;
    test::FakeAudioDevice device;
    MemoryPreferenceStore prefs;
    std::unique_ptr<EditorState> state;
};

TEST_F(ClockFixture, OnceStopsExactlyAtTheEndAndPausesTheMusic)
{
    open({2.0});
    addMusic(10);
    state->setPlayhead(1.98);
    state->togglePlay();
    EXPECT_TRUE(state->audio().isPlaying());
    // The first tick gives 1.98 + 1/60 ≈ 1.9967, still short of the 2 s end. The second tick would
    // overshoot, so it is clamped to exactly 2.0 and stops the clock, removes the timer and pauses
    // the music.
    state->tick();
    EXPECT_DOUBLE_EQ(state->playhead(), 1.98 + 1.0 / 60);
    EXPECT_TRUE(state->isPlaying());
    state->tick();
    EXPECT_EQ(state->playhead(), 2.0);
    EXPECT_FALSE(state->isPlaying());
    EXPECT_FALSE(state->hasPlayTimer());
    EXPECT_FALSE(state->audio().isPlaying());

    // Starting again from the end begins at 0.
    state->togglePlay();
    EXPECT_EQ(state->playhead(), 0);
    EXPECT_TRUE(state->isPlaying());
}

TEST_F(ClockFixture, LoopWrapsToZeroNeverShowingTheEndAndPutsTheMusicAtTheSceneStart)
{
    // The active scene is the 2 s one, which starts 12 s into the document. From 1.9 s the sixth
    // tick reaches the end and wraps, and twelve ticks cover about 0.2 s.
    open({12, 2.0}, "loop");
    addMusic(90);
    state->setActiveSceneIndex(1);
    state->setPlayhead(1.9);
    std::vector<double> shown;
    QObject::connect(state.get(), &EditorState::playheadChanged, [&](double t) { shown.push_back(t); });
    state->setPlaying(true);
    for (int i = 0; i < 12; ++i)
        state->tick();
    EXPECT_TRUE(state->isPlaying());
    // The wrap must show 0 and must never emit the scene end, 2.0.
    EXPECT_NE(std::find(shown.begin(), shown.end(), 0.0), shown.end());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), 2.0), shown.end());
    // The last wrap put the music at 12 s; the fake device has not taken any frames since.
    EXPECT_NEAR(state->audio().currentTime(), 12.0, 1e-9);
    EXPECT_TRUE(state->audio().isPlaying());
}

TEST_F(ClockFixture, AllScenesMovesOnWithoutAStepOrAChangeAndStopsAtTheLastEnd)
{
    // Each 0.05 s scene takes three ticks of 1/60 s, so 20 ticks are enough for all three scenes.
    // The loop also ends as soon as playback stops.
    open({0.05, 0.05, 0.05}, "allScenes");
    const auto changes = state->changeCount();
    std::vector<qint64> indices;
    QObject::connect(state.get(), &EditorState::activeSceneChanged, [&](qint64 i) { indices.push_back(i); });
    state->togglePlay();
    for (int i = 0; i < 20 && state->isPlaying(); ++i)
        state->tick();
    EXPECT_EQ(indices, (std::vector<qint64>{1, 2}));
    EXPECT_FALSE(state->isPlaying());
    EXPECT_EQ(state->activeSceneIndex(), 2);
    EXPECT_EQ(state->playhead(), 0.05);
    // Moving to the next scene during playback neither counts as a change nor pushes an undo step.
    EXPECT_EQ(state->changeCount(), changes);
    EXPECT_EQ(state->undoStack().count(), 0);
}

TEST_F(ClockFixture, UnknownPlayModesPlayOnceAndAModeChangeWaitsForTheNextStart)
{
    // Mode names are matched exactly, so "Loop" and "" fall back to once. With a 0.02 s scene, two
    // ticks (0.033 s) reach the end.
    for (const char* raw : {"Loop", ""}) {
        SCOPED_TRACE(raw);
        open({0.02}, raw);
        state->togglePlay();
        state->tick();
        state->tick();
        EXPECT_FALSE(state->isPlaying());
    }
    open({0.02}, "once");
    state->togglePlay();
    // The new mode is saved to the preference at once, but the clock that is already running keeps
    // the mode it started with.
    state->setPlayMode(PlayMode::loop);
    state->tick();
    state->tick();
    EXPECT_FALSE(state->isPlaying()); // the running clock kept "once"
    EXPECT_EQ(prefs.stringValue("kntPlayMode"), "loop");
}

TEST_F(ClockFixture, SixHundredTicksAreTenSecondsAndATickAfterAPauseDoesNothing)
{
    open({20});
    state->togglePlay();
    // 600 ticks × 1/60 s = 10 s.
    for (int i = 0; i < 600; ++i)
        state->tick();
    EXPECT_NEAR(state->playhead(), 10.0, 1e-9);
    state->togglePlay();
    // After the second togglePlay pauses playback, a tick must leave the playhead where it is.
    state->tick();
    EXPECT_NEAR(state->playhead(), 10.0, 1e-9);
}

TEST_F(ClockFixture, StepFrameMovesWholeFramesInsideTheScene)
{
    struct Case {
        std::int64_t fps;
        double from;
        int frames;
        double to;
    };
    // Reading the cases: 0 fps steps by one second; a step past the 5 s end or before 0 is clamped
    // to the scene; at 60 fps, −3 frames from 1.0 gives 0.95.
    const Case cases[] = {
        {30, 1.0, 1, 1.0 + 1.0 / 30}, {0, 1.0, 1, 2.0}, {30, 4.99, 1, 5.0}, {30, 0.0, -1, 0.0}, {60, 1.0, -3, 0.95},
    };
    open({5});
    for (const Case& c : cases) {
        state->liveWrite([&](TweenScene& s) { s.fps = c.fps; });
        state->setPlayhead(c.from);
        state->stepFrame(c.frames);
        EXPECT_NEAR(state->playhead(), c.to, 1e-12) << c.fps << " fps from " << c.from;
        EXPECT_FALSE(state->isPlaying());
    }
}

TEST_F(ClockFixture, TheTimerDrivesTheClockAndTeardownLeavesNothingRunning)
{
    open({30});
    addMusic(10);
    state->togglePlay();
    EXPECT_TRUE(state->hasPlayTimer());
    // Here the real timer, not tick(), moves the playhead, and the test waits up to 3 s for it.
    QTRY_VERIFY_WITH_TIMEOUT(state->playhead() > 0.1, 3000);
    state->tearDownAudioAndPlayback();
    EXPECT_FALSE(state->hasPlayTimer());
    EXPECT_FALSE(state->isPlaying());
    EXPECT_FALSE(state->audio().isLoaded());
    const double at = state->playhead();
    // Fifty milliseconds after teardown the playhead must not have moved, which shows no timer is
    // left.
    QTest::qWait(50);
    EXPECT_EQ(state->playhead(), at);
}

TEST_F(ClockFixture, AHeldUpMainThreadCostsNoPlaybackTimeButALongStallIsNotRacedThrough)
{
    open({60});
    state->togglePlay();
    QTRY_VERIFY_WITH_TIMEOUT(state->playhead() > 0, 3000);
    // The main thread is busy for 150 ms (nine ticks): the next fire runs every tick that is due,
    // one 1/60 s step each, so the playhead stays with the wall clock.
    QElapsedTimer wall;
    wall.start();
    const double before = state->playhead();
    QThread::msleep(150);
    const double elapsedBeforeFire = double(wall.nsecsElapsed()) / 1e9;
    // The wait lets the delayed timer fire once the main thread is free again.
    QTRY_VERIFY_WITH_TIMEOUT(state->playhead() > before, 3000);
    const double moved = state->playhead() - before;
    if (elapsedBeforeFire < 0.45) { // a machine so busy that the sleep outlasted half a second is a long stall
        // The bounds allow two steps less than the wall time before the fire, and one step more
        // than the wall time at the check.
        EXPECT_GE(moved, elapsedBeforeFire - 2.0 / 60);
    }
    EXPECT_LE(moved, double(wall.nsecsElapsed()) / 1e9 + 1.0 / 60 + 1e-9);
    const double steps = moved * 60;
    // The move must be a whole number of 1/60 s steps; for example, 9 steps give 0.15 s.
    EXPECT_NEAR(steps, std::round(steps), 1e-6); // whole steps

    // A stall of two seconds (a suspended machine, a modal loop) is not caught up.
    const double beforeStall = state->playhead();
    QThread::msleep(2000);
    QTRY_VERIFY_WITH_TIMEOUT(state->playhead() > beforeStall, 3000);
    // After a 2 s stall the playhead moves less than 0.6 s, so the stall is not replayed tick by
    // tick.
    EXPECT_LT(state->playhead() - beforeStall, 0.6);
    state->tearDownAudioAndPlayback();
}

TEST_F(ClockFixture, TheTimerStopsItselfAtTheEndOfTheLastScene)
{
    open({0.05, 0.05}, "allScenes");
    state->togglePlay();
    QTRY_VERIFY_WITH_TIMEOUT(!state->isPlaying(), 3000);
    EXPECT_EQ(state->activeSceneIndex(), 1);
    // The timer stops on its own at 0.05 s of the last scene, scene 1.
    EXPECT_EQ(state->playhead(), 0.05);
    EXPECT_FALSE(state->hasPlayTimer());
    state->togglePlay(); // and starts again from 0 of the last scene played
    EXPECT_EQ(state->playhead(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!state->isPlaying(), 3000);
}

TEST_F(ClockFixture, MusicFollowsStartsAndSceneChangesButNotScrubbing)
{
    open({4, 6});
    addMusic(60);
    state->setActiveSceneIndex(1);
    state->setPlayhead(2);
    // Playhead 2 in scene 1 is 4 + 2 = 6 s of document time.
    EXPECT_DOUBLE_EQ(state->globalPlayheadTime(), 6.0);
    state->togglePlay();
    EXPECT_NEAR(state->audio().currentTime(), 6.0, 1e-9);
    state->setPlayhead(3); // scrubbing while playing leaves the music alone
    EXPECT_NEAR(state->audio().currentTime(), 6.0, 1e-9);
    state->setActiveSceneIndex(0); // a scene change while playing jumps and keeps playing
    // Switching to scene 0 keeps playhead 3, which is 3 s of document time, so the music jumps
    // there and keeps playing.
    EXPECT_NEAR(state->audio().currentTime(), 3.0, 1e-9);
    EXPECT_TRUE(state->audio().isPlaying());
    state->togglePlay();
    state->setActiveSceneIndex(1); // while paused it moves without starting
    // Paused, scene 1 at playhead 3 is 4 + 3 = 7 s. The music moves there but does not start.
    EXPECT_NEAR(state->audio().currentTime(), 7.0, 1e-9);
    EXPECT_FALSE(state->audio().isPlaying());
}

TEST_F(ClockFixture, TheMusicBedFollowsTheDocument)
{
    open({10});
    addMusic(30);
    QSignalSpy loads(&state->audio(), &DocumentAudioController::loadedChanged);
    state->mutate("Volume", [](TweenDocument& doc) { doc.audio->volume = 0.5; });
    // Changing only the volume keeps the same path, so loadedChanged never fires.
    EXPECT_EQ(loads.count(), 0); // same file: no reload
    EXPECT_FLOAT_EQ(state->audio().volume(), 0.5f);
    state->mutate("Remove Music", [](TweenDocument& doc) { doc.audio.reset(); });
    EXPECT_FALSE(state->audio().isLoaded());
    state->undo();
    // The music bed is not part of undo, so after the undo it stays unloaded.
    EXPECT_FALSE(state->audio().isLoaded()); // undo restores scenes, never the music bed
    state->mutate("Missing", [](TweenDocument& doc) {
        doc.audio = DocumentAudio{"/nonexistent/song.wav", nullptr, 1.0, "song"};
    });
    // A path that does not exist leaves the controller unloaded, and the mutation still goes
    // through.
    EXPECT_FALSE(state->audio().isLoaded());
}

} // namespace
} // namespace knt
