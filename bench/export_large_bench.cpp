// Exporting a scene of many layers: frames per second and peak memory of the CPU export path on a
// 1920 × 1080, 60 fps scene of N layers, through the whole pipeline (worker threads, conversion,
// H.264 encoding).
//
//   knt_export_large_bench <layers> [full|static] [--frames F] [--copied] [--workers W]
//
// full (the default): the layers of tools/LargeDocument.h (x and opacity keyframes, a span, a
//   pulse): every layer is resolved at every frame.
// static: the same layers without keyframes, spans or pulses: evaluation leaves them as stored.
// --copied: every frame's draw list copies the layers it draws, as exports did before their draw
//   lists shared the layers of the export's own copy of the scene (for comparison).
// Run each mode in a process of its own: the peak is the process's.

#include "BenchSupport.h"
#include "LargeDocument.h"
#include "ProcessMemory.h"

#include "export/core/ExportError.h"
#include "export/core/Exporter.h"
#include "export/cpu/CpuFrameRenderer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace knt;
using namespace knt::exporter;

namespace {

TweenScene largeScene(int count, bool full, int frames)
{
    TweenScene scene = makeLargeDocument(count).scenes.front();
    scene.fps = 60;
    scene.duration = double(frames) / scene.fps;
    if (!full) {
        for (Layer& layer : scene.layers) {
            layer.keyframes.clear();
            layer.spans.clear();
            layer.pulses.clear();
        }
    }
    return scene;
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenPlatform();
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);

    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <layers> [full|static] [--frames F] [--copied] [--workers W]\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[1]);
    bool full = true;
    bool copied = false;
    int frames = 30;
    int workers = 0;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "static"))
            full = false;
        else if (!std::strcmp(argv[i], "full"))
            full = true;
        else if (!std::strcmp(argv[i], "--copied"))
            copied = true;
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--workers") && i + 1 < argc)
            workers = std::max(0, std::atoi(argv[++i]));
    }

    const TweenScene scene = largeScene(count, full, frames);
    const double baseMB = bench::residentMB();
    const QString out =
        QDir::tempPath() + QStringLiteral("/knt-export-large-%1.mp4").arg(QCoreApplication::applicationPid());
    cpu::CpuFrameRenderer renderer;
    ExportOptions options;
    options.maxWorkers = workers;

    const auto start = std::chrono::steady_clock::now();
    try {
        if (copied) {
            // The frames as exports drew them before: the scene copied once, each frame's draw list
            // copying every layer it draws.
            const TweenScene copy = scene;
            const SceneFrameTiming timing = sceneFrameTiming(copy, 0);
            const QSize size = outputPixelSize(copy.width, copy.height, 1);
            exportFrames(
                out.toStdString(), size, timing.fps, timing.frameCount, options, renderer.maxConcurrency(),
                [&](std::int64_t i) {
                    return renderSceneFrame(copy, double(i) / timing.fps, timing.fps, size, 1, renderer);
                },
                {}, nullptr);
        } else {
            exportMP4(scene, out.toStdString(), options, renderer);
        }
    } catch (const ExportError& e) {
        std::fprintf(stderr, "export failed: %s\n", e.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QFile::remove(out);
    std::printf("%d %s layers, %d frames 1920x1080, layers %s: %.2f s, %.2f frames/s; peak %.0f MB (%.0f MB before "
                "the export)\n",
                count, full ? "full" : "static", frames, copied ? "copied per frame" : "shared", seconds,
                frames / seconds, bench::statusMB("VmHWM:"), baseMB);
    return 0;
}
