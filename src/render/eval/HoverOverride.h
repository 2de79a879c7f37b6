#pragma once

// Cursor variants imposed by the layers a cursor hovers over.

#include "model/Geometry.h"
#include "model/Layer.h"
#include "model/Scene.h"
#include "render/eval/Resolver.h"

#include <optional>

namespace knt {

// The hover-override variant of the front-most target under the cursor frame `cursorFrame` (scene
// coordinates), searched depth-first, pre-order, back to front through the scene's layers; a
// matching child beats its group. Hidden or invisible layers, cursors and zoom layers are no
// targets; hidden or invisible groups are not searched.
std::optional<CursorVariant> hoverVariantAt(const Rect& cursorFrame, const TweenScene& scene, double t,
                                            const LayerResolver& resolve = pureResolver());

// For a cursor layer (evaluated so far) whose parent lies at `absoluteOrigin` in the scene: its
// cursorVariant replaced by the hover override under it, unless a cursorVariant keyframe of the
// layer lies at or before t. Any other layer comes back unchanged.
Layer applyHoverOverride(Layer layer, Point absoluteOrigin, const TweenScene& scene, double t,
                         const LayerResolver& resolve = pureResolver());

} // namespace knt
