#pragma once

// Building image and video layers from files (linked videos carry a file bookmark,
// render/media/FileBookmark.h). Nothing here touches a document: callers place, insert and record.

#include "model/Layer.h"

#include <limits>
#include <optional>
#include <string>

namespace knt {

namespace MediaImport {

enum class MediaKind { none, image, video };

// Decided by the lower-cased extension alone: png jpg jpeg gif tiff tif bmp heic heif webp avif
// are images, mov mp4 m4v avi mkv are videos.
MediaKind classify(const std::string& path);

// Largest image file read whole.
inline constexpr std::int64_t kMaxImageFileBytes = 256ll * 1024 * 1024;

struct ImageResult {
    std::optional<Layer> layer;
    std::string error; // why there is no layer
};

// An image layer embedding the file's bytes unchanged: named after the file without its last
// extension, sized to its pixels (1 pixel = 1 point) fitted to the scene width, centred. Local
// regular files only; files over kMaxImageFileBytes and images that do not decode give an error.
ImageResult imageLayer(const std::string& path, double sceneWidth, double sceneHeight, double sceneDuration);

// A video layer linking the file by path and bookmark, with one clip from 0 to the shorter of the
// scene and the movie. A file that cannot be opened as a local movie still gives a layer
// (1280 × 720, 0.001 s, no bookmark when none can be made).
Layer videoLayer(const std::string& path, double sceneWidth, double sceneHeight, double sceneDuration);

// Duration (seconds; NaN when the file cannot be opened as a movie, 0 when it opens but tells no
// length) and displayed size (empty without a video stream).
struct VideoProbe {
    double duration = std::numeric_limits<double>::quiet_NaN();
    double width = 0;
    double height = 0;
};
VideoProbe probeVideo(const std::string& path);

// The size of a layer whose media is replaced, keeping its width.
Size sizePreservingWidth(double currentWidth, Size natural);

// A non-negative number rounded to the nearest whole number, halves away from zero.
double roundHalfAway(double value);

} // namespace MediaImport
} // namespace knt
