#pragma once

// Helpers of the export tests: a simple frame renderer and movie inspection through ffprobe/ffmpeg.

#include "export/core/FrameRenderer.h"
#include "model/Scene.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace knt::test {

// Fills the scene background and draws each top-level rectangle layer as a square of its fill
// colour; its x follows the layer's "x" keyframes linearly (else transform.x). Scene units map to
// the frame by stretching.
class SquareRenderer : public exporter::FrameRenderer {
public:
    QImage renderFrame(const TweenScene& scene, double sceneTime, const exporter::FrameSpec& spec) override;
    int maxConcurrency() const override { return concurrency; }

    int concurrency = 4;
    std::atomic<int> calls{0};
    // Called at the start of every renderFrame (from worker threads).
    std::function<void(double sceneTime)> onRender;
};

// A solid scene of the given size, background colour and duration.
TweenScene solidScene(double width, double height, std::int64_t fps, double duration, QColor background);

// A red square of `side` scene units moving from x0 at t0 to x1 at t1 (then resting), at y.
Layer movingSquare(double side, double y, double x0, double t0, double x1, double t1);

struct ProbeResult {
    bool ok = false;
    std::string videoCodec;
    int width = 0;
    int height = 0;
    std::string frameRate;
    std::int64_t frames = 0;
    std::string pixFmt;
    std::string colorSpace;
    bool hasAudio = false;
    std::string audioCodec;
    double audioDuration = 0;
    double videoDuration = 0;
};

// Streams and frame count of a movie (ffprobe, counting frames).
ProbeResult probeMovie(const QString& path);

// Frame `index` of a movie decoded to RGB (ffmpeg).
QImage decodeFrame(const QString& path, int index, QSize size);

// The left channel of the movie's audio decoded to float samples at `rate` Hz (ffmpeg).
std::vector<float> decodeAudio(const QString& path, int rate);

// Writes a 16-bit PCM WAV file with a sine tone.
void writeSineWav(const QString& path, double seconds, int rate, int channels, double frequency, double amplitude);

// Names of temporary movies ("kinetrope-export-…", "kinetrope-gpu-…") left in a directory.
QStringList leftoverTempFiles(const QString& dir);

} // namespace knt::test
