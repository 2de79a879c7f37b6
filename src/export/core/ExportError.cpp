#include "export/core/ExportError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace knt::exporter {

std::string describeExportError(ExportError::Kind kind, const std::string& message)
{
    switch (kind) {
    case ExportError::Kind::writeFailed:
        return "Export failed: " + message;
    case ExportError::Kind::cannotCreateWriter:
        return "Couldn't create the video writer.";
    case ExportError::Kind::cannotCreatePixelBufferPool:
        return "Couldn't allocate a pixel buffer pool.";
    case ExportError::Kind::userCancelled:
        return "Export cancelled.";
    }
    return "Export failed: " + message;
}

ExportError::ExportError(Kind kind, std::string message)
    : std::runtime_error(describeExportError(kind, message))
    , m_kind(kind)
    , m_message(kind == Kind::writeFailed ? std::move(message) : std::string())
{ }

std::string describeAvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0)
        return "unknown error — (FFmpeg #" + std::to_string(code) + ")";
    return std::string(text) + " \u2014 (FFmpeg #" + std::to_string(code) + ")";
}

} // namespace knt::exporter
