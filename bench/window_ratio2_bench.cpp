// The document window playing the showcase at device pixel ratio 2 (QT_SCALE_FACTOR=2), on the
// X server named by DISPLAY when there is one (xcb: what reaches the screen goes through the X11
// backing store), offscreen otherwise. Prints the canvas frames shown a second while the showcase
// plays by its own clock (goal: at least 55 on an idle machine, 45 on two cores), the longest wait
// between two shown frames, what one window update (paint and flush) costs, and which parts of the
// window a tick repaints.
//   knt_window_ratio2_bench     KNT_BENCH_RATIO=r plays at ratio r instead of 2;
//                               KNT_BENCH_PLAY_SECONDS=n plays n seconds instead of 10
// Two cores: taskset -c 0,1 knt_window_ratio2_bench

#include "ShowcasePlaying.h"
#include "canvas/SceneCanvas.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "window/EditorWindow.h"
#include "window/FloatingPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace knt;

namespace {

// Times each window update (the paint of what is dirty and its flush to the screen) and counts
// the paint events of each widget.
class MeteredApplication : public QApplication {
public:
    using QApplication::QApplication;
    QWidget* window = nullptr;
    std::vector<double> updateMs;
    std::map<QObject*, int> paints;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[receiver];
        if (event->type() != QEvent::UpdateRequest || receiver != window)
            return QApplication::notify(receiver, event);
        const auto t0 = std::chrono::steady_clock::now();
        const bool result = QApplication::notify(receiver, event);
        updateMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        return result;
    }
};

// CPU seconds of the process, and of the calling thread.
double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * p))];
}

} // namespace

int main(int argc, char** argv)
{
    const std::string ratio =
        qEnvironmentVariableIsSet("KNT_BENCH_RATIO") ? qEnvironmentVariable("KNT_BENCH_RATIO").toStdString() : "2";
    setenv("QT_SCALE_FACTOR", ratio.c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 1);
    MeteredApplication app(argc, argv);
    Preferences prefs(std::make_unique<MemoryPreferenceStore>());
    Preferences::setShared(&prefs);

    std::optional<TweenDocument> showcase = bench::readShowcase();
    if (!showcase)
        return 1;
    EditorState state(std::move(*showcase), prefs.store());
    prefs.store().setValue("kntPlayMode", std::string("loop"));
    EditorWindow window(state);
    app.window = &window;
    bench::showAtPlayingSize(window);
    auto* canvas = static_cast<SceneCanvas*>(window.canvas());
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500 || app.paints[canvas] == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    const double seconds = bench::playSeconds();
    // A second of playing first: the pictures ahead and the decoders get going.
    state.setPlaying(true);
    settle.restart();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    app.updateMs.clear();
    app.paints.clear();
    int ticks = 0;
    QObject::connect(&state, &EditorState::playheadChanged, &window, [&] { ++ticks; });
    const std::int64_t framesBefore = canvas->framesShown();
    std::int64_t frames = framesBefore;
    double longestGapMs = 0;
    const double processCpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double mainCpu0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    QElapsedTimer wall;
    wall.start();
    qint64 lastFrameNs = 0;
    while (wall.nsecsElapsed() < std::int64_t(seconds * 1e9)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (canvas->framesShown() != frames) {
            frames = canvas->framesShown();
            const qint64 now = wall.nsecsElapsed();
            longestGapMs = std::max(longestGapMs, double(now - lastFrameNs) / 1e6);
            lastFrameNs = now;
        }
    }
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processCpu0;
    const double mainCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainCpu0;
    state.setPlaying(false);

    std::printf("showcase played at 1500 x 950, device pixel ratio %.1f, platform %s, %d cores usable, %.1f s:\n",
                window.devicePixelRatioF(), qPrintable(QGuiApplication::platformName()), ScenePictures::usableCores(),
                elapsed);
    std::printf("  frames shown %.1f a second (goal at ratio 2: >= 55 on an idle machine, >= 45 on 2 cores), "
                "longest wait between two %.0f ms; ticks %.1f a second\n",
                double(frames - framesBefore) / elapsed, longestGapMs, double(ticks) / elapsed);
    std::printf("  window updates %.1f a second, paint and flush: median %.2f ms, 95th %.2f ms, longest %.2f ms\n",
                double(app.updateMs.size()) / elapsed, percentile(app.updateMs, 0.5), percentile(app.updateMs, 0.95),
                percentile(app.updateMs, 1.0));
    const double shownFrames = std::max(1.0, double(frames - framesBefore));
    std::printf("  CPU per frame shown: %.1f ms in all, %.1f ms on the main thread (%.0f %% of a core there)\n",
                1000 * processCpu / shownFrames, 1000 * mainCpu / shownFrames, 100 * mainCpu / elapsed);
    // Paint events of each part of the window, its own widgets included.
    auto paintsIn = [&](QWidget* part) {
        int n = 0;
        for (const auto& [o, count] : app.paints)
            if (auto* w = qobject_cast<QWidget*>(o); w && (w == part || part->isAncestorOf(w)))
                n += count;
        return double(n) / elapsed;
    };
    std::printf("  paint events a second: canvas %.1f, backdrop %.1f, layers panel %.1f, inspector %.1f, scene strip "
                "%.1f, timeline %.1f\n",
                paintsIn(canvas), app.paints[canvas->parentWidget()] / elapsed, paintsIn(window.layersPanel()),
                paintsIn(window.inspectorPanel()), paintsIn(window.sceneStrip()), paintsIn(window.timelinePanel()));
    return 0;
}
