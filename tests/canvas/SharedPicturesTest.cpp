// The canvas's draw lists share the undo history's copies of the layers: a picture painted on a
// worker shows the scene as it was evaluated, whatever the editor does to its layers meanwhile, and a
// large scene's lists, built in the storage of the lists before, show every edit.

#include "EditorCanvasRig.h"
#include "FakeCanvasModel.h"

#include "canvas/EditorCanvasModel.h"
#include "canvas/SceneCanvas.h"
#include "canvas/ScenePictures.h"
#include "editor/EditorState.h"
#include "model/PreferenceStore.h"
#include "render/eval/SceneEvaluator.h"
#include "render/media/MediaBodies.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace knt;
using knt::test::EditorCanvasRig;
using knt::test::rect;

namespace {

PictureSpec specOf(DrawList list, double time)
{
    PictureSpec spec;
    spec.list = std::move(list);
    SceneFit fit;
    fit.scale = 0.25;
    fit.originX = 10;
    fit.originY = 5;
    spec.options = PaintOptions::canvas(fit, QSizeF(500, 290), time, true);
    spec.pixels = QSize(500, 290);
    spec.underlay = QColor(236, 236, 236);
    return spec;
}

// A video frame that a worker waits for until the test lets it go.
class HeldFrames final : public media::VideoFrameSource {
public:
    QImage frameFor(const Layer&, double) override
    {
        std::unique_lock lock(mutex);
        asked = true;
        wake.notify_all();
        wake.wait(lock, [&] { return released; });
        return frame();
    }
    static QImage frame()
    {
        QImage image(64, 36, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(20, 160, 90));
        return image;
    }
    std::mutex mutex;
    std::condition_variable wake;
    bool asked = false;
    bool released = false;
};

class FixedFrames final : public media::VideoFrameSource {
public:
    QImage frameFor(const Layer&, double) override { return HeldFrames::frame(); }
};

} // namespace

TEST(SharedPictures, APictureInFlightShowsTheSceneAsEvaluatedWhileItsLayersAreEdited)
{
    // A video layer at the back holds the worker as soon as it starts painting.
    QTemporaryFile video;
    ASSERT_TRUE(video.open());
    video.write("not decoded: the frames come from the test");
    video.flush();
    MemoryPreferenceStore prefs;
    TweenDocument doc;
    doc.scenes = {TweenScene{}};
    Layer clip = rect("Clip", 0, 0, 640, 360);
    clip.kind = LayerKind::video;
    clip.videoURL = video.fileName().toStdString();
    clip.videoDuration = 3;
    clip.videoClip = VideoClip(0, 3);
    doc.scenes[0].layers.push_back(clip);
    for (int i = 0; i < 6; ++i)
        doc.scenes[0].layers.push_back(rect("Box", 100 + 250 * i, 300 + 60 * i, 200, 150));
    doc.scenes[0].layers.push_back(rect("Inner", 20, 20, 100, 100));
    doc.scenes[0].layers.back().kind = LayerKind::group;
    doc.scenes[0].layers.back().children = {rect("Child", 0, 0, 80, 80)};
    EditorState state(doc, prefs);
    EditorCanvasModel model(state);

    const TweenScene before = state.activeScene();
    const DrawList list =
        evaluateScene(state.activeScene(), 0, EvaluateOptions{.playing = true}, model.resolver(), model.sharedLayers());
    const PictureSpec inFlight = specOf(list, 0);
    ScenePictures pictures(2);
    QSignalSpy finished(&pictures, &ScenePictures::aheadFinished);
    auto held = std::make_shared<HeldFrames>();
    pictures.paintAhead(inFlight, held);
    {
        std::unique_lock lock(held->mutex);
        ASSERT_TRUE(held->wake.wait_for(lock, std::chrono::seconds(20), [&] { return held->asked; }));
    }

    // While the worker paints: boxes recoloured and moved, one removed, the group's child moved.
    state.mutate("Recolour", [](TweenDocument& d) {
        for (int i = 1; i <= 3; ++i) {
            d.scenes[0].layers[std::size_t(i)].fill = ColorRGBA{1, 0, 0, 1};
            d.scenes[0].layers[std::size_t(i)].transform.x += 300;
        }
    });
    state.mutate("Delete", [](TweenDocument& d) { d.scenes[0].layers.erase(d.scenes[0].layers.begin() + 5); });
    state.mutate("Move", [](TweenDocument& d) { d.scenes[0].layers.back().children[0].transform.y += 500; });
    {
        std::lock_guard lock(held->mutex);
        held->released = true;
        held->wake.notify_all();
    }
    ASSERT_TRUE(finished.wait(20000));
    const auto painted = pictures.takeFinished(inFlight);
    ASSERT_TRUE(painted);

    FixedFrames frames;
    const QImage asEvaluated = paintPicture(specOf(evaluateScene(before, 0, {.playing = true}), 0), &frames);
    EXPECT_EQ(painted->image, asEvaluated);

    // The scene as it is now, from the copies taken now: the edits show; the layers no edit touched
    // are drawn from the same copies as before.
    const DrawList now =
        evaluateScene(state.activeScene(), 0, EvaluateOptions{.playing = true}, model.resolver(), model.sharedLayers());
    EXPECT_EQ(paintPicture(specOf(now, 0), &frames),
              paintPicture(specOf(evaluateScene(state.activeScene(), 0, {.playing = true}), 0), &frames));
    EXPECT_NE(paintPicture(specOf(now, 0), &frames), asEvaluated);
    ASSERT_EQ(now.nodes.size(), list.nodes.size() - 1);
    for (std::size_t i : {0, 4})
        EXPECT_EQ(now.nodes[i].layer.shared(), list.nodes[i].layer.shared()) << i;
    EXPECT_NE(now.nodes[1].layer.shared(), list.nodes[1].layer.shared());

    // Taking the copies in between leaves the undo history whole.
    while (state.undoStack().canUndo())
        state.undo();
    EXPECT_EQ(state.activeScene().layers, before.layers);
}

TEST(SharedPictures, ALargeScenesPicturesShowEveryEditItsUndoAndRedo)
{
    // More layers than the canvas keeps list storage for, so that each list after the first is built
    // in the storage of one before.
    TweenDocument doc;
    doc.scenes = {TweenScene{}};
    std::vector<Layer>& layers = doc.scenes[0].layers;
    for (int i = 0; i < 70000; ++i)
        layers.push_back(rect("Box", (i % 90) * 21, ((i / 90) % 50) * 21, 18, 18));
    EditorCanvasRig rig(doc, QSize(400, 240));
    EditorState& state = rig.state;
    // Between paints, the list let go becomes the next one's storage.
    const auto paint = [&] { return rig.paint(50); };
    const QImage first = paint();
    state.mutate("Recolour", [](TweenDocument& d) {
        for (std::size_t i = d.scenes[0].layers.size() - 4500; i < d.scenes[0].layers.size(); ++i)
            d.scenes[0].layers[i].fill = ColorRGBA{1, 0, 0, 1};
    });
    state.undoCoordinator().closeGroup();
    const QImage recoloured = paint();
    EXPECT_NE(recoloured, first);
    state.mutate("Delete", [](TweenDocument& d) { d.scenes[0].layers.resize(40000); });
    state.undoCoordinator().closeGroup();
    const QImage fewer = paint();
    EXPECT_NE(fewer, recoloured);
    state.undo();
    EXPECT_EQ(paint(), recoloured);
    state.undo();
    EXPECT_EQ(paint(), first);
    state.redo();
    EXPECT_EQ(paint(), recoloured);
    state.redo();
    EXPECT_EQ(paint(), fewer);
}

TEST(SharedPictures, AStillOfManyHalosShowsAtOnceWithoutThemAndWholeOnceTheWorkersHavePaintedIt)
{
    // Thousands of shadowed boxes: the still picture is shown first without the shadows, then
    // whole; an edit before the whole picture is done lets only the edited scene's picture show.
    TweenDocument doc;
    doc.scenes = {TweenScene{}};
    std::vector<Layer>& layers = doc.scenes[0].layers;
    for (int i = 0; i < 2500; ++i) {
        Layer box = rect("Box", (i % 50) * 38, ((i / 50) % 50) * 21, 16, 10);
        box.shadow = ShadowPreset::medium;
        layers.push_back(box);
    }
    EditorCanvasRig rig(doc, QSize(480, 270));
    const auto darkness = [](const QImage& image) {
        std::int64_t sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                sum += 765 - c.red() - c.green() - c.blue();
            }
        return sum;
    };
    const auto reds = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
            }
        return count;
    };
    const auto whole = [&](std::int64_t painted) {
        for (int i = 0; i < 6000 && rig.canvas.scenePicturesPainted() == painted; ++i)
            QTest::qWait(10);
        return rig.canvas.shownScenePicture();
    };

    const QImage draft = rig.paint();
    const QImage shadowed = whole(rig.canvas.scenePicturesPainted());
    EXPECT_GT(darkness(shadowed), darkness(draft) + 10000) << "the shadows came";
    EXPECT_EQ(rig.paint(), shadowed) << "and stay while nothing changes";

    rig.state.mutate("Grey", [](TweenDocument& d) {
        for (Layer& l : d.scenes[0].layers)
            l.fill = ColorRGBA{0.5, 0.5, 0.5, 1};
    });
    rig.paint();
    rig.state.mutate("Red", [](TweenDocument& d) {
        for (Layer& l : d.scenes[0].layers)
            l.fill = ColorRGBA{1, 0, 0, 1};
    });
    const QImage redDraft = rig.paint();
    EXPECT_GT(reds(redDraft), 1000);
    const QImage red = whole(rig.canvas.scenePicturesPainted());
    QTest::qWait(100); // a picture of the grey scene, had it not been dropped, would show by now
    EXPECT_EQ(rig.canvas.shownScenePicture(), red);
    EXPECT_GT(reds(red), 1000);
    EXPECT_GT(darkness(red), darkness(redDraft) + 10000);
}
