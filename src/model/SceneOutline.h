#pragma once

#include "model/Scene.h"

namespace knt {

// Every field of `scene` but its layers (which stay empty): what undo steps keep beside their layers
// and what a file's outline holds before its layer lists are coded apart.
TweenScene sceneWithoutLayers(const TweenScene& scene);

} // namespace knt
