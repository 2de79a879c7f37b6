#pragma once

// Small queries and one tidy-up operation on a layer. Stateless; safe on any thread.

#include "model/Keyframe.h"
#include "model/Layer.h"

#include <optional>
#include <set>
#include <vector>

namespace knt {

// Whether the layer shows at scene time t: a video layer needs a clip with sceneStart < sceneEnd
// containing t; a layer without spans shows throughout, otherwise some span must contain t (ends
// included). isHidden plays no part.
bool isVisible(const Layer& layer, double t);

// Whether t falls into the hold after a keyframe (k.time ≤ t ≤ min(k.time + wait, next.time)),
// per property. `properties`: only those properties; nullopt means all.
bool isInWait(const Layer& layer, double t,
              const std::optional<std::set<AnimatableProperty>>& properties = std::nullopt);

// A group's children front first; nullopt when the layer is not a group.
std::optional<std::vector<Layer>> outlineChildren(const Layer& layer);

// Refits a free line's box to its points (stroke and arrowheads included): moves the transform by
// the padded top-left corner, shifts the points against it and sets the size (at least 1 × 1).
// Other layers, preset shapes and lines without points are left alone.
void normalizeLineBounds(Layer& layer);

} // namespace knt
