// The kinds of layer a draw list holds, which lets a reader looking for videos or a wait cursor
// pass over a long list without walking it: every kind drawn is there (in groups and viewports
// too), a kind that is not drawn is not, and a list not made by evaluation may hold any.

#include "EvalFixtures.h"

#include "render/eval/SceneEvaluator.h"

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::evaltest;

TEST(DrawListKinds, HoldEveryKindDrawnAndNoOther)
{
    Layer hiddenImage = box(0, 0, 10, 10, LayerKind::image);
    hiddenImage.isHidden = true;
    Layer laterCursor = box(0, 0, 10, 10, LayerKind::cursor);
    laterCursor.spans = {span(5, 6, {})};
    const Layer inGroup = group(10, 10, {box(0, 0, 5, 5, LayerKind::ellipse), box(5, 5, 5, 5, LayerKind::image)});
    Layer zoom = box(100, 50, 400, 300, LayerKind::zoom);
    zoom.zoomType = ZoomType::pictureInPicture;
    Layer rendition = box(500, 300, 200, 150);
    rendition.pipRendition = true;
    zoom.children = {rendition};
    const Layer text = box(0, 0, 40, 10, LayerKind::text);

    const TweenScene scene = sceneWith({hiddenImage, laterCursor, inGroup, zoom, text});
    for (bool sharing : {false, true}) {
        SharedLayers shared;
        if (sharing)
            for (const Layer& layer : scene.layers)
                shared.push_back(std::make_shared<const Layer>(layer));
        const DrawList list =
            sharing ? evaluateScene(scene, 1, {}, pureResolver(), shared) : evaluateScene(scene, 1, {});
        for (LayerKind kind : {LayerKind::group, LayerKind::ellipse, LayerKind::image, LayerKind::zoom,
                               LayerKind::rectangle, LayerKind::text})
            EXPECT_TRUE(list.mayHold(kind)) << int(kind) << (sharing ? " sharing" : "");
        for (LayerKind kind : {LayerKind::cursor, LayerKind::video, LayerKind::line, LayerKind::path})
            EXPECT_FALSE(list.mayHold(kind)) << int(kind) << (sharing ? " sharing" : "");
    }

    // Without the group, no image is drawn (the other one is hidden).
    EXPECT_FALSE(evaluateScene(sceneWith({hiddenImage, text}), 1, {}).mayHold(LayerKind::image));
    // A list put together by hand may hold anything.
    DrawList made;
    EXPECT_TRUE(made.mayHold(LayerKind::video));
    EXPECT_TRUE(made.mayHold(LayerKind::cursor));
}
