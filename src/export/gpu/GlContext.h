#pragma once

#include <memory>
#include <string>

namespace knt::gpu {

// One OpenGL 3.3 core context on EGL's surfaceless platform: no window, no display server.
// On machines without a GPU, Mesa's llvmpipe serves it. A context belongs to the thread that made
// it current; every export makes its own and shares nothing with another export.
class GlContext {
public:
    // Makes the context and makes it current on the calling thread. Returns null, with a reason in
    // *why when given, when the platform offers no usable OpenGL device.
    static std::unique_ptr<GlContext> create(std::string* why = nullptr);
    ~GlContext();

    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool makeCurrent();
    void doneCurrent();

    // GL_RENDERER of the context ("llvmpipe (LLVM …)" on a machine without a GPU).
    std::string renderer() const { return m_renderer; }

private:
    GlContext() = default;

    void* m_display = nullptr;
    void* m_context = nullptr;
    std::string m_renderer;
};

} // namespace knt::gpu
