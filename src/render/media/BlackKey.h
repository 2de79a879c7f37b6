#pragma once

// The black key: finds the window in a screenshot or screen-recording frame (a lit window on a dark
// surround, or a window on a light surround), shrinks the box by insets, rounds its corners and
// makes everything outside transparent. A manual crop can stand in for the detected box.

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace knt::media {

// The window box of a picture, in its pixels (origin top-left), or nothing when no sample qualifies.
// The picture is sampled at an integer step so that its shorter side is about 256 samples; the
// surround is dark when the brightest channel of the four corner samples sums below 512. On a dark
// surround a sample is window when its brightest channel exceeds `threshold`, on a light one when its
// darkest channel is below 255 - threshold. Transparent areas count as black.
std::optional<QRectF> detectWindowBBox(const QImage& image, int threshold = 80);

// The sampling step detectWindowBBox uses for a picture of this size.
int windowDetectionStep(int width, int height);

// The box a manual crop (unit rectangle, origin top-left) selects in a picture of `size` pixels:
// (x·W, y·H, max(w·W, 1), max(h·H, 1)). A crop with a negative width or height is normalised first.
QRectF manualCropBox(const QRectF& crop, QSizeF size);

// The picture with everything outside the box (shrunk by insetX left and right, insetY top and
// bottom) made transparent and the kept area's corners rounded by min(cornerRadius, half its
// shorter side). Same size as the input, Format_ARGB32_Premultiplied. No box, or a shrunk box
// without area, returns the picture unchanged (converted to that format).
QImage blackKeyMasked(const QImage& image, std::optional<QRectF> bbox, double insetX, double insetY,
                      double cornerRadius);

// What keys an image or a video frame.
struct KeySettings {
    bool enabled = false;             // black key on
    double insetX = 0.0;              // pixels off the left and right of the detected box
    double insetY = 0.0;              // pixels off the top and bottom
    double cornerRadius = 0.0;        // pixels of the picture
    std::optional<QRectF> manualCrop; // unit rectangle replacing detection (insets then 0)

    // Whether keying changes anything at all.
    bool active() const { return enabled || manualCrop.has_value(); }
    friend bool operator==(const KeySettings&, const KeySettings&) = default;
};

// Shortest decimal text that reads back as the same double, with at least one fractional digit for
// whole numbers ("0.0", "12.5", "0.1"). Used in cache keys.
std::string keyNumber(double value);

// "auto" without a crop, else "m:" x ":" y ":" width ":" height.
std::string cropKeyText(const std::optional<QRectF>& crop);

// Keys one picture: with a manual crop the crop box with no insets, else (when enabled) the
// detected window box with the insets; not active returns the picture as it is.
// `detectedBox`, when given, is used instead of detecting (video frames reuse one box per file).
QImage keyPicture(const QImage& image, const KeySettings& settings,
                  std::optional<std::optional<QRectF>> detectedBox = std::nullopt);

// Encoded image bytes, as documents hold them.
using ImageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Decodes embedded image bytes with an allocation limit (kImageAllocationLimitMB), honouring the
// file's orientation tag. A null image when the bytes are no image or too large.
QImage decodeImageBytes(const std::vector<std::uint8_t>& bytes);
inline constexpr int kImageAllocationLimitMB = 512;

// The cache key of a keyed image: "bk:" byte count ":" content hash ":" insetX ":" insetY ":"
// cornerRadius ":" crop text. `enabled` is not part of it: a disabled key without a crop never
// reaches the cache.
std::string keyedImageCacheKey(const std::vector<std::uint8_t>& bytes, const KeySettings& settings);

// Process-wide, thread-safe LRU cache of keyed images, bounded by the bytes of its pictures.
class BlackKeyedImageCache {
public:
    static BlackKeyedImageCache& shared();

    std::optional<QImage> find(const std::string& key);
    void insert(const std::string& key, const QImage& image);
    void clear();
    void setCapacityBytes(std::int64_t bytes);
    std::int64_t capacityBytes() const;
    std::size_t count() const;

    static constexpr std::int64_t kDefaultCapacityBytes = 384ll * 1024 * 1024;

private:
    BlackKeyedImageCache();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The picture an image layer shows: undecodable bytes give a null image; a key that is not active
// gives the decoded image; otherwise the keyed picture, taken from and stored in
// BlackKeyedImageCache. Decoding, detection and masking run on the calling thread: the canvas calls
// it from a worker (KeyedImageBaker), the export on its own thread.
QImage bakeKeyedImage(const ImageBytes& bytes, const KeySettings& settings);

// Detected window boxes of video files, process-wide and lock-guarded, bounded (LRU). An entry
// belongs to one version of a file (path, size and modification time), so a file replaced at the
// same path is measured again; a frame without a window is remembered as "no box" for that version.
class VideoBBoxCache {
public:
    static VideoBBoxCache& shared();
    // Outer nothing: not measured yet; inner nothing: measured, no window.
    std::optional<std::optional<QRectF>> find(const std::string& fileKey);
    void insert(const std::string& fileKey, std::optional<QRectF> box);
    void clear();

    static constexpr std::size_t kCapacity = 256;

private:
    VideoBBoxCache();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The window box of the video at `path` as displayed: detection (threshold 80) on the frame at 0.5 s
// (tolerance 1/30 s), done once per version of the file. Nothing when the file cannot be read or the
// frame shows no window. Opens its own decoder; callable from any thread.
std::optional<QRectF> detectVideoBBox(const std::string& path);

// A video frame keyed for a layer's settings: the manual crop, else (black key on) the file's window
// box (detectVideoBBox) with the insets. The canvas and the export both key through it.
QImage keyVideoFrame(const QImage& frame, const std::string& path, const KeySettings& settings);

} // namespace knt::media
