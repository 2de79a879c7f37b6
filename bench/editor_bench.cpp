// The editor's edit core and clock on a generated document: 3 scenes, 1,000 layers with groups,
// 60 auto-fitting texts and 30 MB of embedded images.
// Goals: median mutate under 2 ms; 500 mutates add under 20 MB (snapshots share image bytes and
// unchanged layers); 600 real clock ticks take 10.00 s ± 0.05 s.
//
//   knt_editor_bench [--no-clock]

#include "ProcessMemory.h"
#include "editor/EditorState.h"
#include "model/PreferenceStore.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace knt;

namespace {

Layer rectangle(int i)
{
    Layer layer;
    layer.name = "Layer " + std::to_string(i);
    layer.transform.x = (i * 37) % 1800;
    layer.transform.y = (i * 53) % 1000;
    layer.size = {80, 60};
    layer.keyframes = {Keyframe(AnimatableProperty::x, 0, KeyValue::number(0)),
                       Keyframe(AnimatableProperty::x, 2, KeyValue::number(400))};
    TimeSpan span;
    span.start = 0.5;
    span.end = 4;
    layer.spans = {span};
    return layer;
}

TweenDocument makeDocument()
{
    TweenDocument doc;
    doc.scenes.clear();
    std::mt19937 random(7);
    int n = 0;
    for (int s = 0; s < 3; ++s) {
        TweenScene scene;
        scene.duration = 20;
        for (int g = 0; g < 10; ++g) { // 10 groups of 10
            Layer group;
            group.kind = LayerKind::group;
            for (int c = 0; c < 10; ++c)
                group.children.push_back(rectangle(n++));
            scene.layers.push_back(group);
            ++n;
        }
        for (int t = 0; t < 20; ++t) { // auto-fitting texts
            Layer text;
            text.kind = LayerKind::text;
            text.text = "Caption " + std::to_string(n++);
            text.textAutoFit = true;
            text.textPadX = 6;
            scene.layers.push_back(text);
        }
        for (int m = 0; m < 10; ++m) { // 1 MB of image bytes each
            Layer image;
            image.kind = LayerKind::image;
            std::vector<std::uint8_t> bytes(1 << 20);
            for (auto& b : bytes)
                b = std::uint8_t(random());
            image.imageData = makeSharedBytes(std::move(bytes));
            scene.layers.push_back(image);
            ++n;
        }
        Layer zoom;
        zoom.kind = LayerKind::zoom;
        zoom.size = {960, 100};
        scene.layers.push_back(zoom);
        ++n;
        while (n < (s + 1) * 1000 / 3)
            scene.layers.push_back(rectangle(n++));
        doc.scenes.push_back(std::move(scene));
    }
    doc.activeSceneIndex = 1;
    return doc;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KNT_NO_AUDIO_DEVICE", "1", 0);
    QGuiApplication app(argc, argv);
    const bool clock = !(argc > 1 && std::strcmp(argv[1], "--no-clock") == 0);

    MemoryPreferenceStore prefs;
    EditorState state(makeDocument(), prefs);
    std::size_t layerCount = 0;
    for (const TweenScene& scene : state.document().scenes)
        for (const Layer& layer : scene.layers)
            layerCount += 1 + layer.children.size();
    std::printf("document: %zu scenes, %zu layers\n", state.document().scenes.size(), layerCount);

    // Warm up (text measurement cache, allocator).
    for (int i = 0; i < 20; ++i) {
        state.mutateScene("Warm", [i](TweenScene& s) { s.layers.back().transform.x = i; });
        QCoreApplication::processEvents();
    }
    state.undoStack().clear();

    const double rssBefore = bench::residentMB();
    std::vector<double> ms;
    const std::size_t top = state.activeScene().layers.size();
    for (int i = 0; i < 500; ++i) {
        const std::size_t index = std::size_t(i * 7) % top;
        const auto start = std::chrono::steady_clock::now();
        state.mutateScene("Move", [&](TweenScene& s) { s.layers[index].transform.x += 1; });
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        QCoreApplication::processEvents(); // each edit its own step, as with a person at the keys
    }
    const double rssAfter = bench::residentMB();
    std::printf("mutate: median %.3f ms, p90 %.3f ms, max %.3f ms (goal: median < 2 ms)\n", median(ms),
                percentile(ms, 0.9), *std::max_element(ms.begin(), ms.end()));
    std::printf("memory: 500 mutates, %d undo steps, +%.1f MB resident (goal: < 20 MB)\n", state.undoStack().count(),
                rssAfter - rssBefore);

    if (clock) {
        state.liveWrite([](TweenScene& s) { s.duration = 30; });
        state.setPlayhead(0);
        int ticks = 0;
        QEventLoop loop;
        QElapsedTimer elapsed;
        QObject::connect(&state, &EditorState::playheadChanged, [&] {
            if (++ticks == 600)
                loop.quit();
        });
        elapsed.start();
        state.togglePlay();
        loop.exec();
        const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
        state.togglePlay();
        std::printf("clock: 600 ticks in %.3f s, playhead %.6f s (goal: 10.00 s ± 0.05 s)\n", seconds,
                    state.playhead());

        // A stalled main thread: the clock starts counting again instead of catching up in a burst.
        state.togglePlay();
        QTimer::singleShot(100, [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
        QEventLoop wait;
        QTimer::singleShot(300, &wait, &QEventLoop::quit); // the stall ends at about 300 ms
        wait.exec();
        ticks = 0;
        QObject::disconnect(&state, &EditorState::playheadChanged, nullptr, nullptr);
        QObject::connect(&state, &EditorState::playheadChanged, [&] { ++ticks; });
        QTimer::singleShot(50, &wait, &QEventLoop::quit);
        wait.exec();
        state.togglePlay();
        std::printf("clock: %d ticks in the 50 ms after a 200 ms stall (goal: 2 to 4, no burst)\n", ticks);
    }
    return 0;
}
