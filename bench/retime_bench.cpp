// Retime sheet speed on a large scene. Goals: rows() ≤ 10 ms; one commit with ripple "Both" and the
// table's update ≤ 30 ms; the sheet built and shown offscreen ≤ 300 ms.

#include "commands/retime/RetimeEditor.h"
#include "editor/EditorState.h"
#include "editor/LiveEdit.h"
#include "model/PreferenceStore.h"
#include "sheets/RetimeSheet.h"

#include <QApplication>
#include <QComboBox>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace knt;

namespace {

// Converts a steady_clock duration to fractional milliseconds.
double ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Calls f with the run index, so callers can alternate their input, and returns the middle time;
// callers pass odd counts (15, 21, 5), so for 21 runs the median is index 10.
template <class F>
double median(int runs, F&& f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto a = std::chrono::steady_clock::now();
        f(i);
        t.push_back(ms(std::chrono::steady_clock::now() - a));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Keyframe times are base + 0.37k + 0.0013i with base = i % 50, so the latest is 49 + 3.33 +
// 1.2987 ≈ 53.63 s and every keyframe, span and pulse stays inside the 60 s duration.
TweenDocument bigDocument()
{
    TweenScene scene;
    scene.duration = 60;
    for (int i = 0; i < 1000; ++i) {
        Layer l;
        l.name = "Layer " + std::to_string(i);
        const double base = (i % 50) * 1.0;
        for (int k = 0; k < 10; ++k)
            l.keyframes.push_back(Keyframe(static_cast<AnimatableProperty>(k % 6), base + k * 0.37 + i * 0.0013,
                                           KeyValue::number(k), Easing::easeInOut(), k == 3 ? 0.5 : 0));
        l.spans = {TimeSpan(base, base + 2), TimeSpan(base + 3, base + 4.5)};
        l.pulses = {Pulse(base + 0.7), Pulse(base + 1.9)};
        scene.layers.push_back(std::move(l));
    }
    TweenDocument doc;
    doc.scenes = {scene};
    return doc;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    MemoryPreferenceStore prefs;
    EditorState state(bigDocument(), prefs);

    std::size_t count = 0;
    // The row count is stored so the result of each timed call is used.
    const double rowsMs = median(15, [&](int) { count = retimeRows(state.activeScene(), std::nullopt).size(); });

    const double leavesMs = median(15, [&](int) { count = retimeLeafRows(state.activeScene()).size(); });
    double coreMs = 0;
    {
        // The editor lives in this block, so it is gone before the sheet is built.
        RetimeEditor core(state, openLiveEdits(state), std::nullopt, [] { return 0.0; }, {});
        core.setRipple(RetimeRipple::both);
        coreMs = median(21, [&](int i) {
            // Row 500 is read afresh in each run because the previous commit moved it; the run
            // alternates +0.25 and −0.25, so its start swings back and forth instead of drifting.
            const RetimeRow row = core.rows()[500];
            core.commitStart(row.start + (i % 2 ? -0.25 : 0.25), row);
        });
        core.undo();
    }
    // The count is taken again after the editor's commits and undo, so the printed count reflects
    // the scene as it is now.
    count = retimeRows(state.activeScene(), std::nullopt).size();

    RetimeSheet* shown = nullptr;
    // Each run deletes the previous sheet, which is a no-op the first time, inside the timed span;
    // the last sheet stays for the commit timing.
    const double showMs = median(5, [&](int) {
        delete shown;
        shown = new RetimeSheet(state, std::nullopt);
        shown->show();
        QCoreApplication::processEvents();
    });

    RetimeSheet& sheet = *shown;
    sheet.ripplePicker()->setCurrentIndex(3); // Both
    const double commitMs = median(21, [&](int i) {
        // Row 500 must exist in the sheet's model, and rowFor is dereferenced without a check.
        const QModelIndex index = sheet.model()->index(500, RetimeTableModel::StartColumn);
        const RetimeRow row = *sheet.rowFor(index);
        sheet.commit(index, row.start + (i % 2 ? -0.25 : 0.25));
    });
    delete shown;

    std::printf("rows: %zu top-level rows\n", count);
    std::printf("rows()                          %8.2f ms (goal 10)\n", rowsMs);
    std::printf("  of which the leaf walk        %8.2f ms\n", leavesMs);
    std::printf("commit, ripple Both, table      %8.2f ms (goal 30)\n", commitMs);
    std::printf("  the same without the table    %8.2f ms (rows() read once more before each)\n", coreMs);
    std::printf("sheet built and shown offscreen %8.2f ms (goal 300)\n", showMs);
    return 0;
}
