#include "render/eval/PipViewport.h"

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

// Extents below one unit count as one; an undefined or infinite extent counts as one as well.
double atLeastOne(double v)
{
    return std::isfinite(v) ? std::max(v, 1.0) : 1.0;
}

} // namespace

bool isPipZoom(const Layer& layer)
{
    return layer.kind == LayerKind::zoom && layer.zoomType == ZoomType::pictureInPicture;
}

const Layer* findPIPParentZoom(const Uuid& id, const std::vector<Layer>& layers)
{
    for (const Layer& layer : layers) {
        if (isPipZoom(layer) &&
            std::any_of(layer.children.begin(), layer.children.end(), [&](const Layer& c) { return c.id == id; }))
            return &layer;
        if (const Layer* found = findPIPParentZoom(id, layer.children))
            return found;
    }
    return nullptr;
}

std::vector<Layer> filteredLayers(const std::vector<Layer>& layers)
{
    std::vector<Layer> out;
    out.reserve(layers.size());
    for (const Layer& layer : layers) {
        if (isPipZoom(layer))
            continue;
        Layer copy = layer;
        copy.children = filteredLayers(layer.children);
        out.push_back(std::move(copy));
    }
    return out;
}

PipInnerFit pipInnerFit(const Layer& parent, Size childSize, double outerScale)
{
    const double pw = atLeastOne(parent.size.width);
    const double cw = atLeastOne(childSize.width);
    const double ch = atLeastOne(childSize.height);
    const double k = cw / pw * outerScale;
    PipInnerFit fit;
    fit.scale = k;
    fit.originX = -parent.transform.x * k;
    fit.originY = -parent.transform.y * k;
    fit.size = {cw * outerScale, ch * outerScale};
    return fit;
}

} // namespace knt
