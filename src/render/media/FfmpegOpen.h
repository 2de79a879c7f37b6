#pragma once

#include <string>

struct AVFormatContext;

namespace knt::media {

// Opens a local media file for demuxing. Paths come from documents, so only regular files on the
// local file system are accepted: URLs ("http://…", "pipe:0", …), FIFOs, devices and directories
// are refused before FFmpeg sees them, FFmpeg itself is limited to the "file" protocol, and
// playlist or concat demuxers (which would open further paths) are refused.
// A "file://" URL is accepted and turned into its path.
// Returns nullptr and fills `error` (when given) on refusal or failure.
// The caller owns the context: it holds it in an InputFormat (FfmpegHandles.h), which closes it.
AVFormatContext* openLocalInput(const std::string& path, std::string* error = nullptr);

// The local path a document's video or audio reference names: a "file://" URL becomes its path,
// a plain path stays as it is; anything with another scheme gives an empty string.
std::string localPathFromReference(const std::string& reference);

} // namespace knt::media
