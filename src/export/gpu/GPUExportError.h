#pragma once

#include <stdexcept>
#include <string>

namespace knt::gpu {

// The error of the GPU export path. Each kind has a fixed English description.
class GPUExportError : public std::runtime_error {
public:
    enum class Kind {
        pixelBufferPoolFailed, // "Frame buffer pool: <status>"
        writerSetupFailed,     // "Video writer setup: <message>"
        appendFailed,          // "Append failed at frame <i>: <message>"
        noOpenGLDevice,        // "No OpenGL device available."
        textureAllocFailed,    // "Couldn't make a texture for the frame."
        cancelled,             // "GPU export cancelled."
    };

    static GPUExportError pixelBufferPoolFailed(int status);
    static GPUExportError writerSetupFailed(const std::string& message);
    static GPUExportError appendFailed(long long frameIndex, const std::string& message);
    static GPUExportError noOpenGLDevice();
    static GPUExportError textureAllocFailed();
    static GPUExportError cancelled();

    Kind kind() const { return m_kind; }
    std::string description() const { return what(); }

private:
    GPUExportError(Kind kind, const std::string& description) : std::runtime_error(description), m_kind(kind) { }
    Kind m_kind;
};

} // namespace knt::gpu
