#pragma once

#include "export/gpu/GpuSceneBuilder.h"
#include "model/Layer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace knt::media {
class ExportVideoFrames;
} // namespace knt::media

namespace knt {
struct TweenScene;
struct DrawNode;
} // namespace knt

namespace knt::gpu {

// Builds the compositing tree of a scene at a time from its draw list, framed as the CPU path
// frames it (letterbox fit, full-screen zoom framing and fade, picture-in-picture cards above every
// layer): the letterbox and background as solid nodes, then one node per evaluated layer.
//
// A plain layer's body, with its drop shadow, is drawn by the shared scene painter into a bitmap
// aligned with the output pixels, so a frame shows what the CPU path draws; a group becomes a node
// composited as a whole (group opacity applied once, its glow a blurred halo of the whole group); a
// pulse glow is a halo the compositor blurs from the body; radiate rings and picture-in-picture
// pieces are drawn by the scene painter over the frame.
//
// Bitmaps are cached from frame to frame: a layer whose evaluated state and placement have not
// changed (and whose body does not move with time) is not drawn again, and the compositor uploads
// its picture once. Video frames come from decoders of the builder's own, read forward frame by
// frame. One tree builder serves one thread; an export may run several, each on its own frames.
class GpuLayerTree : public GpuSceneBuilder {
public:
    GpuLayerTree();
    ~GpuLayerTree() override;

    GpuNode buildSceneLayer(const TweenScene& scene, double time, int pixelWidth, int pixelHeight) override;
    GpuNode buildSharedSceneLayer(const TweenScene& scene, const SharedLayers* layers, double time, int pixelWidth,
                                  int pixelHeight) override;

    // Bodies drawn by the painter so far, and bitmaps kept for reuse (for tests of the cache).
    std::uint64_t rasterisedCount() const { return m_rasterised; }
    std::size_t cachedRasterCount() const { return m_cache.size(); }

private:
    struct CachedRaster;
    struct Build;

    void buildNodes(Build& build, const std::vector<DrawNode>& nodes, std::vector<GpuNode>& out,
                    const std::string& keyPrefix);
    void evict();

    std::unique_ptr<media::ExportVideoFrames> m_videoFrames; // this export's own video decoders
    std::unordered_map<std::string, CachedRaster> m_cache;
    std::uint64_t m_generation = 0;
    std::uint64_t m_rasterised = 0;
    std::size_t m_cacheBytes = 0;
};

std::unique_ptr<GpuSceneBuilder> makeDefaultSceneBuilder();

} // namespace knt::gpu
