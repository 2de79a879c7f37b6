// Replacing a layer's media: the aspect question through scripted prompts, the image and video
// edits, and broken images refused with a message.

#include "Fixtures.h"
#include "editor/EditorState.h"
#include "media/MediaPrompts.h"
#include "model/PreferenceStore.h"
#include "panels/LayerPanel.h"
#include "panels/MediaReplace.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace knt;
using namespace knt::mediareplace;
using namespace knt::paneltest;

namespace {

class ScriptedPrompts : public MediaPrompts {
public:
    QStringList files;
    // The button index that alert reports. The test uses 1 for Use New Aspect and 2 for Cancel.
    int answer = 1;
    QStringList alerts;
    QStringList informs;
    QStringList chooseFiles(const QString&, const QString&, bool) override { return files; }
    std::optional<QString> chooseSaveFile(const QString&, const QString&, const QString&) override { return {}; }
    int alert(const QString& title, const QString& text, const QStringList&) override
    {
        alerts << title + QStringLiteral("|") + text;
        return answer;
    }
    void inform(const QString& title, const QString& text) override { informs << title + QStringLiteral("|") + text; }
    void reveal(const QString&) override { }
    void showVideoLinkedNoticeIfNeeded() override { }
};

} // namespace

TEST(MediaReplace, ImageThroughThePanel)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("wide.png"));
    // 1920×1080 is 16:9, while the layer below is 400×300 (4:3), so replacing it raises the aspect
    // question.
    QImage(1920, 1080, QImage::Format_RGB32).save(png);
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    {
        QFile in(png);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(broken);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Only the first 60 bytes of a valid PNG are copied, so the image data is cut short and
        // the file cannot load.
        out.write(in.read(60)); // a truncated file
    }

    MemoryPreferenceStore prefs;
    TweenDocument doc;
    Layer image = named("Pic", LayerKind::image);
    image.size = {400, 300};
    doc.scenes[0].layers = {image};
    EditorState state(doc, prefs);
    LayerPanel panel(state);
    ScriptedPrompts prompts;
    panel.setMediaPrompts(&prompts);

    prompts.files = {png};
    // Cancel must leave the layer untouched and record no undo step; the alert text names both
    // sizes.
    prompts.answer = 2; // Cancel
    panel.replaceImageMedia(image.id);
    EXPECT_EQ(state.undoStack().count(), 0);
    ASSERT_EQ(prompts.alerts.size(), 1);
    EXPECT_EQ(prompts.alerts[0],
              QStringLiteral("Different Aspect Ratio|The new media is 1920\u00D71080; the layer is "
                             "400\u00D7300.\nKeep the layer's current size, or resize it to match "
                             "the new aspect ratio?"));
    // Use New Aspect keeps the layer's width and derives the height from the new ratio: 400 × 1080
    // / 1920 = 225.
    prompts.answer = 1; // Use New Aspect
    panel.replaceImageMedia(image.id);
    const Layer& after = state.activeScene().layers[0];
    EXPECT_EQ(after.size.width, 400);
    EXPECT_EQ(after.size.height, 225);
    ASSERT_TRUE(after.imageData);
    EXPECT_GT(after.imageData->size(), 0u);
    // The layer keeps its id, so the media is replaced in place rather than the layer being
    // swapped for a new one.
    EXPECT_EQ(after.id, image.id);
    EXPECT_EQ(state.undoStack().undoText(), QStringLiteral("Replace Image"));

    // An unreadable file is refused with one inform message and adds no undo step.
    prompts.files = {broken};
    const int steps = state.undoStack().count();
    panel.replaceImageMedia(image.id);
    EXPECT_EQ(prompts.informs.size(), 1);
    EXPECT_EQ(state.undoStack().count(), steps);

    // An empty choice, as from a cancelled chooser, changes nothing.
    prompts.files = {};
    panel.replaceImageMedia(image.id);
    EXPECT_EQ(state.undoStack().count(), steps);
}

TEST(MediaReplace, AspectAndVideoRules)
{
    // 400×300 and 800×600 share 4:3, so they do not differ. A zero side never counts as differing,
    // so no question is asked. 4:3 against 16:9 differs.
    EXPECT_FALSE(aspectsDiffer({400, 300}, {800, 600}));
    EXPECT_FALSE(aspectsDiffer({0, 300}, {1920, 1080}));
    EXPECT_TRUE(aspectsDiffer({400, 300}, {1920, 1080}));

    struct Case {
        double sceneStart, sceneEnd, sourceStart, duration;
        double expectSourceStart, expectSceneEnd, expectDuration;
    };
    // Each case lists the scene start, scene end, source start, new duration, then the expected
    // source start, scene end and duration. With scene 2–8, source 1 and duration 4, the clip ends
    // at 2 + (4 − 1) = 5. A source start of 6 lies past a 4 s video, so it resets to 0 and the end
    // becomes 2 + 4 = 6. A 3 s span fits in a 10 s video and is kept. A NaN duration is stored as
    // 0.001 and the clip ends at 1.05.
    for (Case c : {Case{2, 8, 1, 4, 1, 5, 4}, Case{2, 8, 6, 4, 0, 6, 4}, Case{0, 3, 0, 10, 0, 3, 10},
                   Case{1, 3, 0, NAN, 0, 1.05, 0.001}}) {
        Layer v = named("V", LayerKind::video);
        v.size = {640, 360};
        v.videoClip.sceneStart = c.sceneStart;
        v.videoClip.sceneEnd = c.sceneEnd;
        v.videoClip.sourceStart = c.sourceStart;
        // keepCurrentSize leaves the 640×360 layer as it is, even though the new video is
        // portrait.
        applyVideoReplacement(v, "/movies/new.mp4", nullptr, c.duration, {1080, 1920}, AspectChoice::keepCurrentSize);
        EXPECT_EQ(v.videoURL, "/movies/new.mp4");
        EXPECT_DOUBLE_EQ(v.videoDuration, c.expectDuration);
        EXPECT_DOUBLE_EQ(v.videoClip.sourceStart, c.expectSourceStart);
        EXPECT_DOUBLE_EQ(v.videoClip.sceneEnd, c.expectSceneEnd);
        EXPECT_DOUBLE_EQ(v.videoClip.sceneStart, c.sceneStart);
        EXPECT_EQ(v.size.height, 360);
    }
    Layer v = named("V", LayerKind::video);
    v.size = {360, 640};
    // useNewAspect on a layer already 9:16 like 1080×1920 leaves its size unchanged.
    applyVideoReplacement(v, "/m.mp4", nullptr, 5, {1080, 1920}, AspectChoice::useNewAspect);
    EXPECT_EQ(v.size.width, 360);
    EXPECT_EQ(v.size.height, 640);
}

TEST(MediaReplace, AddImagesSkipsUnreadableFilesAndCascades)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.png"));
    const QString c = dir.filePath(QStringLiteral("c.png"));
    QImage(400, 200, QImage::Format_RGB32).save(a);
    QImage(400, 200, QImage::Format_RGB32).save(c);
    MemoryPreferenceStore prefs;
    TweenDocument doc;
    EditorState state(doc, prefs);
    LayerPanel panel(state);
    ScriptedPrompts prompts;
    panel.setMediaPrompts(&prompts);
    // The missing middle file is skipped. The two readable files become two layers in a single
    // undo step, named by their count.
    prompts.files = {a, dir.filePath(QStringLiteral("missing.png")), c};
    panel.addMediaLayer(LayerKind::image);
    const auto& layers = state.activeScene().layers;
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(state.undoStack().undoText(), QStringLiteral("Add 2 Images"));
    // Each added layer sits 20 to the right of and 20 below the one before it.
    EXPECT_EQ(layers[1].transform.x - layers[0].transform.x, 20);
    EXPECT_EQ(layers[1].transform.y - layers[0].transform.y, 20);
    EXPECT_EQ(state.selectedLayerIDs(), (OrderedSet<Uuid>{layers[0].id, layers[1].id}));
    // With no files chosen, nothing is added and the stack keeps its one step.
    prompts.files = {};
    panel.addMediaLayer(LayerKind::image);
    EXPECT_EQ(state.undoStack().count(), 1);
}
