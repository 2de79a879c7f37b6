#pragma once

#include "export/gpu/GpuNode.h"
#include "render/eval/SceneEvaluator.h"

namespace knt {
struct TweenScene;
} // namespace knt

namespace knt::gpu {

// Makes the node tree of one scene at one scene time, fitted into an output of pixelWidth ×
// pixelHeight pixels: an opaque root covering the whole output (letterbox bands and background
// included). One builder serves one export on one thread; it may keep caches (video readers,
// rasterised bodies) from frame to frame.
class GpuSceneBuilder {
public:
    virtual ~GpuSceneBuilder() = default;
    virtual GpuNode buildSceneLayer(const TweenScene& scene, double time, int pixelWidth, int pixelHeight) = 0;
    // The same, the scene's draw list sharing `layers` (its top-level layers as SharedLayers, from
    // the export's ExportScenes; null: none) instead of copying them. By default they are not shared.
    virtual GpuNode buildSharedSceneLayer(const TweenScene& scene, const SharedLayers* layers, double time,
                                          int pixelWidth, int pixelHeight)
    {
        (void)layers;
        return buildSceneLayer(scene, time, pixelWidth, pixelHeight);
    }
};

} // namespace knt::gpu
