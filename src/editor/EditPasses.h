#pragma once

// Tidy passes and small walks the edit core runs over the model. Qt-free.

#include "model/Layer.h"
#include "model/Scene.h"
#include "model/Uuid.h"

#include <optional>
#include <vector>

namespace knt {

// Full-screen zoom frames at the top level of `scene` take the scene's aspect ratio and stay inside
// it: size (w, h) with w = max(width, 1), h = max(round(H / W × w), 1); x and y (and the x and y
// keyframes with number values) clamped to [0, W − w] and [0, H − h], the upper bound first.
// Picture-in-picture zooms, zooms inside groups and width/height keyframes are left alone; nothing
// happens when the scene's width or height is not positive. True when something changed.
bool normalizeZoomLayers(TweenScene& scene);

// A copy of the first layer (pre-order) that holds a keyframe with this id, or nullopt.
std::optional<Layer> ownerLayer(const std::vector<Layer>& layers, const Uuid& keyframeID);

} // namespace knt
