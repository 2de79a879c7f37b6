#pragma once

// Picture-in-picture: the zoom layer of a rendition, the layers a viewport shows, and the mapping
// of the scene into a rendition.

#include "model/Geometry.h"
#include "model/Layer.h"
#include "model/Uuid.h"

#include <vector>

namespace knt {

bool isPipZoom(const Layer& layer);

// The picture-in-picture zoom layer of which the layer `id` is a direct child, searched depth-first
// in array order through `layers` and all descendants; nullptr when there is none.
const Layer* findPIPParentZoom(const Uuid& id, const std::vector<Layer>& layers);

// The layers without picture-in-picture zoom layers (and their descendants), at every depth.
std::vector<Layer> filteredLayers(const std::vector<Layer>& layers);

// Where the scene lies inside a rendition: scene point p at (originX + p.x·scale, originY + p.y·scale),
// in units of `outerScale` per rendition box unit.
struct PipInnerFit {
    double originX = 0;
    double originY = 0;
    double scale = 1;
    Size size; // the viewport, at least 1 × 1 box units times outerScale
};

// `parent`: the zoom layer resolved at the time (its position and width count); `childSize`: the
// rendition's size. The source rectangle's width fills the rendition's width.
PipInnerFit pipInnerFit(const Layer& parent, Size childSize, double outerScale = 1);

} // namespace knt
