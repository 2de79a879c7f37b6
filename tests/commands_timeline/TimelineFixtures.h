#pragma once

#include "support/FakeEditContext.h"

#include "model/LayerLookup.h"

#include <QUndoStack>

namespace knt::test {

inline Keyframe key(AnimatableProperty p, double t, double v = 0, double wait = 0, Easing easing = Easing::easeInOut())
{
    return Keyframe(p, t, KeyValue::number(v), easing, wait);
}

inline Layer layerNamed(const std::string& name, LayerKind kind = LayerKind::rectangle)
{
    Layer l;
    l.name = name;
    l.kind = kind;
    return l;
}

// A context whose document holds one scene of `duration` seconds with `layers`.
struct TimelineContext : FakeEditContext {
    // The number of undo steps at each post, to check that reports follow the step.
    std::vector<int> stepsAtPost;

    explicit TimelineContext(std::vector<Layer> layers = {}, double duration = 10)
    {
        load(std::move(layers), duration);
    }
    void load(std::vector<Layer> layers, double duration)
    {
        scene().duration = duration;
        scene().layers = std::move(layers);
    }
    void post(const QString& name, const QVariantMap& userInfo = {}) override
    {
        stepsAtPost.push_back(stack.count());
        FakeEditContext::post(name, userInfo);
    }
    Layer& at(const Uuid& id) { return *findLayerPtr(layers(), id); }
    int rippleReports() const
    {
        int n = 0;
        for (const auto& p : posts)
            n += p.first == QStringLiteral("KNTRippleApplied");
        return n;
    }
    void select(std::initializer_list<TimelineItemRef> items) { timelineItems = OrderedSet<TimelineItemRef>(items); }
    void undoOnce() { stack.undo(); }
};

} // namespace knt::test
