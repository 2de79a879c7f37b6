// How the editor scales with the layers: the real document window (offscreen) on documents of
// 2,000, 20,000 and 200,000 full layers, each step timed from the edit to the painted window.
//
//   knt_scaling_bench                      the three sizes (or the sizes given: knt_scaling_bench 2000 20000)
//   knt_scaling_bench --at <seconds> [sizes…]  the same with the playhead at that time (2.0: every
//                                          layer visible and its pulse glowing; 0, the default: none
//                                          visible yet, so the canvas picture costs little)
//   knt_scaling_bench --open <file.knt>    opens one file (time and peak memory), then times a click
//                                          and a nudge in its window
//   knt_scaling_bench --read <file.knt>    only reads the file into a document (time and peak memory)
//   knt_scaling_bench --state [sizes…]     the same steps on the editor state alone, without a window
//                                          (the model's, the commands' and the undo's share), plus a
//                                          copy, a redo and a second nudge and undo
//   knt_scaling_bench --state-open <file.knt>  reads one file into an editor state, then times a
//                                          select, a nudge, an undo and an encode
//
// Goals: each step at 20,000 layers at most 10 × its cost at 2,000 and under 100 ms (save under
// 1 s); opening 20,000 full layers under 2 s. Files come from tools/LargeDocument.h (the layers
// knt_make_large_document writes).

#include "BenchSupport.h"
#include "LargeDocument.h"
#include "ProcessMemory.h"
#include "SilentPrompts.h"

#include "app/DocumentController.h"
#include "app/MemoryTuning.h"
#include "commands/LayerClipboard.h"
#include "commands/Nudge.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "model/Document.h"
#include "window/EditorWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace knt;

namespace {

// Runs the event loop until the work an edit posted is done and the window has painted.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// With KNT_BENCH_MARKS set, each step's start and end (CLOCK_MONOTONIC seconds) go to stderr, so a
// profile recorded with `perf record -k CLOCK_MONOTONIC` can be cut per step with `perf report --time`.
double timed(const std::function<void()>& step, const char* name = "")
{
    static const bool marks = std::getenv("KNT_BENCH_MARKS") != nullptr;
    const double t0 = bench::nowMs();
    step();
    settle();
    const double t1 = bench::nowMs();
    if (marks)
        std::fprintf(stderr, "mark %s %.6f,%.6f\n", name, t0 / 1000.0, t1 / 1000.0);
    return t1 - t0;
}

OrderedSet<Uuid> allTopLevel(const EditorState& state)
{
    OrderedSet<Uuid> ids;
    for (const Layer& layer : state.activeScene().layers)
        ids.insert(layer.id);
    return ids;
}

struct Sizes {
    int layers = 0;
    double fileMB = 0;
    std::map<std::string, double> ms;
    double peakMB = 0;
};

const std::vector<std::string> kSteps{"open", "select all", "nudge all", "paste", "undo", "select one", "save"};

Sizes measure(DocumentController& controller, const QString& folder, int layers, double at)
{
    Sizes out;
    out.layers = layers;
    const QString path = QDir(folder).filePath(QStringLiteral("large-%1.knt").arg(layers));
    {
        const std::vector<std::uint8_t> bytes = makeLargeDocument(layers).encodedData();
        std::ofstream file(path.toStdString(), std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.fileMB = double(bytes.size()) / 1e6;
    }
    DocumentHandle* handle = nullptr;
    out.ms["open"] = timed([&] { handle = controller.openDocument(path); }, "open");
    if (!handle) {
        std::fprintf(stderr, "could not open %s\n", qPrintable(path));
        std::exit(1);
    }
    EditorState& state = handle->state();
    // The history starts after the open sequence.
    const double settleUntil = bench::nowMs() + 400;
    while (bench::nowMs() < settleUntil)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (at > 0) {
        state.setPlayhead(at);
        settle();
    }

    const OrderedSet<Uuid> all = allTopLevel(state);
    out.ms["select all"] = timed([&] { state.setSelectedLayerIDs(all); }, "select all");
    out.ms["nudge all"] = timed([&] { nudgeSelected(state, 1, 0); }, "nudge all");
    copySelection(state);
    settle();
    out.ms["paste"] = timed([&] { pasteSelection(state); }, "paste");
    out.ms["undo"] = timed([&] { state.undo(); }, "undo");
    out.ms["select one"] = timed([&] { state.setSelectedLayerIDs(OrderedSet<Uuid>{all.first()}); }, "select one");
    out.ms["save"] = timed([&] { controller.save(*handle); }, "save");
    out.peakMB = bench::statusMB("VmHWM:");
    controller.close(*handle);
    settle();
    // The closed window goes now: its canvas's painting threads would otherwise hold up the exit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QFile::remove(path);
    return out;
}

int openOne(DocumentController& controller, const QString& path)
{
    DocumentHandle* handle = nullptr;
    const double openMs = timed([&] { handle = controller.openDocument(path); }, "open");
    if (!handle)
        return 1;
    std::printf("open %s: %.0f ms, peak %.0f MB, now %.0f MB\n", qPrintable(path), openMs, bench::statusMB("VmHWM:"),
                bench::residentMB());
    EditorState& state = handle->state();
    const double settleUntil = bench::nowMs() + 400;
    while (bench::nowMs() < settleUntil)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const Uuid first = state.activeScene().layers.empty() ? Uuid() : state.activeScene().layers.front().id;
    const double clickMs = timed([&] { state.setSelectedLayerIDs(OrderedSet<Uuid>{first}); }, "select one");
    const double nudgeMs = timed([&] { nudgeSelected(state, 1, 0); }, "nudge");
    const double undoMs = timed([&] { state.undo(); }, "undo");
    std::printf("then: select one %.0f ms, nudge %.0f ms, undo %.0f ms; peak %.0f MB, now %.0f MB\n", clickMs, nudgeMs,
                undoMs, bench::statusMB("VmHWM:"), bench::residentMB());
    return 0;
}

// The steps of measure() on an editor state without a window: what the edit, its tidy passes and
// its undo step cost, apart from the views' repaint.
int measureState(const std::vector<int>& sizes)
{
    const std::vector<std::string> steps{"select all", "nudge all",  "copy",      "paste",    "undo",  "redo",
                                         "undo 2",     "select one", "nudge one", "undo one", "encode"};
    std::printf("%7s", "layers");
    for (const std::string& step : steps)
        std::printf(" %10s", step.c_str());
    std::printf("   (ms)\n");
    for (int n : sizes) {
        Preferences prefs(std::make_unique<MemoryPreferenceStore>());
        EditorState state(makeLargeDocument(n), prefs.store());
        state.undoStack().clear();
        std::map<std::string, double> ms;
        const OrderedSet<Uuid> all = allTopLevel(state);
        ms["select all"] = timed([&] { state.setSelectedLayerIDs(all); }, "select all");
        ms["nudge all"] = timed([&] { nudgeSelected(state, 1, 0); }, "nudge all");
        ms["copy"] = timed([&] { copySelection(state); }, "copy");
        ms["paste"] = timed([&] { pasteSelection(state); }, "paste");
        const std::size_t pasted = state.activeScene().layers.size() - all.size();
        ms["undo"] = timed([&] { state.undo(); }, "undo");
        ms["redo"] = timed([&] { state.redo(); }, "redo");
        ms["undo 2"] = timed([&] { state.undo(); }, "undo 2");
        ms["select one"] = timed([&] { state.setSelectedLayerIDs(OrderedSet<Uuid>{all.first()}); }, "select one");
        ms["nudge one"] = timed([&] { nudgeSelected(state, 1, 0); }, "nudge one");
        ms["undo one"] = timed([&] { state.undo(); }, "undo one");
        std::size_t bytes = 0;
        ms["encode"] = timed([&] { bytes = state.document().encodedData().size(); }, "encode");
        std::printf("%7d", n);
        for (const std::string& step : steps)
            std::printf(" %10.1f", ms[step]);
        std::printf("   (%zu layers pasted; %zu bytes; peak %.0f MB)\n", pasted, bytes, bench::statusMB("VmHWM:"));
        std::fflush(stdout);
    }
    return 0;
}

// One file read into an editor state (no window), then a select, a nudge, an undo and an encode.
int openState(const char* path)
{
    Preferences prefs(std::make_unique<MemoryPreferenceStore>());
    double t0 = bench::nowMs();
    std::optional<EditorState> state;
    {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        DecodedDocument decoded = TweenDocument::decode(std::string_view(bytes));
        std::string().swap(bytes);
        state.emplace(std::move(decoded.document), prefs.store());
    }
    state->undoStack().clear();
    std::printf("read into the editor state: %.0f ms, peak %.0f MB, now %.0f MB\n", bench::nowMs() - t0,
                bench::statusMB("VmHWM:"), bench::residentMB());
    const Uuid first = state->activeScene().layers.empty() ? Uuid() : state->activeScene().layers.front().id;
    const double selectMs = timed([&] { state->setSelectedLayerIDs(OrderedSet<Uuid>{first}); }, "select one");
    const double nudgeMs = timed([&] { nudgeSelected(*state, 1, 0); }, "nudge");
    const double nudge2Ms = timed([&] { nudgeSelected(*state, 1, 0); }, "nudge 2");
    const double undoMs = timed([&] { state->undo(); }, "undo");
    const double redoMs = timed([&] { state->redo(); }, "redo");
    t0 = bench::nowMs();
    const std::size_t bytes = state->document().encodedData().size();
    const double encodeMs = bench::nowMs() - t0;
    std::printf("then: select one %.0f ms, nudge %.0f ms, nudge again %.0f ms, undo %.0f ms, redo %.0f ms, "
                "encode %.0f ms (%zu bytes); peak %.0f MB, now %.0f MB\n",
                selectMs, nudgeMs, nudge2Ms, undoMs, redoMs, encodeMs, bytes, bench::statusMB("VmHWM:"),
                bench::residentMB());
    return 0;
}

int readOne(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double t0 = bench::nowMs();
    const DecodedDocument decoded = TweenDocument::decode(std::string_view(bytes));
    std::size_t layers = 0;
    for (const TweenScene& scene : decoded.document.scenes)
        layers += scene.layers.size();
    std::printf("read %s: %zu layers in %.0f ms, peak %.0f MB (the file's bytes included)\n", path, layers,
                bench::nowMs() - t0, bench::statusMB("VmHWM:"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    tuneMemoryAllocator(); // as the program does at start
    bench::useOffscreenPlatform();
    QApplication app(argc, argv);
    Preferences prefs(std::make_unique<MemoryPreferenceStore>());
    Preferences::setShared(&prefs);
    bench::SilentPrompts prompts;
    DocumentController controller(prefs, prompts);
    controller.setWindowFactory([](DocumentHandle& document) { return makeEditorWindow(document.state()); });

    if (argc >= 3 && std::strcmp(argv[1], "--read") == 0)
        return readOne(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "--state") == 0) {
        std::vector<int> sizes;
        for (int i = 2; i < argc; ++i)
            sizes.push_back(std::atoi(argv[i]));
        if (sizes.empty())
            sizes = {2000, 20000, 200000};
        return measureState(sizes);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--state-open") == 0)
        return openState(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "--open") == 0)
        return openOne(controller, QString::fromLocal8Bit(argv[2]));

    double at = 0;
    int first = 1;
    if (argc >= 3 && std::strcmp(argv[1], "--at") == 0) {
        at = std::atof(argv[2]);
        first = 3;
    }
    std::vector<int> sizes;
    for (int i = first; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {2000, 20000, 200000};
    QTemporaryDir folder;
    std::vector<Sizes> results;
    for (int n : sizes) {
        results.push_back(measure(controller, folder.path(), n, at));
        const Sizes& r = results.back();
        std::printf("%7d layers (%.0f MB file):", r.layers, r.fileMB);
        for (const std::string& step : kSteps)
            std::printf("  %s %.1f", step.c_str(), r.ms.at(step));
        std::printf("  ms; peak %.0f MB\n", r.peakMB);
        std::fflush(stdout);
    }

    // The goals, where both 2,000 and 20,000 were measured.
    const Sizes* small = nullptr;
    const Sizes* large = nullptr;
    for (const Sizes& r : results) {
        if (r.layers == 2000)
            small = &r;
        if (r.layers == 20000)
            large = &r;
    }
    if (!small || !large)
        return 0;
    std::fflush(stdout);
    bool ok = true;
    std::printf("\n%-11s %10s %10s %7s %9s\n", "step", "2,000 ms", "20,000 ms", "ratio", "goal ms");
    for (const std::string& step : kSteps) {
        const double a = small->ms.at(step);
        const double b = large->ms.at(step);
        const double goal = step == "open" ? 2000 : step == "save" ? 1000 : 100;
        const bool met = b <= goal && (step == "open" || b <= 10 * std::max(a, 1.0));
        ok = ok && met;
        std::printf("%-11s %10.1f %10.1f %7.1f %9.0f%s\n", step.c_str(), a, b, b / std::max(a, 0.01), goal,
                    met ? "" : "  (missed)");
    }
    std::fflush(stdout);
    return ok ? 0 : 2;
}
