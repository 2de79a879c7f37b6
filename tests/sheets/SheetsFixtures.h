/*
 * Shared helpers for the timeline sheet tests. They build keyframes and named layers, give an edit
 * context preloaded with a scene, give a fake clock and timer for the retime editor, and find a
 * row by id. FakeTime's clock and timer lambdas capture this, so a FakeTime must outlive any
 * editor handed them.
 */
#pragma once

#include "support/FakeEditContext.h"

#include "commands/retime/RetimeEditor.h"
#include "model/LayerLookup.h"

#include <functional>
#include <vector>

namespace knt::test {

inline Keyframe key(AnimatableProperty p, double t, double wait = 0)
{
    // Every keyframe gets value 0 and ease-in-out, so tests vary only the property, the time and
    // the wait.
    return Keyframe(p, t, KeyValue::number(0), Easing::easeInOut(), wait);
}

inline Layer layerNamed(const std::string& name, LayerKind kind = LayerKind::rectangle)
{
    Layer l;
    l.name = name;
    l.kind = kind;
    return l;
}

struct SheetContext : FakeEditContext {
    explicit SheetContext(std::vector<Layer> layers = {}, double duration = 10)
    {
        scene().duration = duration;
        scene().layers = std::move(layers);
    }
    // The lookup result is dereferenced without a check, so the id must name a layer in the scene.
    Layer& at(const Uuid& id) { return *findLayerPtr(layers(), id); }
};

// A clock the test moves and a timer whose shots the test fires.
struct FakeTime {
    double now = 100;
    std::vector<std::pair<int, std::function<void()>>> shots;
    RetimeEditor::Clock clock()
    {
        return [this] { return now; };
    }
    RetimeEditor::Timer timer()
    {
        return [this](int ms, std::function<void()> fire) { shots.emplace_back(ms, std::move(fire)); };
    }
    void fireAll()
    {
        // The shots are moved out first, so a shot that schedules another while firing adds it to
        // the cleared list. That new shot waits for the next fireAll instead of growing the list
        // being walked.
        auto pending = std::move(shots);
        shots.clear();
        for (auto& s : pending)
            s.second();
    }
};

inline const RetimeRow* findRow(const std::vector<RetimeRow>& rows, const std::string& id)
{
    for (const RetimeRow& r : rows)
        if (r.id == id)
            return &r;
    // Gives nullptr when no row has the id.
    return nullptr;
}

} // namespace knt::test
