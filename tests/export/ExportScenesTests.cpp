// The export's own copy of its scenes, whose layers every frame's draw list shares: each scene's
// shared layers are that scene's own, a scene from elsewhere has none, both export entries hand
// them to the renderer with the scene they belong to, and they keep the copy alive.

#include "support/ExportTestSupport.h"
#include "support/TestSupport.h"

#include "export/core/ExportScenes.h"
#include "export/core/Exporter.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace knt;
using namespace knt::exporter;

namespace {

// Whether `layers` stand for exactly the top-level layers of `scene` (the same objects, in order).
bool layersOfScene(const SharedLayers* layers, const TweenScene& scene)
{
    if (!layers || layers->size() != scene.layers.size())
        return false;
    for (std::size_t i = 0; i < scene.layers.size(); ++i)
        if ((*layers)[i].get() != &scene.layers[i])
            return false;
    return true;
}

TweenScene sceneOf(int layers, QColor background)
{
    TweenScene scene = test::solidScene(32, 16, 10, 0.3, background);
    for (int i = 0; i < layers; ++i)
        scene.layers.push_back(test::movingSquare(4, i, 0, 0, 20, 1));
    return scene;
}

} // namespace

TEST(ExportScenes, EachSceneSharesItsOwnLayersAndKeepsTheCopyAliveWhileTheyAreHeld)
{
    const std::vector<TweenScene> original{sceneOf(3, Qt::white), sceneOf(0, Qt::black), sceneOf(2, Qt::blue)};
    SharedLayers kept;
    std::weak_ptr<const Layer> watch;
    {
        const ExportScenes held(original);
        ASSERT_EQ(held.size(), 3u);
        for (std::size_t i = 0; i < held.size(); ++i) {
            EXPECT_EQ(held[i].id, original[i].id) << i;
            EXPECT_EQ(held[i].layers, original[i].layers) << i;
            EXPECT_TRUE(layersOfScene(held.layersOf(held[i]), held[i])) << i;
        }
        // A scene equal to one of them but not the export's own copy has none.
        EXPECT_EQ(held.layersOf(original[0]), nullptr);
        const TweenScene elsewhere = held[2];
        EXPECT_EQ(held.layersOf(elsewhere), nullptr);

        kept = *held.layersOf(held[2]);
        watch = kept[1];
    }
    // The export's copy stays while a draw list (here, a copy of its shared layers) holds a layer.
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(*kept[1], original[2].layers[1]);
    kept.clear();
    EXPECT_TRUE(watch.expired());
}

TEST(ExportScenes, BothEntriesHandTheRendererTheLayersOfTheSceneItDraws)
{
    // A renderer that checks, at every frame, that the layers it is handed are those of its scene.
    class Checking : public test::SquareRenderer {
    public:
        QImage renderFrame(const TweenScene& scene, double sceneTime, const FrameSpec& spec) override
        {
            {
                std::lock_guard lock(mutex);
                ++frames;
                if (!layersOfScene(spec.layers, scene))
                    ++mismatched;
            }
            return SquareRenderer::renderFrame(scene, sceneTime, spec);
        }
        std::mutex mutex;
        int frames = 0;
        int mismatched = 0;
    };

    test::TempDir dir;
    TweenScene a = sceneOf(2, Qt::red);
    a.transition = SceneTransition{SceneTransitionKind::fade, 0.2};
    const TweenScene b = sceneOf(1, Qt::blue);
    for (int blur : {1, 3}) {
        ExportOptions options;
        options.motionBlurSamples = blur;
        Checking one;
        exportMP4(a, dir.file("one.mp4").toStdString(), options, one);
        Checking list;
        exportMP4(std::vector<TweenScene>{a, b}, dir.file("list.mp4").toStdString(), options, list);
        for (Checking* renderer : {&one, &list}) {
            EXPECT_GT(renderer->frames, 0) << "blur " << blur;
            EXPECT_EQ(renderer->mismatched, 0) << "blur " << blur;
        }
    }
}
