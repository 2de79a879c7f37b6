#pragma once

#include "export/gpu/GpuNode.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace knt::gpu {

// Composites node trees with OpenGL 3.3 core into offscreen framebuffers and reads the result back.
// Needs the owning GlContext current on the calling thread for its whole life; holds its programs,
// its framebuffer pool and a texture cache keyed by QImage::cacheKey (pictures that stay the same
// from frame to frame are uploaded once).
class Compositor {
public:
    static std::unique_ptr<Compositor> create(std::string* why = nullptr);
    ~Compositor();

    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // One output frame of size pixels: the sub-frames are composited one by one over transparent
    // black and averaged with equal weights (motion blur); a single sub-frame is the frame itself.
    // Returns a Format_ARGB32_Premultiplied image, or a null image when GL fails.
    QImage render(std::span<const GpuNode> subFrames, QSize size);
    QImage render(const GpuNode& root, QSize size) { return render(std::span<const GpuNode>(&root, 1), size); }

    // Pictures uploaded and still cached (for tests of the cache).
    std::size_t cachedTextureCount() const;

private:
    Compositor();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace knt::gpu
