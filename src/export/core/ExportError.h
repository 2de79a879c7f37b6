#pragma once

#include <stdexcept>
#include <string>

namespace knt::exporter {

// The error of an export. Each kind has a fixed English description; `writeFailed` carries a message.
class ExportError : public std::runtime_error {
public:
    enum class Kind {
        writeFailed,
        cannotCreateWriter,
        cannotCreatePixelBufferPool,
        userCancelled,
    };

    explicit ExportError(Kind kind, std::string message = {});

    static ExportError writeFailed(std::string message) { return ExportError(Kind::writeFailed, std::move(message)); }
    static ExportError cancelled() { return ExportError(Kind::userCancelled); }

    Kind kind() const { return m_kind; }
    // The message of `writeFailed` (empty for the other kinds).
    const std::string& message() const { return m_message; }
    // "Export failed: <message>", "Couldn't create the video writer.", "Couldn't allocate a pixel
    // buffer pool." or "Export cancelled.".
    std::string description() const { return what(); }

private:
    Kind m_kind;
    std::string m_message;
};

std::string describeExportError(ExportError::Kind kind, const std::string& message);

// Readable text of an FFmpeg error code: "<text> — (FFmpeg #<code>)".
std::string describeAvError(int code);

} // namespace knt::exporter
