#include "model/SceneOutline.h"

namespace knt {

TweenScene sceneWithoutLayers(const TweenScene& scene)
{
    TweenScene header;
    header.id = scene.id;
    header.name = scene.name;
    header.width = scene.width;
    header.height = scene.height;
    header.fps = scene.fps;
    header.duration = scene.duration;
    header.endPause = scene.endPause;
    header.background = scene.background;
    header.transition = scene.transition;
    return header;
}

} // namespace knt
