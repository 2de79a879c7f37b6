// The document window offscreen: a generated 1,000-layer document (3 scenes, groups, auto-fit
// texts, images) opened to a painted canvas (goal under 1 s); playback ticks of the showcase at
// 1500 × 950, one every 1/60 s as the clock gives them (goal: median ≤ 8 ms, 95th ≤ 14 ms), how
// many showed their own picture, and which parts of the window each tick repaints (goal: no
// panel); then the showcase played by its own clock for 10 s of wall-clock time (goal: the playhead
// moves 10 s within 1 %).
//   knt_window_bench            KNT_BENCH_PLAY_SECONDS=n plays n seconds instead of 10

#include "ProcessMemory.h"
#include "ShowcasePlaying.h"
#include "canvas/SceneCanvas.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "window/EditorWindow.h"
#include "window/FloatingPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <thread>

using namespace knt;

namespace {

// A key press posted at a known moment; the probe notes how long each waited to be handled.
struct PressEvent : QKeyEvent {
    explicit PressEvent(std::chrono::steady_clock::time_point at)
        : QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier), postedAt(at)
    { }
    std::chrono::steady_clock::time_point postedAt;
};

struct PressProbe : QObject {
    std::vector<double> waitedMs;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return QObject::event(e);
        const auto at = static_cast<PressEvent*>(e)->postedAt;
        waitedMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - at).count());
        return true;
    }
};

Layer rectangle(int i)
{
    Layer layer;
    layer.name = "Layer " + std::to_string(i);
    layer.transform.x = (i * 37) % 1800;
    layer.transform.y = (i * 53) % 1000;
    layer.size = {80, 60};
    layer.keyframes = {Keyframe(AnimatableProperty::x, 0, KeyValue::number(0)),
                       Keyframe(AnimatableProperty::x, 2, KeyValue::number(400))};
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
        for (int g = 0; g < 10; ++g, ++n) {
            Layer group;
            group.kind = LayerKind::group;
            for (int c = 0; c < 10; ++c)
                group.children.push_back(rectangle(n++));
            scene.layers.push_back(group);
        }
        for (int t = 0; t < 20; ++t) {
            Layer text;
            text.kind = LayerKind::text;
            text.text = "Caption " + std::to_string(n++);
            scene.layers.push_back(text);
        }
        for (int m = 0; m < 10; ++m, ++n) {
            Layer image;
            image.kind = LayerKind::image;
            std::vector<std::uint8_t> bytes(1 << 20);
            for (auto& b : bytes)
                b = std::uint8_t(random());
            image.imageData = makeSharedBytes(std::move(bytes));
            scene.layers.push_back(image);
        }
        while (n < (s + 1) * 1000 / 3)
            scene.layers.push_back(rectangle(n++));
        doc.scenes.push_back(std::move(scene));
    }
    doc.activeSceneIndex = 1;
    return doc;
}

// Counts paint events per widget.
struct PaintCounter : QObject {
    std::map<QObject*, int> paints;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints[o];
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    Preferences prefs(std::make_unique<MemoryPreferenceStore>());
    Preferences::setShared(&prefs);
    PaintCounter counter;
    app.installEventFilter(&counter);

    {
        const std::vector<std::uint8_t> bytes = makeDocument().encodedData();
        QElapsedTimer timer;
        timer.start();
        DecodedDocument decoded = TweenDocument::decode(std::span<const std::uint8_t>(bytes));
        const qint64 decodeMs = timer.elapsed();
        EditorState state(std::move(decoded.document), prefs.store());
        EditorWindow window(state);
        window.resize(1500, 950);
        window.show();
        while (counter.paints[window.canvas()] == 0)
            QCoreApplication::processEvents();
        std::printf("open 1,000-layer document (%.1f MB file) to a painted canvas: %lld ms (goal < 1000 ms), "
                    "of which reading the file %lld ms\n",
                    double(bytes.size()) / 1e6, (long long)timer.elapsed(), (long long)decodeMs);
    }

    std::optional<TweenDocument> showcase = bench::readShowcase();
    if (!showcase)
        return 1;
    EditorState state(std::move(*showcase), prefs.store());
    EditorWindow window(state);
    bench::showAtPlayingSize(window);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    counter.paints.clear();
    auto* sceneCanvas = static_cast<SceneCanvas*>(window.canvas());
    // The clock's ticks are driven here, one every 1/60 s: its own timer is held.
    state.setPlaying(true);
    for (QTimer* timer : state.findChildren<QTimer*>())
        if (timer->isActive() && timer->timerType() == Qt::PreciseTimer)
            timer->stop();
    QCoreApplication::processEvents();
    sceneCanvas->resetPlaybackPictureCounts();
    const int ticks = 240;
    std::vector<double> ms;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < ticks; ++i) {
        const auto due = start + std::chrono::microseconds(std::int64_t(i + 1) * 1'000'000 / 60);
        while (std::chrono::steady_clock::now() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const auto t0 = std::chrono::steady_clock::now();
        state.tick();
        QCoreApplication::processEvents(); // the repaint the tick asked for
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    state.setPlaying(false);
    const SceneCanvas::PlaybackPictureCounts counts = sceneCanvas->playbackPictureCounts();
    std::sort(ms.begin(), ms.end());
    std::printf("showcase tick at 1500 x 950 (device pixel ratio %.1f): median %.2f ms, 95th %.2f ms (goal: median "
                "<= 8 ms, 95th <= 14 ms)\n",
                window.devicePixelRatioF(), ms[ms.size() / 2], ms[ms.size() * 95 / 100]);
    const double shown = double(counts.onTime + counts.late + counts.paintedNow);
    std::printf("  pictures shown at their own tick %.1f %%, an older one shown again %.1f %%, painted at once %lld\n",
                shown > 0 ? 100.0 * double(counts.onTime) / shown : 0.0,
                shown > 0 ? 100.0 * double(counts.late) / shown : 0.0, (long long)counts.paintedNow);
    auto paintsOf = [&](QObject* o) { return counter.paints.count(o) ? counter.paints[o] : 0; };
    std::printf("paints over %d ticks: canvas %d, layers panel %d, inspector %d, scene strip %d, timeline frame %d\n",
                ticks, paintsOf(window.canvas()), paintsOf(window.layersPanel()), paintsOf(window.inspectorPanel()),
                paintsOf(window.sceneStrip()), paintsOf(window.timelinePanel()));
    // Where a tick's time goes: the canvas and the timeline painted on their own.
    for (auto [name, widget] :
         {std::pair<const char*, QWidget*>{"canvas", window.canvas()}, {"timeline panel", window.timelinePanel()}}) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 30; ++i)
            widget->repaint();
        std::printf("  one full repaint of the %s: %.2f ms\n", name, double(t.nsecsElapsed()) / 1e6 / 30);
    }

    // Real time: the clock's own timer for a stretch of wall-clock time.
    const double seconds = bench::playSeconds();
    prefs.store().setValue("kntPlayMode", std::string("loop"));
    state.setPlayhead(0);
    sceneCanvas->resetPlaybackPictureCounts();
    double moved = 0;
    double last = 0;
    QObject::connect(&state, &EditorState::playheadChanged, &window, [&](double p) {
        moved += p >= last ? p - last : p + state.activeScene().duration - last; // a loop wraps
        last = p;
    });
    QElapsedTimer wall;
    PressProbe pressProbe;
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const double pausedMB = bench::residentMB();
    double playingMB = pausedMB;
    state.setPlaying(true);
    wall.start();
    // A key press stands in for the user: posted from another thread every 50 ms, at moments the
    // main thread does not choose, and timed until the window's event loop hands it over.
    std::atomic<bool> pressing{true};
    std::thread presser([&] {
        while (pressing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            QCoreApplication::postEvent(&pressProbe, new PressEvent(std::chrono::steady_clock::now()));
        }
    });
    while (wall.nsecsElapsed() < std::int64_t(seconds * 1e9)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        playingMB = std::max(playingMB, bench::residentMB());
    }
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    state.setPlaying(false);
    pressing = false;
    presser.join();
    const SceneCanvas::PlaybackPictureCounts played = sceneCanvas->playbackPictureCounts();
    const double pictures = double(played.onTime + played.late + played.paintedNow);
    std::printf("showcase played %.2f s of wall-clock time: playhead moved %.3f s, %.2f %% of real time (goal: "
                "within 1 %%); pictures at their own tick %.1f %% of %d paints\n",
                elapsed, moved, 100.0 * moved / elapsed, pictures > 0 ? 100.0 * double(played.onTime) / pictures : 0.0,
                int(pictures));
    const std::vector<double>& pressMs = pressProbe.waitedMs;
    std::sort(pressProbe.waitedMs.begin(), pressProbe.waitedMs.end());
    if (!pressMs.empty())
        std::printf("a key press while playing waited %.2f ms at the median, %.2f ms at most (goal: within one tick, "
                    "16.7 ms)\n",
                    pressMs[pressMs.size() / 2], pressMs.back());
    std::printf("memory while playing: %.0f MB resident at most, %.0f MB more than paused (goal: at most 64 MB more)\n",
                playingMB, playingMB - pausedMB);
    return 0;
}
