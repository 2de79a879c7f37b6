// The undo history's memory on a very large document: every layer of a document of full layers
// (tools/LargeDocument.h) nudged, step after step, through the editor's edit core. Each step copies
// every layer; the history keeps within its budget (kUndoMemoryBudget, 1 GB) by dropping its oldest
// steps. Prints, per step, the bytes the history counts, the heap the process holds beyond the
// document (glibc's count of bytes in use) and the resident size:
//   knt_undo_memory_bench [layers] [steps]        default 200000 14
// Goals: the heap held stays at or below what the history counts (the count is what the budget
// limits), and the resident size stops growing once the budget is reached.

#include "LargeDocument.h"
#include "ProcessMemory.h"
#include "editor/EditorState.h"
#include "model/PreferenceStore.h"

#include <QGuiApplication>
#include <QThreadPool>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace knt;

namespace {

// Bytes of heap in use, as the allocator counts them (every arena, large blocks included).
double heapMB()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KNT_NO_AUDIO_DEVICE", "1", 0);
    QGuiApplication app(argc, argv);
    const int layers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
    const int steps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 14;

    MemoryPreferenceStore prefs;
    EditorState state(makeLargeDocument(layers), prefs);
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    const double heapBefore = heapMB();
    const double rssBefore = bench::residentMB();
    std::printf("%d full layers: heap %.0f MB, resident %.0f MB; budget %.0f MB\n", layers, heapBefore, rssBefore,
                double(state.undoCoordinator().memoryBudget()) / (1024.0 * 1024.0));
    std::printf("step  steps kept  counted MB  heap held MB  resident MB   ms\n");
    for (int step = 1; step <= steps; ++step) {
        const auto start = std::chrono::steady_clock::now();
        state.mutate("Nudge", [](TweenDocument& doc) {
            doc.modifyScene([](TweenScene& scene) {
                for (Layer& layer : scene.layers)
                    layer.transform.x += 1;
            });
        });
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        QCoreApplication::processEvents();            // each nudge its own step
        QThreadPool::globalInstance()->waitForDone(); // dropped steps are freed on a worker
        const double counted = double(UndoCoordinator::historyBytes(state.undoStack())) / (1024.0 * 1024.0);
        std::printf("%4d  %10d  %10.0f  %12.0f  %11.0f  %5.0f\n", step, state.undoStack().count(), counted,
                    heapMB() - heapBefore, bench::residentMB(), ms);
    }
    return 0;
}
