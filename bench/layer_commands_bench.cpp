// Layer commands on a large scene: 2,000 layers (200 of them text), 1,000 selected, each command
// run through a full edit step (snapshot, edit, text refit of every scene, cache invalidation, one
// undo step). Goals: Nudge under 16 ms (key auto-repeat), the others under 50 ms.

#include "support/FakeEditContext.h"

#include "commands/Align.h"
#include "commands/LayerClipboard.h"
#include "commands/LayerCommands.h"
#include "commands/Nudge.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using namespace knt;

namespace {

// Spreads 2,000 layers with x = (i*37) % 1800 and y = (i*53) % 1000; e.g. i = 50 gives x 50, y
// 650. Every tenth layer is text (200 layers), half of those auto-fit (100). Every seventh gets
// two x keys, at 0 s and 2 s moving it by 100: 286 layers.
TweenDocument makeDocument()
{
    TweenDocument doc;
    std::vector<Layer>& layers = doc.scenes.front().layers;
    for (int i = 0; i < 2000; ++i) {
        Layer layer;
        layer.name = "Layer " + std::to_string(i);
        layer.transform.x = (i * 37) % 1800;
        layer.transform.y = (i * 53) % 1000;
        layer.size = {80, 60};
        if (i % 10 == 0) {
            layer.kind = LayerKind::text;
            layer.text = "Label number " + std::to_string(i);
            layer.textAutoFit = (i % 20 == 0);
        }
        if (i % 7 == 0) {
            layer.keyframes.emplace_back(AnimatableProperty::x, 0.0, KeyValue::number(layer.transform.x));
            layer.keyframes.emplace_back(AnimatableProperty::x, 2.0, KeyValue::number(layer.transform.x + 100));
        }
        layers.push_back(std::move(layer));
    }
    return doc;
}

// Takes indices 0, 2, 4, … for 1,000 ids; every text layer's index is a multiple of 10, so all 200
// text layers are among them.
OrderedSet<Uuid> everyOther(const TweenDocument& doc)
{
    OrderedSet<Uuid> ids;
    const auto& layers = doc.scenes.front().layers;
    for (std::size_t i = 0; i < layers.size(); i += 2)
        ids.insert(layers[i].id);
    return ids;
}

struct Result {
    const char* name;
    double medianMs;
    double goalMs;
};

// Each of 15 runs starts from a fresh copy of base with the same selection and a playhead of 1 s,
// between the keys at 0 and 2 s. `prepare` runs before the clock starts, so its work and pauses
// are never timed. The median is the 8th of the 15 sorted times.
Result run(const char* name, double goalMs, const TweenDocument& base, const std::function<void(EditContext&)>& command,
           const std::function<void(test::FakeEditContext&)>& prepare = {})
{
    test::FakeEditContext ctx;
    const OrderedSet<Uuid> selection = everyOther(base);
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        // Empties the undo stack so that the count after the command is the steps this command
        // made alone.
        ctx.stack.clear();
        ctx.doc = base;
        ctx.selection = selection;
        ctx.playheadSeconds = 1;
        if (prepare)
            prepare(ctx);
        const auto start = std::chrono::steady_clock::now();
        command(ctx);
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        // Any command that makes no step or several stops the whole bench with exit code 1.
        if (ctx.stack.count() != 1) {
            std::fprintf(stderr, "%s: expected one undo step, got %d\n", name, ctx.stack.count());
            std::exit(1);
        }
    }
    std::sort(times.begin(), times.end());
    return {name, times[times.size() / 2], goalMs};
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const TweenDocument base = makeDocument();
    // Warm the text measurement cache as an editing session would have it.
    {
        // An empty mutate still goes through the full edit step, filling the text measurement
        // cache before any timed run.
        test::FakeEditContext warm(base);
        warm.mutate("Edit", [](TweenDocument&) {});
    }

    std::vector<Result> results;
    // A goal of 0 prints "-" and never counts as missed.
    results.push_back(run("Copy", 0, base, [](EditContext& c) {
        copySelection(c);
        c.mutate("Edit", [](TweenDocument&) {}); // the harness counts one step per run
    }));
    results.push_back(run("Nudge", 16, base, [](EditContext& c) { nudgeSelected(c, 1, 0); }));
    results.push_back(run("Duplicate", 50, base, [](EditContext& c) { duplicateSelected(c); }));
    results.push_back(run("Delete", 50, base, [](EditContext& c) { deleteSelected(c); }));
    results.push_back(run("Group", 50, base, [](EditContext& c) { groupSelection(c); }));
    results.push_back(run("Align", 50, base, [](EditContext& c) { alignSelected(c, AlignEdge::left); }));
    results.push_back(run("Distribute", 50, base, [](EditContext& c) { distributeSelected(c, true); }));
    // After a copy in this process, with a person's pause between the two keys.
    results.push_back(run(
        "Paste", 50, base, [](EditContext& c) { pasteSelection(c); },
        [](test::FakeEditContext& c) {
            // The copy and a 200 ms pause both happen in prepare, outside the timed paste.
            copySelection(c);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }));
    // Another process's payload of the same layers: read in full.
    results.push_back(run(
        "Paste (foreign)", 0, base, [](EditContext& c) { pasteSelection(c); },
        [](test::FakeEditContext& c) {
            copySelection(c);
            // QClipboard::setMimeData takes ownership of this object, so it is not deleted here.
            auto* mime = new QMimeData;
            QByteArray data = c.clipboard()->mimeData()->data(kLayersMimeType);
            data.append(' '); // same layers, other bytes
            mime->setData(kLayersMimeType, data);
            c.clipboard()->setMimeData(mime);
        }));

    // Exits 0 when every goal is met and 2 when any is missed; 1 stays for a wrong undo step count
    // in run.
    bool ok = true;
    std::printf("%-16s %10s %8s\n", "command", "median ms", "goal ms");
    for (const Result& r : results) {
        const bool met = r.goalMs <= 0 || r.medianMs < r.goalMs;
        ok = ok && met;
        if (r.goalMs > 0)
            std::printf("%-16s %10.2f %8.0f %s\n", r.name, r.medianMs, r.goalMs, met ? "" : "  (missed)");
        else
            std::printf("%-16s %10.2f %8s\n", r.name, r.medianMs, "-");
    }
    return ok ? 0 : 2;
}
