#pragma once

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace knt {
struct Layer;
} // namespace knt

namespace knt::exporter {

// The soundtrack of one export (the document's music bed).
struct ExportAudio {
    std::string path;         // audio file (a local path or a "file://" URL)
    double startOffset = 0.0; // position in the file that plays at output time 0
    double duration = 0.0;    // longest stretch of the file to use
    double fadeOutLast = 0.0; // fade to silence over the end of the used stretch; <= 0 for none
    float volume = 1.0f;      // gain (1 = unchanged)
};

// The audio of one video clip placed on the output time line.
struct VideoAudioClip {
    std::string path;         // movie file whose audio track is used
    double outputStart = 0.0; // output time at which the clip's audio begins
    double sourceStart = 0.0; // position in the file that plays at outputStart
    double duration = 0.0;    // length of the clip's audio
    float volume = 1.0f;
};

// A one-way cancellation request, set from any thread and read by the export.
class CancelToken {
public:
    void cancel() { m_flag.store(true, std::memory_order_release); }
    bool isCancelled() const { return m_flag.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_flag{false};
};

// Progress (0…1, after every written frame) and preview frames (every sixth frame), both called on
// the thread that runs the export, in frame order.
struct ExportCallbacks {
    std::function<void(double)> progress;
    std::function<void(const QImage&)> preview;
};

// What a frame renderer is asked to draw into.
struct FrameSpec {
    QSize size; // output pixels (W × H)
    // Output pixels per scene unit of the export's reference scene (the first of a list); a renderer
    // fitting a scene of another size into the frame works out its own scale.
    double outputScale = 1.0;
    // The scene's top-level layers as shared, unchanging copies (SharedLayers, from the export's
    // ExportScenes), which the frame's draw list shares instead of copying them; null: none.
    const std::vector<std::shared_ptr<const Layer>>* layers = nullptr;
};

// Largest side of an exported movie, in pixels.
inline constexpr int kMaxOutputSide = 8192;

// The output scale actually used: values below 1 are kept (raised to 0.1), everything else
// (above 1, NaN) is 1. An export never scales up.
double effectiveOutputScale(double outputScale);

// One side of the output: round(scale × side) (halves away from zero), at least 2, made even by
// rounding down. Non-finite or huge inputs give a value above kMaxOutputSide, which the export refuses.
int outputSide(double sceneSide, double outputScale);

// Both sides for a scene size and an output scale.
QSize outputPixelSize(double sceneWidth, double sceneHeight, double outputScale);

// The frame rate used for an export: the scene's fps, at least 1.
int effectiveFps(int fps);

// Frame count for a length in seconds: round(length × fps) (halves away from zero), at least 1.
std::int64_t frameCountFor(double length, int fps);

} // namespace knt::exporter
