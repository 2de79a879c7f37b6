#include "export/gpu/GPUExportError.h"

namespace knt::gpu {

GPUExportError GPUExportError::pixelBufferPoolFailed(int status)
{
    return {Kind::pixelBufferPoolFailed, "Frame buffer pool: " + std::to_string(status)};
}

GPUExportError GPUExportError::writerSetupFailed(const std::string& message)
{
    return {Kind::writerSetupFailed, "Video writer setup: " + message};
}

GPUExportError GPUExportError::appendFailed(long long frameIndex, const std::string& message)
{
    return {Kind::appendFailed, "Append failed at frame " + std::to_string(frameIndex) + ": " + message};
}

GPUExportError GPUExportError::noOpenGLDevice()
{
    return {Kind::noOpenGLDevice, "No OpenGL device available."};
}

GPUExportError GPUExportError::textureAllocFailed()
{
    return {Kind::textureAllocFailed, "Couldn't make a texture for the frame."};
}

GPUExportError GPUExportError::cancelled()
{
    return {Kind::cancelled, "GPU export cancelled."};
}

} // namespace knt::gpu
