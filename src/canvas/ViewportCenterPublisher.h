#pragma once

// The scene point under the centre of the canvas evaluated last, for the layer panel's add actions
// (none until a canvas with a size has painted; readers then use the middle of the scene).

#include "model/Geometry.h"

#include <optional>

namespace knt {

class ViewportCenterPublisher {
public:
    static ViewportCenterPublisher& shared();
    std::optional<Point> sceneCenter; // main thread only
};

} // namespace knt
