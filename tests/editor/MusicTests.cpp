/*
 * Tests for DocumentAudioController that use a 60 s generated WAV tone and a fake output. The fake
 * output hands over frames only when the test pumps it, so the playback position moves exactly by
 * the frames pumped. Other tests check the free functions audioFadeVolume and globalPlayheadTime,
 * the volume clamp that EditorState applies when it syncs a document's music, and a null output
 * that keeps time by the wall clock.
 */
#include "EditorTestSupport.h"

#include "editor/DocumentAudioController.h"
#include "editor/EditorState.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace knt {
namespace {

class MusicFixture : public ::testing::Test {
protected:
    MusicFixture()
    {
        // The raw pointer is taken before ownership moves into the controller, so tests can still
        // pump the output the controller owns.
        auto out = std::make_unique<test::FakeAudioOutput>();
        output = out.get();
        controller = std::make_unique<DocumentAudioController>(std::move(out));
        sixty = dir.filePath("sixty.wav").toStdString();
        test::writeToneWav(QString::fromStdString(sixty), 60);
    }

    QTemporaryDir dir;
    std::string sixty;
    test::FakeAudioOutput* output = nullptr;
    std::unique_ptr<DocumentAudioController> controller;
};

TEST_F(MusicFixture, LoadProbesTheLengthAndPlayingKeepsInsideTheFile)
{
    ASSERT_TRUE(controller->load(sixty));
    EXPECT_NEAR(controller->duration(), 60.0, 1e-3);
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_EQ(controller->currentTime(), 0);

    controller->play(100);
    // A play target past the end is clamped to duration minus 0.01, which is 59.99 s here, so
    // playback starts just inside the file and does not stop at once.
    EXPECT_NEAR(controller->currentTime(), controller->duration() - 0.01, 1e-9);
    EXPECT_TRUE(controller->isPlaying());
    controller->play(-3);
    EXPECT_EQ(controller->currentTime(), 0);
    // A seek past the end lands exactly on the duration, and the controller is not playing
    // afterwards.
    controller->seek(100);
    EXPECT_EQ(controller->currentTime(), controller->duration());
    EXPECT_FALSE(controller->isPlaying());
    controller->seek(30);
    EXPECT_EQ(controller->currentTime(), 30);
    EXPECT_FALSE(controller->isPlaying());
    controller->play(10);
    controller->seek(20);
    EXPECT_TRUE(controller->isPlaying()); // seeking while playing keeps playing
}

TEST_F(MusicFixture, PositionIsTheFramesTheOutputTookAndTheEndPauses)
{
    ASSERT_TRUE(controller->load(sixty));
    controller->play(59.5);
    std::vector<float> samples;
    // At the 48 kHz rate these numbers imply, 12000 frames are 0.25 s, so 59.5 + 0.25 = 59.75.
    EXPECT_EQ(output->pump(12000, &samples), 12000); // 0.25 s
    EXPECT_NEAR(controller->currentTime(), 59.75, 1e-6);
    EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 0.2f); // the tone, not silence

    // A jump back and forth lands exactly: from 59.5 s half a second of music is left.
    controller->play(20);
    // Pumping 4800 frames after play(20) moves the read position, so the later play(59.5) must
    // reposition rather than continue from 20.1 s.
    output->pump(4800);
    controller->play(59.5);
    // Asking for a full second (48000 frames) from 59.5 s yields only the 24000 frames left,
    // within 2 frames.
    EXPECT_NEAR(double(output->pump(48000)), 24000.0, 2.0);
    // The pause at the end of the file shows up only once the event loop has run, so events are
    // processed before isPlaying is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->isPlaying());
    controller->play(59.5);
    output->pump(12000);

    // From 59.75 s only 12000 frames remain, so a request for 24000 comes back short.
    EXPECT_LT(output->pump(24000), 24000); // runs past the end
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_NEAR(controller->currentTime(), 60.0, 1e-3);
}

TEST_F(MusicFixture, LoadingTheSameFileChangesNothingAndAFailedLoadEmptiesTheController)
{
    ASSERT_TRUE(controller->load(sixty));
    controller->play(12);
    output->pump(4800);
    // The spy is attached after the first load, so it counts only the repeated load of the same
    // path.
    QSignalSpy loaded(controller.get(), &DocumentAudioController::loadedChanged);
    EXPECT_TRUE(controller->load(sixty));
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_TRUE(controller->isPlaying());
    // The position stays 12 + 4800 / 48000 = 12.1, which shows that reloading the same path did
    // not restart the file.
    EXPECT_NEAR(controller->currentTime(), 12.1, 1e-9);

    const std::string junk = dir.filePath("junk.mp3").toStdString();
    QFile file(QString::fromStdString(junk));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not audio at all");
    file.close();
    EXPECT_FALSE(controller->load(junk));
    EXPECT_FALSE(controller->isLoaded());
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_FALSE(output->isPlaying());
    EXPECT_EQ(controller->duration(), 0);
    EXPECT_FALSE(controller->load(dir.filePath("missing.wav").toStdString()));

    // Without music every operation is a no-op.
    controller->play(3);
    controller->seek(3);
    controller->setVolume(0.5);
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_EQ(controller->currentTime(), 0);
}

TEST_F(MusicFixture, VolumeIsClampedAndUnloadStopsAndMutes)
{
    ASSERT_TRUE(controller->load(sixty));
    controller->setVolume(1.5);
    EXPECT_FLOAT_EQ(controller->volume(), 1.0f);
    controller->setVolume(-1);
    EXPECT_FLOAT_EQ(controller->volume(), 0.0f);
    controller->setVolume(0.25);
    controller->play(1);
    // The volume is the music's own: the output stays at full level (video sound shares it).
    std::vector<float> samples;
    output->pump(4800, &samples);
    EXPECT_FLOAT_EQ(output->volume(), 1.0f);
    // The expected peak is the 0.25 music volume times 12000 / 32768 (about 0.092), with a
    // tolerance of 0.01.
    EXPECT_NEAR(*std::max_element(samples.begin(), samples.end()), 0.25f * 12000.0f / 32768.0f, 0.01f);
    controller->unload();
    EXPECT_FALSE(output->isPlaying());
    // After unload the volume reads 0 and loadedPath is empty.
    EXPECT_FLOAT_EQ(controller->volume(), 0.0f);
    EXPECT_FALSE(controller->loadedPath());
}

TEST(MusicTime, FadeOverTheLastSecondTimesTheBedVolume)
{
    // With scenes of 4 s and 6 s the document ends at 10 s, so the fade runs from 9 s to 10 s. For
    // example, at 9.5 s the volume is 0.8 × 0.5 = 0.4.
    TweenDocument doc = test::documentWithScenes({4, 6});
    struct Case {
        std::optional<double> volume;
        double at;
        double expected;
    };
    const Case cases[] = {
        {0.8, 8, 0.8}, {0.8, 9.5, 0.4}, {0.8, 10, 0}, {0.8, 12, 0}, {std::nullopt, 9, 1.0}, {std::nullopt, 9.75, 0.25},
        {1.5, 2, 1.5},
    };
    for (const Case& c : cases) {
        doc.audio.reset();
        if (c.volume)
            doc.audio = DocumentAudio{"x.wav", nullptr, *c.volume, "x"};
        EXPECT_NEAR(audioFadeVolume(doc, c.at), c.expected, 1e-12) << c.at;
    }
    doc.activeSceneIndex = 1;
    // Scene 1 starts after the 4 s of scene 0, so playhead 2 gives a global time of 6.
    EXPECT_DOUBLE_EQ(globalPlayheadTime(doc, 2), 6.0);
    doc.activeSceneIndex = 9; // out of range: the start counts as 0
    EXPECT_DOUBLE_EQ(globalPlayheadTime(doc, 2), 2.0);
}

TEST(MusicTime, AStoredVolumeAboveOneReachesThePlayerAsOne)
{
    QTemporaryDir dir;
    test::FakeAudioDevice device;
    MemoryPreferenceStore prefs;
    const QString path = dir.filePath("m.wav");
    test::writeToneWav(path, 5);
    TweenDocument doc = test::documentWithScenes({10});
    doc.audio = DocumentAudio{path.toStdString(), nullptr, 1.5, "m"};
    EditorState state(doc, prefs);
    // Clamping happens on the way into the player, so a 1.5 kept in the document arrives as 1.0.
    state.syncDocumentAudio();
    ASSERT_TRUE(state.audio().isLoaded());
    EXPECT_FLOAT_EQ(state.audio().volume(), 1.0f);
}

TEST(MusicTime, WithoutADeviceTheNullOutputKeepsTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.wav");
    test::writeToneWav(path, 5);
    DocumentAudioController controller(makeNullAudioOutput());
    ASSERT_TRUE(controller.load(path.toStdString()));
    controller.play(1.0);
    // With the null output nothing pumps frames, so time passes only by the clock, and the test
    // waits up to 3 s for it to pass 1.05 s.
    QTRY_VERIFY_WITH_TIMEOUT(controller.currentTime() > 1.05, 3000);
    controller.pause();
    const double at = controller.currentTime();
    // Sixty milliseconds after the pause, the time must not have moved.
    QTest::qWait(60);
    EXPECT_EQ(controller.currentTime(), at);
}

} // namespace
} // namespace knt
