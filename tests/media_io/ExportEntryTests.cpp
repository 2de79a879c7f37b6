/*
 * Tests export target parsing, output file naming, storing the sheet's choices, job planning
 * (audio window, fade, clip sound and scale clamping), percent text, the export controller's
 * cancel, failure and close paths with injected runners, one real CPU export, and the config
 * sheet's filename field. RecordingPrompts stands in for dialogs. waitFor keeps the event loop
 * turning so that progress and completion posted from the runner's thread reach the controller
 * before each check.
 */
#include "export/core/ExportError.h"
#include "media/ExportController.h"
#include "media/ExportEntry.h"
#include "media/ExportSheets.h"
#include "media/MediaPrompts.h"
#include "media_io/MediaFiles.h"
#include "model/PreferenceStore.h"
#include "support/ExportTestSupport.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace knt {
namespace {

using test::TempDir;

// A 320×180 scene at 10 fps, with an optional name and end pause.
TweenScene scene(double duration, std::optional<std::string> name = std::nullopt, double endPause = 0)
{
    TweenScene s;
    s.width = 320;
    s.height = 180;
    s.fps = 10;
    s.duration = duration;
    s.endPause = endPause;
    s.name = name;
    return s;
}

TEST(ExportTargets, RawValuesRoundTripAndFallBack)
{
    // Only the exact text "all", or "scene:N" with an optional plus sign and N below the scene
    // count, parses. Anything else, including other letter case, inner spaces, negatives and
    // out-of-range indices, falls back to the current scene.
    EXPECT_EQ(ExportTarget::parse("all", 3), ExportTarget::allScenes());
    EXPECT_EQ(ExportTarget::parse("scene:1", 3), ExportTarget::specificScene(1));
    EXPECT_EQ(ExportTarget::parse("scene:+2", 3), ExportTarget::specificScene(2));
    for (const char* raw : {"scene:1x", "scene:", "scene:-1", "scene:3", "current", "", "ALL", "scene: 1"})
        EXPECT_EQ(ExportTarget::parse(raw, 3), ExportTarget::currentScene()) << raw;
    // With a single scene, index 1 is out of range.
    EXPECT_EQ(ExportTarget::parse("scene:1", 1), ExportTarget::currentScene());
    EXPECT_EQ(ExportTarget::specificScene(4).rawValue(), "scene:4");
    EXPECT_EQ(ExportTarget::allScenes().rawValue(), "all");
    EXPECT_EQ(ExportTarget::currentScene().rawValue(), "current");
}

TEST(ExportNaming, FileNamesFollowTheTarget)
{
    const std::vector<TweenScene> scenes{scene(2), scene(3, "Intro"), scene(4)};
    // A named scene uses its name, and All Scenes its own label. The current scene among several
    // uses its 1-based number, "Scene 1" for index 0. A single scene, or an out-of-range pick,
    // adds no suffix.
    EXPECT_EQ(exportFilename("Demo", ExportTarget::specificScene(1), scenes, 0), "Demo (Intro) Export.mp4");
    EXPECT_EQ(exportFilename("Demo", ExportTarget::allScenes(), scenes, 0), "Demo (All Scenes) Export.mp4");
    EXPECT_EQ(exportFilename("Demo", ExportTarget::currentScene(), scenes, 0), "Demo (Scene 1) Export.mp4");
    EXPECT_EQ(exportFilename("Demo", ExportTarget::currentScene(), {scene(2)}, 0), "Demo Export.mp4");
    EXPECT_EQ(exportFilename("Demo", ExportTarget::specificScene(9), scenes, 0), "Demo Export.mp4");
    // Characters that cannot stand in a file name are replaced.
    EXPECT_EQ(exportFilename("A/B", ExportTarget::currentScene(), {scene(1)}, 0), "A-B Export.mp4");
    // Both the slash and the newline in the scene name become hyphens.
    EXPECT_EQ(exportFilename("Demo", ExportTarget::specificScene(0), {scene(1, "x/\ny"), scene(1)}, 0),
              "Demo (x--y) Export.mp4");

    // The base name is the document path's stem, or else the window title before the dash, or else
    // a fixed name.
    EXPECT_EQ(exportBaseName("/home/u/Demo.knt", ""), "Demo");
    EXPECT_EQ(exportBaseName("", "Untitled \u2014 Edited"), "Untitled");
    EXPECT_EQ(exportBaseName("", ""), "Kinetrope");
}

TEST(ExportNaming, SheetStateReadsAndStoresTheLastChoices)
{
    MemoryPreferenceStore prefs;
    TweenDocument doc;
    doc.scenes = {scene(2), scene(3, "Intro"), scene(4)};
    prefs.setValue(prefkeys::lastExportTarget, std::string("scene:1"));
    prefs.setValue(prefkeys::exportOutputScale, 0.6);
    // Target and scale come from the stored preferences. Motion blur samples default to 1 and
    // audio to on when nothing is stored.
    ExportSheetState state = makeExportSheetState(doc, "Demo", prefs);
    EXPECT_EQ(state.target, ExportTarget::specificScene(1));
    EXPECT_EQ(state.filename, "Demo (Intro) Export.mp4");
    EXPECT_EQ(state.outputScale, 0.6);
    EXPECT_EQ(state.motionBlurSamples, 1);
    EXPECT_TRUE(state.includeAudio);

    // The fields in order are target, blur samples, audio, scale and filename; -2 is stored as
    // given.
    storeExportChoices(prefs, {ExportTarget::specificScene(2), -2, false, 0.5, "x.mp4"});
    EXPECT_EQ(prefs.integerValue(prefkeys::exportMotionBlurSamples), -2);
    EXPECT_EQ(prefs.stringValue(prefkeys::lastExportTarget), "scene:2");
    EXPECT_FALSE(prefs.boolValue(prefkeys::exportIncludeAudio, true));
}

TEST(ExportPlanning, SoundtrackAndClipSoundFollowTheTarget)
{
    TempDir dir;
    const QString music = dir.file("music.wav");
    test::writeSineWav(music, 1.0, 8000, 1, 440, 0.2);
    const QString movie = dir.file("clip.mp4");
    ASSERT_TRUE(test::writeMovie(movie, 64, 64, 1.0));

    TweenDocument doc;
    // Scene durations are 2, 3 and 4 s, and only scene 0 has an end pause (1 s).
    doc.scenes = {scene(2, std::nullopt, 1.0), scene(3), scene(4)};
    Layer video;
    video.kind = LayerKind::video;
    video.videoURL = movie.toStdString();
    // The clip shows from 0.5 to 1.5 s of its scene, 1 s long, starting 0.25 s into the movie.
    // Nesting it two groups deep checks that planning finds clips inside groups.
    video.videoClip = VideoClip(0.5, 1.5, 0.25);
    Layer inner;
    inner.kind = LayerKind::group;
    Layer outer;
    outer.kind = LayerKind::group;
    inner.children.push_back(video);
    outer.children.push_back(inner);
    doc.scenes[1].layers = {outer};
    doc.audio = DocumentAudio{music.toStdString(), nullptr, 0.8, "music"};

    struct Case {
        ExportTarget target;
        double offset, duration, fade;
        double clipStart;
    };
    // Clip sound of all scenes starts where the movie shows scene 1: after scene 0's end pause.
    const Case cases[] = {{ExportTarget::specificScene(1), 2, 3, 0, 0.5},
                          {ExportTarget::specificScene(2), 5, 4, 1.0, -1},
                          {ExportTarget::allScenes(), 0, 9, 1.0, 3.5}};
    for (const Case& c : cases) {
        // A requested scale of 0.05 is raised to 0.1 here, and 2.0 is lowered to 1.0 below.
        const auto job = planExportJob(doc, doc.scenes, 0, c.target, 1, true, 0.05, "/tmp/out.mp4", false);
        ASSERT_TRUE(job);
        ASSERT_TRUE(job->audio);
        EXPECT_EQ(job->audio->startOffset, c.offset);
        EXPECT_EQ(job->audio->duration, c.duration);
        EXPECT_EQ(job->audio->fadeOutLast, c.fade);
        EXPECT_FLOAT_EQ(job->audio->volume, 0.8f);
        EXPECT_EQ(job->outputScale, 0.1);
        if (c.clipStart < 0) {
            EXPECT_TRUE(job->videoAudioClips.empty());
        } else {
            ASSERT_EQ(job->videoAudioClips.size(), 1u);
            EXPECT_DOUBLE_EQ(job->videoAudioClips[0].outputStart, c.clipStart);
            EXPECT_DOUBLE_EQ(job->videoAudioClips[0].duration, 1.0);
            EXPECT_DOUBLE_EQ(job->videoAudioClips[0].sourceStart, 0.25);
        }
    }
    // Without audio: neither; a missing music file: silent.
    auto silent = planExportJob(doc, doc.scenes, 0, ExportTarget::allScenes(), 1, false, 2.0, "/tmp/o.mp4", false);
    ASSERT_TRUE(silent);
    EXPECT_FALSE(silent->audio);
    EXPECT_TRUE(silent->videoAudioClips.empty());
    EXPECT_EQ(silent->outputScale, 1.0);
    // When the music file no longer exists, the job is planned without audio instead of failing.
    doc.audio->urlString = dir.file("gone.wav").toStdString();
    EXPECT_FALSE(planExportJob(doc, doc.scenes, 0, ExportTarget::allScenes(), 1, true, 1, "/tmp/o.mp4", false)->audio);

    // Scene choice: out-of-range picks the active scene; current with a bad index picks scene 0.
    EXPECT_EQ(exportSceneIndex(ExportTarget::specificScene(7), 2, 3), 2u);
    EXPECT_EQ(exportSceneIndex(ExportTarget::currentScene(), 5, 3), 0u);
    // A single-scene target without scenes fails visibly.
    std::string error;
    // With no scenes at all, planning returns nothing and fills the optional error text.
    EXPECT_FALSE(planExportJob(doc, {}, 0, ExportTarget::currentScene(), 1, true, 1, "/tmp/o.mp4", false, &error));
    EXPECT_FALSE(error.empty());
}

TEST(ExportProgress, PercentText)
{
    // Percentages are truncated: 0.29 × 100 is slightly below 29 in floating point, so it shows
    // 28%. Values that are missing or NaN show 0%, and anything at or above 1 shows 100%.
    EXPECT_EQ(percentText(0.29), "28%");
    EXPECT_EQ(percentText(0.427), "42%");
    EXPECT_EQ(percentText(0.999), "99%");
    EXPECT_EQ(percentText(1.0), "100%");
    EXPECT_EQ(percentText(std::nullopt), "0%");
    EXPECT_EQ(percentText(std::nan("")), "0%");
    EXPECT_EQ(percentText(1e300), "100%");
}

// Save prompts return the scripted answer, alerts answer -1, and every revealed path is recorded.
class RecordingPrompts : public MediaPrompts {
public:
    std::optional<QString> saveAnswer;
    QStringList revealed;
    QStringList chooseFiles(const QString&, const QString&, bool) override { return {}; }
    std::optional<QString> chooseSaveFile(const QString&, const QString&, const QString&) override
    {
        return saveAnswer;
    }
    int alert(const QString&, const QString&, const QStringList&) override { return -1; }
    void inform(const QString&, const QString&) override { }
    void reveal(const QString& path) override { revealed << path; }
    void showVideoLinkedNoticeIfNeeded() override { }
};

// Waiting with qWait keeps delivering queued events. The final check is returned, so a timeout
// yields false.
bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

TEST(ExportControllerTests, StopEndsWithoutErrorAndFailuresShowTheirText)
{
    TweenDocument doc;
    doc.scenes = {scene(1)};
    QWidget window;
    MemoryPreferenceStore prefs;
    RecordingPrompts prompts;
    ExportController controller(&window, prefs, prompts, {[&]() -> const TweenDocument& { return doc; }, {}, {}});

    // Stop: the runner sees the cancellation, takes a while to finish the movie (reporting
    // progress still) and throws the engine's cancel error.
    std::atomic<bool> finishing{false};
    // This runner imitates an engine that is slow to stop: it reports, spins until cancelled,
    // keeps reporting for about 200 ms and then throws the cancel error.
    controller.setRunner(
        [&finishing](const ExportJobSpec&, const exporter::ExportCallbacks& cb, const exporter::CancelToken& cancel) {
            cb.progress(0.29);
            while (!cancel.isCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            finishing = true;
            for (int i = 0; i < 20; ++i) {
                cb.progress(0.3);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            throw exporter::ExportError::cancelled();
        });
    // Nothing is written to this destination; the injected runner stands in for the engine.
    controller.runPipeline(doc.scenes, 0, ExportTarget::currentScene(), 1, true, 1, "/nonexistent/out.mp4");
    ASSERT_TRUE(waitFor([&] { return controller.progress() == 0.29; }));
    ASSERT_NE(controller.progressSheet(), nullptr);
    EXPECT_EQ(controller.progressSheet()->percentLabelText(), "28%");
    EXPECT_TRUE(controller.progressSheet()->stopVisible());
    // Stop only cancels: the sheet shows the export, Stop and all, while the engine finishes, and
    // the export's end closes it.
    auto sheetShown = [&] { return controller.progressSheet() && controller.progressSheet()->isVisible(); };
    // stop() only sets the cancel token, so the last progress value (0.29) stays on the sheet.
    controller.stop();
    EXPECT_TRUE(sheetShown());
    EXPECT_EQ(controller.progress(), 0.29);
    ASSERT_TRUE(waitFor([&] { return finishing.load(); }));
    ASSERT_TRUE(waitFor([&] { return controller.progress() == 0.3; }));
    EXPECT_TRUE(sheetShown());
    EXPECT_TRUE(controller.progressSheet()->stopVisible());
    // A second export cannot start until the first runner has returned.
    EXPECT_FALSE(controller.canStart());
    controller.stop(); // again: nothing more
    ASSERT_TRUE(waitFor([&] { return !controller.isExporting(); }));
    EXPECT_FALSE(sheetShown());
    // A cancellation ends with no error, cleared progress and a closed sheet.
    EXPECT_FALSE(controller.error());
    EXPECT_FALSE(controller.progress());
    EXPECT_TRUE(controller.canStart());
    EXPECT_TRUE(prompts.revealed.isEmpty()); // nothing was left at the destination

    controller.setRunner([](const ExportJobSpec&, const exporter::ExportCallbacks&, const exporter::CancelToken&) {
        throw exporter::ExportError::writeFailed("disk full");
    });
    controller.runPipeline(doc.scenes, 0, ExportTarget::currentScene(), 1, true, 1, "/nonexistent/out.mp4");
    ASSERT_TRUE(waitFor([&] { return !controller.isExporting(); }));
    ASSERT_TRUE(controller.error());
    // The engine's message is shown after the "Export failed: " prefix, and the sheet switches to
    // its failure state.
    EXPECT_EQ(*controller.error(), "Export failed: disk full");
    EXPECT_TRUE(controller.progressSheet()->showsFailure());
    // Dismissing clears the error, so the next export starts clean.
    controller.dismiss();
    EXPECT_FALSE(controller.error());
}

TEST(ExportControllerTests, ClosingMidExportCancelsSafely)
{
    TweenDocument doc;
    doc.scenes = {scene(1)};
    MemoryPreferenceStore prefs;
    RecordingPrompts prompts;
    std::atomic<bool> sawCancel{false};
    {
        QWidget window;
        // The controller is destroyed while its runner is still looping. The check right after
        // this scope expects that destruction cancelled the runner and let it finish.
        ExportController controller(&window, prefs, prompts, {[&]() -> const TweenDocument& { return doc; }, {}, {}});
        controller.setRunner(
            [&](const ExportJobSpec&, const exporter::ExportCallbacks& cb, const exporter::CancelToken& cancel) {
                while (!cancel.isCancelled()) {
                    cb.progress(0.5);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                sawCancel = true;
                throw exporter::ExportError::cancelled();
            });
        controller.runPipeline(doc.scenes, 0, ExportTarget::currentScene(), 1, true, 1, "/nonexistent/out.mp4");
        QTest::qWait(30);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(sawCancel);
}

TEST(ExportControllerTests, RealTwoSceneCpuExportAtQuarterSize)
{
    TempDir dir;
    TweenDocument doc;
    doc.scenes = {test::solidScene(640, 360, 10, 0.5, Qt::red), test::solidScene(640, 360, 10, 0.5, Qt::blue)};
    QWidget window;
    MemoryPreferenceStore prefs;
    RecordingPrompts prompts;
    const QString out = dir.file("movie.mp4");
    prompts.saveAnswer = out;
    // The document path provider gives the base name "Demo" for this export.
    ExportController controller(
        &window, prefs, prompts,
        {[&]() -> const TweenDocument& { return doc; }, [] { return std::string("/x/Demo.knt"); }, {}});
    // At scale 0.25 the 640×360 scenes export at 160×90. The expected 10 frames match two scenes
    // of five frames each.
    controller.confirm({ExportTarget::allScenes(), 1, true, 0.25, "Demo (All Scenes) Export.mp4"});
    ASSERT_TRUE(waitFor([&] { return !controller.isExporting(); }, 60000));
    EXPECT_FALSE(controller.error()) << *controller.error();
    const auto probe = test::probeMovie(out);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.width, 160);
    EXPECT_EQ(probe.height, 90);
    EXPECT_EQ(probe.frames, 10);
    // The chosen save path is revealed, and the target and scale are stored as the new defaults.
    EXPECT_EQ(prompts.revealed, QStringList{out});
    EXPECT_EQ(prefs.stringValue(prefkeys::lastExportTarget), "all");
    EXPECT_EQ(prefs.doubleValue(prefkeys::exportOutputScale), 0.25);
}

TEST(ExportSheetsTests, NamesFollowTargetsUntilTyped)
{
    ExportSheetState state;
    state.baseName = "Demo";
    state.scenes = {scene(2), scene(3, "Intro")};
    state.target = ExportTarget::currentScene();
    state.outputScale = 0.6; // matches no item: kept
    state.filename = exportFilename("Demo", state.target, state.scenes, 0);
    ExportConfigSheet sheet(state, [&](const ExportTarget& t) { return exportFilename("Demo", t, state.scenes, 0); });
    sheet.show(); // Return is the shown sheet's default button
    ASSERT_NE(sheet.scenesPicker(), nullptr);
    sheet.scenesPicker()->setCurrentIndex(0); // All Scenes
    EXPECT_EQ(sheet.filenameField()->text(), "Demo (All Scenes) Export.mp4");
    sheet.scenesPicker()->setCurrentIndex(4); // Intro
    EXPECT_EQ(sheet.filenameField()->text(), "Demo (Intro) Export.mp4");
    // Once the name has been typed, picking another target no longer rewrites it.
    sheet.filenameField()->setText("Mine.mp4");
    sheet.scenesPicker()->setCurrentIndex(0);
    EXPECT_EQ(sheet.filenameField()->text(), "Mine.mp4");
    EXPECT_EQ(sheet.result().outputScale, 0.6);

    std::optional<ExportSheetResult> got;
    QObject::connect(&sheet, &ExportConfigSheet::continued, [&](const ExportSheetResult& r) { got = r; });
    // A name made only of blanks disables Save, and Return then submits nothing.
    sheet.filenameField()->setText("   ");
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    QTest::keyClick(sheet.filenameField(), Qt::Key_Return);
    EXPECT_FALSE(got);
    // The second connection counts emissions to show that a single Return submits exactly once;
    // the name is passed on untrimmed.
    sheet.filenameField()->setText(" Demo.mp4 ");
    int submissions = 0;
    QObject::connect(&sheet, &ExportConfigSheet::continued, [&] { ++submissions; });
    QTest::keyClick(sheet.filenameField(), Qt::Key_Return);
    ASSERT_TRUE(got);
    EXPECT_EQ(submissions, 1);
    EXPECT_EQ(got->filename, " Demo.mp4 ");
    EXPECT_EQ(got->target, ExportTarget::allScenes());

    // One scene: no picker.
    ExportSheetState single = state;
    // With a single scene no picker is built, and the result targets the current scene.
    single.scenes = {scene(2)};
    ExportConfigSheet one(single, [](const ExportTarget&) { return std::string("x"); });
    EXPECT_EQ(one.scenesPicker(), nullptr);
    EXPECT_EQ(one.result().target, ExportTarget::currentScene());
}

} // namespace
} // namespace knt
