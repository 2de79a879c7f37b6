// Export benchmark: a 1920 × 1080, 60 fps, 10 s scene exported through the whole pipeline
// (parallel rendering, conversion, H.264 encoding), against encoding the same, already rendered
// frames alone with the same encoder settings. The goal: the whole export reaches at least 85 % of
// the encode-only rate, i.e. rendering is hidden behind encoding.
//
// Usage: knt_export_bench [document.knt] [--seconds S] [--fps F] [--width W --height H] [--workers N]
//                         [--rounds R] [--draw-only N] [--forty-layers] [--write-document FILE]
// --draw-only N only draws N frames, on a thread of Qt's pool as the export's workers do (on N
// such threads with --workers N), and reports the time per frame (for profiling the drawing).
// --forty-layers uses a built-in busy scene of forty-odd animated layers instead of a document;
// --write-document FILE writes the chosen scene (with the size, rate and length given) as a
// document and stops, for timing the headless run on it.
// The document defaults to examples/showcase.knt (its first scene, as it is unless overridden);
// without one, a busy scene is built in code. Frames are drawn by the CPU export path's renderer.

#include "export/core/ExportError.h"
#include "export/core/Exporter.h"
#include "export/core/FramePipeline.h"
#include "export/core/MovieWriter.h"
#include "export/cpu/CpuFrameRenderer.h"
#include "export/gpu/ExporterGPU.h"
#include "model/Document.h"
#include "model/Scene.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QThreadPool>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace knt;
using namespace knt::exporter;

namespace {

// Builds 24 rectangle cards in eight rows of three columns. Each card slides right by 18 % of the
// width over a third of the length, from one of five staggered start times. Example at 1920 × 1080
// and 10 s: card 10 sits in row 10 % 8 = 2, so y = 2 × 135 + 10 = 280. Its column is 10 / 8 = 1,
// so x0 = 640. Its start is (10 % 5) × 10 / 6 = 0, so it moves from x 640 to 985.6 between 0 and
// 3.33 s.
TweenScene builtInScene(int width, int height, int fps, double seconds)
{
    TweenScene scene;
    scene.width = width;
    scene.height = height;
    scene.fps = fps;
    scene.duration = seconds;
    scene.background = ColorRGBA{0.95, 0.96, 0.98, 1};
    for (int i = 0; i < 24; ++i) {
        Layer layer;
        layer.name = "Card " + std::to_string(i + 1);
        layer.kind = LayerKind::rectangle;
        layer.size = Size{width * 0.16, height * 0.11};
        layer.transform.y = (i % 8) * height / 8.0 + 10;
        layer.fill = ColorRGBA{0.2 + 0.03 * i, 0.4, 0.9 - 0.02 * i, 1};
        // The latest start is 4/6 of the length, and each move lasts a third, so every move ends
        // by the scene's end (4/6 + 1/3 = 1).
        double start = (i % 5) * seconds / 6;
        double x0 = (i / 8) * width / 3.0;
        layer.keyframes.push_back(Keyframe(AnimatableProperty::x, start, KeyValue::number(x0)));
        layer.keyframes.push_back(
            Keyframe(AnimatableProperty::x, start + seconds / 3, KeyValue::number(x0 + width * 0.18)));
        scene.layers.push_back(layer);
    }
    return scene;
}

// A busy product-UI scene of forty-odd animated layers: a window with a deep shadow, two groups
// (sidebar rows; tiles with shadows), texts typing on, lines drawing on, dots moving with pulses,
// turning cards and a cursor; the animation spreads over `seconds`.
TweenScene fortyLayerScene(int width, int height, int fps, double seconds)
{
    // Builds 33 top-level layers, two of them groups holding 10 more: one window, the sidebar and
    // tiles groups, 8 texts, 6 lines, 12 dots, 3 cards and one cursor.
    TweenScene scene;
    scene.width = width;
    scene.height = height;
    scene.fps = fps;
    scene.duration = seconds;
    scene.background = ColorRGBA{0.93, 0.94, 0.97, 1};
    // Every position and size below is written for 1920 × 1080 and scaled by these factors. At
    // 1280 × 720 both are 2/3, so a design x of 260 becomes 173.3.
    const double sx = width / 1920.0, sy = height / 1080.0;
    auto at = [&](Layer& l, double x, double y, double w, double h) {
        l.transform.x = x * sx;
        l.transform.y = y * sy;
        l.size = Size{w * sx, h * sy};
    };
    // `from` and `to` are fractions of the length, while the in effect always lasts 0.6 s and the
    // out effect 0.4 s, whatever the length.
    auto span = [&](Layer& l, double from, double to, SpanEffectKind in, SpanEffectKind out) {
        TimeSpan s;
        s.start = from * seconds;
        s.end = to * seconds;
        SpanEffect a;
        a.kind = in;
        a.duration = 0.6;
        SpanEffect b;
        b.kind = out;
        b.duration = 0.4;
        s.effects = {a, b};
        l.spans.push_back(s);
    };
    // The time is a fraction of the length; the value is taken as given, so callers pass pixel
    // values already multiplied by `sx` or `sy`.
    auto key = [&](Layer& l, AnimatableProperty p, double when, double value) {
        l.keyframes.push_back(Keyframe(p, when * seconds, KeyValue::number(value)));
    };

    Layer window;
    window.name = "Window";
    at(window, 260, 140, 1400, 800);
    window.fill = ColorRGBA{1, 1, 1, 1};
    window.cornerRadius = 24;
    window.shadow = ShadowPreset::high;
    // The window's span covers the whole length, from 0 to 1.
    span(window, 0, 1, SpanEffectKind::fadeIn, SpanEffectKind::fadeOut);
    scene.layers.push_back(window);

    Layer sidebar;
    sidebar.name = "Sidebar";
    sidebar.kind = LayerKind::group;
    at(sidebar, 280, 220, 240, 360);
    // The six rows are stacked 56 design units apart in a vertically laid-out group. The group's x
    // is keyed from 120 to 280 design units between 5 % and 20 % of the length.
    sidebar.groupLayout = GroupLayout::vertical;
    for (int i = 0; i < 6; ++i) {
        Layer row;
        row.name = "Row " + std::to_string(i + 1);
        at(row, 0, i * 56, 220, 44);
        row.fill = ColorRGBA{0.88 - 0.02 * i, 0.91, 0.98, 1};
        row.cornerRadius = 10;
        sidebar.children.push_back(row);
    }
    key(sidebar, AnimatableProperty::x, 0.05, 120 * sx);
    key(sidebar, AnimatableProperty::x, 0.2, 280 * sx);
    scene.layers.push_back(sidebar);

    Layer tiles;
    tiles.name = "Tiles";
    tiles.kind = LayerKind::group;
    at(tiles, 560, 420, 1000, 200);
    // Four tiles 250 units apart, alternately 160 and 190 high. Tile i fades from opacity 0 to 1
    // between (0.1 + 0.05 i) and (0.2 + 0.05 i) of the length; tile 3 fades between 25 % and 35 %.
    for (int i = 0; i < 4; ++i) {
        Layer tile;
        tile.name = "Tile " + std::to_string(i + 1);
        at(tile, i * 250, 0, 230, 160 + 30 * (i % 2));
        tile.fill = ColorRGBA{0.3 + 0.15 * i, 0.5, 0.95 - 0.1 * i, 1};
        tile.cornerRadius = 16;
        tile.shadow = ShadowPreset::low;
        key(tile, AnimatableProperty::opacity, 0.1 + 0.05 * i, 0);
        key(tile, AnimatableProperty::opacity, 0.2 + 0.05 * i, 1);
        tiles.children.push_back(tile);
    }
    scene.layers.push_back(tiles);

    const char* texts[] = {"Dashboard",       "Revenue is up 24% this quarter", "Active users", "Settings",
                           "Export finished", "Share with your team",           "New message",  "All systems normal"};
    for (int i = 0; i < 8; ++i) {
        Layer text;
        text.name = texts[i];
        text.kind = LayerKind::text;
        text.text = texts[i];
        text.fontSize = i == 0 ? 48 : 26;
        text.textColor = ColorRGBA{0.1, 0.12, 0.2, 1};
        text.fill = ColorRGBA{0, 0, 0, 0};
        text.textAlignment = TextAlignment::left;
        // Two columns at x 560 and 1080, with rows 52 units apart from y 260. Text 0 is then moved
        // to its own title box at 560, 180.
        at(text, 560 + (i % 2) * 520, 260 + (i / 2) * 52, 500, 48);
        if (i == 0) {
            at(text, 560, 180, 700, 64);
        }
        // Spans start 5 % of the length apart. Odd texts type on and even ones slide in from the
        // left, and all fade out. Text 7 shows from 35 % to 95 %.
        span(text, 0.05 * i, 0.6 + 0.05 * i, i % 2 ? SpanEffectKind::typeOn : SpanEffectKind::slideInLeft,
             SpanEffectKind::fadeOut);
        // The y keys read the already placed y, so the title moves from 180 and the others from
        // their row, each 20 units lower between 50 % and 70 %.
        key(text, AnimatableProperty::y, 0.5, text.transform.y);
        key(text, AnimatableProperty::y, 0.7, text.transform.y + 20 * sy);
        scene.layers.push_back(text);
    }

    for (int i = 0; i < 6; ++i) {
        Layer line;
        line.name = "Line " + std::to_string(i + 1);
        line.kind = LayerKind::line;
        // Two rows of three lines at y 660 and 780. The shape cycles wave, arc, freeform with i %
        // 3, and the even lines end in an arrow.
        at(line, 560 + (i % 3) * 330, 660 + (i / 3) * 120, 300, 80);
        line.stroke = ColorRGBA{0.2 + 0.1 * i, 0.3, 0.8, 1};
        line.strokeWidth = 4;
        line.lineShape = i % 3 == 0 ? LineShape::wave : i % 3 == 1 ? LineShape::arc : LineShape::freeform;
        // The points run from the box's top-left to its bottom-right corner, using the size that
        // `at` has already scaled.
        line.linePoints = {Point{0, 0}, Point{line.size.width, line.size.height}};
        line.lineArrowEnd = i % 2 == 0;
        span(line, 0.1 + 0.05 * i, 0.9, SpanEffectKind::drawOn, SpanEffectKind::eraseOff);
        scene.layers.push_back(line);
    }

    // Twelve dots, 110 units apart, alternating rectangle (even i) and ellipse (odd i), of size
    // 18, 24 or 30 by i % 3. Example i = 11: it is 30 units, rises from 980 to 790 between 10 %
    // and 40 %, and drifts from x 1510 to 1570 between 30 % and 80 %.
    for (int i = 0; i < 12; ++i) {
        Layer dot;
        dot.name = "Dot " + std::to_string(i + 1);
        dot.kind = i % 2 ? LayerKind::ellipse : LayerKind::rectangle;
        const double d = 18 + 6 * (i % 3);
        at(dot, 300 + i * 110, 980, d, d);
        dot.fill = ColorRGBA{0.95, 0.4 + 0.04 * i, 0.3, 1};
        dot.cornerRadius = 4;
        key(dot, AnimatableProperty::y, 0.1, 980 * sy);
        key(dot, AnimatableProperty::y, 0.4, (900 - 10 * i) * sy);
        key(dot, AnimatableProperty::x, 0.3, (300 + i * 110) * sx);
        key(dot, AnimatableProperty::x, 0.8, (360 + i * 110) * sx);
        for (double when : {0.25, 0.5, 0.75}) {
            Pulse pulse;
            // Three pulses at the quarter, half and three-quarter points, shifted 0.05 s later for
            // each further dot.
            pulse.time = when * seconds + 0.05 * i;
            dot.pulses.push_back(pulse);
        }
        scene.layers.push_back(dot);
    }

    for (int i = 0; i < 3; ++i) {
        Layer card;
        card.name = "Card " + std::to_string(i + 1);
        at(card, 1200 + i * 60, 560 + i * 40, 240, 160);
        card.fill = ColorRGBA{0.98, 0.98 - 0.1 * i, 0.9, 1};
        card.cornerRadius = 18;
        card.strokeWidth = 2;
        card.stroke = ColorRGBA{0.8, 0.82, 0.9, 1};
        card.shadow = ShadowPreset::medium;
        // The three cards overlap at 60 × 40 unit steps and turn from 0 to -6, 0 and 6 between 20
        // % and 50 % of the length.
        key(card, AnimatableProperty::rotation, 0.2, 0);
        key(card, AnimatableProperty::rotation, 0.5, -6 + 6 * i);
        scene.layers.push_back(card);
    }

    Layer cursor;
    cursor.name = "Cursor";
    cursor.kind = LayerKind::cursor;
    at(cursor, 900, 600, 48, 48);
    // The cursor travels from 900, 600 to 1300, 640 design units between 10 % and 50 % of the
    // length.
    key(cursor, AnimatableProperty::x, 0.1, 900 * sx);
    key(cursor, AnimatableProperty::x, 0.5, 1300 * sx);
    key(cursor, AnimatableProperty::y, 0.1, 600 * sy);
    key(cursor, AnimatableProperty::y, 0.5, 640 * sy);
    scene.layers.push_back(cursor);
    return scene;
}

// Processor time of the whole process (all threads), seconds.
double cpuSeconds()
{
    // User and system time are summed, seconds and microseconds apart; the microsecond sum may
    // pass one million, which the division by 1e6 absorbs.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

// Parses options and picks a scene. It then either writes that scene as a document, only draws
// frames, or runs the full comparison. The comparison covers CPU export against encode-only
// rounds, the two GPU entries, and per-frame costs on one thread.
int main(int argc, char** argv)
{
    // The caller's platform choice is kept; otherwise the offscreen platform lets the GUI
    // application start without a display, as in the headless run.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);

    // Size, rate and length stay empty unless given. Empty ones keep a loaded document's values,
    // or take 1920 × 1080, 60 fps and 10 s for the built scenes.
    std::optional<int> width, height, fps;
    std::optional<double> length;
    int workers = 0;
    int rounds = 3;
    int drawOnly = 0;
    std::string document;
    bool forty = false;
    std::string writeDocument;
    for (int i = 1; i < argc; ++i) {
        // Takes the following argument and skips it. At the end of the list it yields "0": a
        // trailing --fps gives 0, while --draw-only and --rounds are raised to 1. Text that
        // std::stod or std::stoi cannot read throws, and nothing here catches it.
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (!std::strcmp(argv[i], "--seconds"))
            length = std::stod(next());
        else if (!std::strcmp(argv[i], "--fps"))
            fps = std::stoi(next());
        else if (!std::strcmp(argv[i], "--width"))
            width = std::stoi(next());
        else if (!std::strcmp(argv[i], "--height"))
            height = std::stoi(next());
        else if (!std::strcmp(argv[i], "--workers"))
            workers = std::stoi(next());
        else if (!std::strcmp(argv[i], "--draw-only"))
            drawOnly = std::max(1, std::stoi(next()));
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::stoi(next()));
        else if (!std::strcmp(argv[i], "--forty-layers"))
            forty = true;
        else if (!std::strcmp(argv[i], "--write-document"))
            writeDocument = next();
        else
            document = argv[i];
    }

    std::optional<TweenScene> loaded;
    std::string source = "built-in scene (24 animated cards)";
    // Only without a path and without --forty-layers is the showcase looked for. The first
    // existing candidate is used: $KNT_SOURCE_DIR (or the current directory), then the compiled-in
    // source directory.
    if (document.empty() && !forty) {
        const char* root = std::getenv("KNT_SOURCE_DIR");
        for (QString candidate : {QString(root ? root : ".") + "/examples/showcase.knt",
                                  QString(KNT_BENCH_SOURCE_DIR) + "/examples/showcase.knt"}) {
            if (QFile::exists(candidate)) {
                document = candidate.toStdString();
                break;
            }
        }
    }
    if (!document.empty()) {
        QFile file(QString::fromStdString(document));
        // A file that cannot be opened, or one that decodes to no scenes, leaves `loaded` empty
        // without a message. Only a decode exception is reported. Either way the built scene is
        // used.
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray bytes = file.readAll();
            try {
                DecodedDocument decoded =
                    TweenDocument::decode(std::string_view(bytes.constData(), std::size_t(bytes.size())));
                if (!decoded.document.scenes.empty()) {
                    loaded = decoded.document.scenes.front();
                    source = document;
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "cannot read %s: %s; using the built-in scene\n", document.c_str(), e.what());
            }
        }
    }
    if (forty)
        source = "forty-layer scene (shadows, groups, text, lines, spans, pulses)";
    // A decoded scene is used as stored. Otherwise the chosen built scene is laid out at the
    // requested or default size, so its layer positions follow that size.
    TweenScene scene = loaded ? *loaded
        : forty ? fortyLayerScene(width.value_or(1920), height.value_or(1080), fps.value_or(60), length.value_or(10))
                : builtInScene(width.value_or(1920), height.value_or(1080), fps.value_or(60), length.value_or(10));
    // The overrides are applied again after the choice, so they also resize, retime or shorten a
    // loaded document's scene.
    if (width)
        scene.width = *width;
    if (height)
        scene.height = *height;
    if (fps)
        scene.fps = *fps;
    if (length)
        scene.duration = *length;
    // The length after all overrides, as printed and written.
    const double length_ = scene.duration;

    // Writes a one-scene document and stops. It returns 1 if the file cannot be opened or fewer
    // bytes are written than encoded.
    if (!writeDocument.empty()) {
        // The scene as a document of its own (for timing the headless run on it).
        TweenDocument out;
        out.scenes = {scene};
        const std::vector<std::uint8_t> bytes = out.encodedData();
        QFile file(QString::fromStdString(writeDocument));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size())) {
            std::fprintf(stderr, "cannot write %s\n", writeDocument.c_str());
            return 1;
        }
        std::printf("wrote %s: %s, %.1f s\n", writeDocument.c_str(), source.c_str(), length_);
        return 0;
    }

    // This one CPU renderer draws for the draw-only run, the prepared frames, the whole export and
    // the probes. The temporary movie is overwritten by each export and removed after the GPU
    // runs.
    cpu::CpuFrameRenderer renderer;
    const char* rendererName = "CPU export renderer";
    const QString out = QDir::tempPath() + "/knt-export-bench.mp4";
    // The timing supplies the start time, rate and frame count that every later loop uses.
    const SceneFrameTiming timing = sceneFrameTiming(scene, 0);
    const QSize size = outputPixelSize(scene.width, scene.height, 1.0);
    std::printf("export benchmark: %s, %s, %d x %d, %d fps, %.1f s = %lld frames, %u cores\n", source.c_str(),
                rendererName, size.width(), size.height(), timing.fps, length_,
                static_cast<long long>(timing.frameCount), std::thread::hardware_concurrency());

    if (drawOnly > 0) {
        // On a thread of Qt's pool, as the export's workers draw (Qt then fills on that thread alone).
        // With --workers N, N such threads draw at once (each N-th frame).
        const int threads = std::max(1, workers);
        QThreadPool::globalInstance()->setMaxThreadCount(
            std::max(QThreadPool::globalInstance()->maxThreadCount(), threads));
        // An untimed first frame keeps one-time set-up out of the measurement.
        renderSceneFrame(scene, timing.startTime, timing.fps, size, 1, renderer);
        const auto start = std::chrono::steady_clock::now();
        for (int w = 0; w < threads; ++w)
            QThreadPool::globalInstance()->start([&, w] {
                // Worker w draws frames w, w + threads, and so on. Example with 4 threads and 10
                // frames: worker 1 draws 1, 5 and 9. The frame's time wraps at the frame count (at
                // least 1), so more frames than the scene has repeat its times.
                for (int i = w; i < drawOnly; i += threads)
                    renderSceneFrame(
                        scene, timing.startTime + double(i % std::max<std::int64_t>(timing.frameCount, 1)) / timing.fps,
                        timing.fps, size, 1, renderer);
            });
        QThreadPool::globalInstance()->waitForDone();
        const double s = seconds(std::chrono::steady_clock::now() - start);
        // Example: 10 frames on 4 threads in 0.5 s give 0.5 × 1000 × 4 / 10 = 200 ms per frame per
        // thread, and 20 frames/s overall.
        std::printf("drawing on %d worker thread(s): %.2f ms per frame per thread, %.1f frames/s (%d frames)\n",
                    threads, s * 1000 * threads / drawOnly, drawOnly / s, drawOnly);
        return 0;
    }

    // The same frames, rendered and converted up front (not timed), for the encode-only runs.
    std::vector<PreparedFrame> frames(static_cast<std::size_t>(timing.frameCount));
    // One frame first, so that one-time set-up (fonts, decoders) is not timed.
    renderSceneFrame(scene, timing.startTime, timing.fps, size, 1, renderer);
    const auto renderStart = std::chrono::steady_clock::now();
    {
        // As many workers as the pipeline allows for the renderer, capped by a positive --workers.
        // Each worker gets its own converter, picked by the `worker` index, so no converter is
        // used by two threads.
        int threads = pipelineWorkerCount(renderer.maxConcurrency());
        if (workers > 0)
            threads = std::min(threads, workers);
        std::vector<std::unique_ptr<FrameConverter>> converters;
        for (int i = 0; i < threads; ++i)
            converters.push_back(std::make_unique<FrameConverter>(size));
        FramePipelineFunctions<PreparedFrame> f;
        f.produce = [&](std::int64_t i, int worker) {
            QImage image =
                renderSceneFrame(scene, timing.startTime + double(i) / timing.fps, timing.fps, size, 1, renderer);
            return converters[std::size_t(worker)]->convert(image);
        };
        // Frames are stored by index, so `frames` ends in frame order whatever order the workers
        // finish in.
        f.consume = [&](std::int64_t i, PreparedFrame& frame) { frames[std::size_t(i)] = std::move(frame); };
        runFramePipeline<PreparedFrame>(timing.frameCount, FramePipelineOptions{threads, 0}, f, nullptr);
    }
    // This figure includes conversion and uses all workers, so it is the rate rendering alone
    // could feed the encoder.
    const double renderOnlySeconds = seconds(std::chrono::steady_clock::now() - renderStart);

    // Rounds of (1) the whole export and (2) encoding the prepared frames alone with the same
    // settings, alternating so that both see the same machine; the best round of each counts.
    double exportSeconds = 1e30, encodeSeconds = 1e30;
    // The large starting values stand for "no round yet", so the first round's figure always
    // replaces them.
    double exportCpu = 1e30, encodeCpu = 1e30;
    for (int round = 0; round < rounds; ++round) {
        ExportOptions options;
        options.maxWorkers = workers;
        // Processor time is measured as a getrusage difference around each part. Its minimum is
        // kept apart from the wall-time minimum, so the two bests may come from different rounds.
        double cpu0 = cpuSeconds();
        auto start = std::chrono::steady_clock::now();
        try {
            // Any export failure ends the benchmark with 1 before the encode-only half of that
            // round runs.
            exportMP4(scene, out.toStdString(), options, renderer);
        } catch (const ExportError& e) {
            std::fprintf(stderr, "export failed: %s\n", e.what());
            return 1;
        }
        const double e = seconds(std::chrono::steady_clock::now() - start);
        exportCpu = std::min(exportCpu, cpuSeconds() - cpu0);

        cpu0 = cpuSeconds();
        start = std::chrono::steady_clock::now();
        {
            // Encode-only uses the same size, rate and frame count as the export. Each stored
            // frame is appended as an av_frame_clone, so `frames` stays intact for the later
            // rounds.
            MovieSettings settings;
            settings.size = size;
            settings.fps = timing.fps;
            settings.frameCount = timing.frameCount;
            MovieWriter writer;
            writer.open(out.toStdString(), settings);
            for (const PreparedFrame& frame : frames)
                writer.append(PreparedFrame(av_frame_clone(frame.get())));
            writer.finish();
        }
        const double c = seconds(std::chrono::steady_clock::now() - start);
        encodeCpu = std::min(encodeCpu, cpuSeconds() - cpu0);
        std::printf("round %d: whole export %.1f frames/s, encode only %.1f frames/s\n", round + 1,
                    double(timing.frameCount) / e, double(timing.frameCount) / c);
        exportSeconds = std::min(exportSeconds, e);
        encodeSeconds = std::min(encodeSeconds, c);
    }

    // The same scene through the GPU entries: as the headless run calls them (the frame source
    // chosen for this machine), and forced onto the OpenGL compositor.
    auto timeGpu = [&](exporter::GpuFrameSource source) {
        double best = 1e30;
        for (int round = 0; round < rounds; ++round) {
            ExportOptions options;
            options.maxWorkers = workers;
            options.gpuFrames = source;
            options.yieldToEncoder = true; // as the headless run does
            const auto start = std::chrono::steady_clock::now();
            try {
                gpu::ExporterGPU::exportMP4(scene, out.toStdString(), options);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "GPU export failed: %s\n", e.what());
                return -1.0;
            }
            best = std::min(best, seconds(std::chrono::steady_clock::now() - start));
        }
        return best;
    };
    std::string headlessSource;
    try {
        // The description of the source the automatic choice picks; if choosing throws, the error
        // text is shown in its place.
        headlessSource = gpu::ExporterGPU::chooseFrameSource(exporter::GpuFrameSource::automatic).description();
    } catch (const std::exception& e) {
        headlessSource = e.what();
    }
    const double headlessSeconds = timeGpu(exporter::GpuFrameSource::automatic);
    const double openGLSeconds = timeGpu(exporter::GpuFrameSource::openGL);
    QFile::remove(out);

    // 3. Cost of one frame on one thread: drawing, and conversion to the encoder's format.
    double renderMs = 0, convertMs = 0;
    {
        // Thirty frames at times i / 3 s (0 to 9.67 s) on the calling thread. Drawing and
        // conversion are timed apart and averaged.
        FrameConverter converter(size);
        const int probes = 30;
        for (int i = 0; i < probes; ++i) {
            auto a = std::chrono::steady_clock::now();
            QImage image = renderSceneFrame(scene, double(i) / 3, timing.fps, size, 1, renderer);
            auto b = std::chrono::steady_clock::now();
            PreparedFrame frame = converter.convert(image);
            auto c = std::chrono::steady_clock::now();
            renderMs += seconds(b - a) * 1000 / probes;
            convertMs += seconds(c - b) * 1000 / probes;
        }
    }

    // Rates come from the best rounds. Example: 600 frames, export 12 s, encode 10 s give 50 and
    // 60 frames/s.
    const double exportFps = double(timing.frameCount) / exportSeconds;
    const double encodeFps = double(timing.frameCount) / encodeSeconds;
    std::printf("whole export:  %8.1f frames/s  (best of %d: %.2f s)\n", exportFps, rounds, exportSeconds);
    std::printf("encode only:   %8.1f frames/s  (best of %d: %.2f s)\n", encodeFps, rounds, encodeSeconds);
    std::printf("render + convert only, all workers: %.1f frames/s\n", double(timing.frameCount) / renderOnlySeconds);
    std::printf("per frame on one thread: drawing %.2f ms, conversion %.2f ms\n", renderMs, convertMs);
    std::printf("processor time per frame (all threads): whole export %.1f ms, encode only %.1f ms\n",
                exportCpu * 1000 / double(timing.frameCount), encodeCpu * 1000 / double(timing.frameCount));
    // Continuing that example, 100 × 50 / 60 = 83.3 %, which is under the goal.
    std::printf("export / encode-only: %.1f %%  (goal: at least 85 %%)\n", 100.0 * exportFps / encodeFps);
    if (headlessSeconds > 0)
        std::printf("headless entry (%s): %.1f frames/s, %.1f %% of encode-only\n", headlessSource.c_str(),
                    double(timing.frameCount) / headlessSeconds,
                    100.0 * (double(timing.frameCount) / headlessSeconds) / encodeFps);
    if (openGLSeconds > 0)
        std::printf("OpenGL compositor: %.1f frames/s, %.1f %% of encode-only\n",
                    double(timing.frameCount) / openGLSeconds,
                    100.0 * (double(timing.frameCount) / openGLSeconds) / encodeFps);
    return 0;
}
