/*
 * Implements the ripple engine declared in the header. capture() decides once, per item, whether
 * it lies on the pushed side of the anchor and stores its layer id, item id and original times in
 * m_snapshot. apply() re-reads only that snapshot: it grows or restores the scene duration, then
 * writes the shifted times back through a fresh id index of the current scene. clear() uses
 * m_didShift, set by apply(), to decide whether to call m_report before dropping the snapshot.
 * m_scope is read by capture() only and survives clear().
 */
#include "commands/ripple/TimelineRippleState.h"

#include "model/Layer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace knt {

namespace {

// The smallest |dt| that counts as a shift, and the smallest duration change worth writing.
constexpr double kShiftEpsilon = 0.0001;

// The before mode is strict (t < anchor), while after includes the anchor itself.
bool decides(TimelineRippleMode mode, double t, double anchor)
{
    switch (mode) {
    case TimelineRippleMode::none:
        return false;
    case TimelineRippleMode::before:
        return t < anchor;
    case TimelineRippleMode::after:
        return t >= anchor;
    case TimelineRippleMode::both:
        return true;
    }
    return false;
}

// Recorded time + dt, or 0 when that is negative or not a number.
double shifted(double recorded, double dt)
{
    const double t = recorded + dt;
    // The comparison is false for NaN too, so NaN gives 0. For example, recorded 1 with dt −3
    // gives 0.
    return (t >= 0) ? t : 0.0;
}

// Layer id → the first layer in pre-order with that id.
void indexLayers(std::vector<Layer>& layers, std::unordered_map<Uuid, Layer*>& index)
{
    for (Layer& layer : layers) {
        // try_emplace keeps the first layer seen, and parents are indexed before their children.
        index.try_emplace(layer.id, &layer);
        indexLayers(layer.children, index);
    }
}

// Returns the first item whose id matches, or null.
template <class Item>
Item* findById(std::vector<Item>& items, const Uuid& id)
{
    for (Item& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

} // namespace

// The snapshot is replaced wholesale; m_didShift is left as it is.
void TimelineRippleState::capture(const TweenScene& scene, const std::vector<TimelineItemRef>& excluded,
                                  TimelineRippleMode mode, double anchor)
{
    if (mode == TimelineRippleMode::none) {
        m_snapshot.reset();
        return;
    }
    // Exclusions are split by kind so each item list is checked only against ids of its own kind.
    std::unordered_set<Uuid> exKeyframes, exPulses, exSpans, exClips;
    for (const TimelineItemRef& ref : excluded) {
        switch (ref.kind) {
        case TimelineItemRef::Kind::keyframe:
            exKeyframes.insert(ref.itemID);
            break;
        case TimelineItemRef::Kind::pulse:
            exPulses.insert(ref.itemID);
            break;
        case TimelineItemRef::Kind::span:
            exSpans.insert(ref.itemID);
            break;
        case TimelineItemRef::Kind::videoClip:
            // Video clips have no item id, so they are excluded by their layer id.
            exClips.insert(ref.layerID);
            break;
        case TimelineItemRef::Kind::waitTail:
            break;
        }
    }

    Snapshot snap;
    snap.mode = mode;
    snap.anchor = anchor;
    snap.originalDuration = scene.duration;
    const std::optional<std::set<Uuid>>& scope = m_scope;

    auto walk = [&](auto&& self, const std::vector<Layer>& layers) -> void {
        for (const Layer& layer : layers) {
            // A layer outside the scope skips only its own items; its children are still walked
            // and may be in scope.
            if (!scope || scope->contains(layer.id)) {
                for (const TimeSpan& s : layer.spans)
                    if (!exSpans.contains(s.id) && decides(mode, s.start, anchor))
                        snap.spans.push_back({layer.id, s.id, s.start, s.end});
                for (const Pulse& p : layer.pulses)
                    if (!exPulses.contains(p.id) && decides(mode, p.time, anchor))
                        snap.pulses.push_back({layer.id, p.id, p.time});
                for (const Keyframe& k : layer.keyframes)
                    if (!exKeyframes.contains(k.id) && decides(mode, k.time, anchor))
                        snap.keyframes.push_back({layer.id, k.id, k.time});
                // Only video layers with a non-empty clip range are recorded, decided by the
                // clip's start.
                if (layer.kind == LayerKind::video && layer.videoClip.sceneStart < layer.videoClip.sceneEnd &&
                    !exClips.contains(layer.id) && decides(mode, layer.videoClip.sceneStart, anchor))
                    snap.videoClips.push_back({layer.id, layer.videoClip.sceneStart, layer.videoClip.sceneEnd});
            }
            self(self, layer.children);
        }
    };
    walk(walk, scene.layers);
    m_snapshot = std::move(snap);
}

// Every time is computed from the recorded value plus dt, so repeated calls with growing dt do not
// compound.
void TimelineRippleState::apply(double dt, TweenScene& scene)
{
    if (!m_snapshot || !std::isfinite(dt))
        return;
    const Snapshot& snap = *m_snapshot;
    // This flag is what makes clear() report.
    if (std::abs(dt) > kShiftEpsilon)
        m_didShift = true;

    // Starting from the capture-time duration means the duration can grow but drops back to no
    // less than that value. For example, original 10 with a span recorded at 8–9 and dt 3 gives
    // 12; a later dt of 0 restores 10.
    double furthest = snap.originalDuration;
    for (const RecordedSpan& s : snap.spans)
        furthest = std::max(furthest, shifted(s.start, dt) + (s.end - s.start));
    for (const RecordedPulse& p : snap.pulses)
        furthest = std::max(furthest, shifted(p.time, dt));
    for (const RecordedKeyframe& k : snap.keyframes)
        furthest = std::max(furthest, shifted(k.time, dt));
    for (const RecordedVideoClip& c : snap.videoClips)
        furthest = std::max(furthest, shifted(c.sceneStart, dt) + (c.sceneEnd - c.sceneStart));
    if (!std::isfinite(furthest))
        return; // a shift so large that times overflow: nothing is written
    if (std::abs(furthest - scene.duration) > kShiftEpsilon)
        scene.duration = furthest;
    const double D = scene.duration;
    // Pulses and keyframes are held inside [0, D] of the possibly new duration; spans and clips
    // are only floored at 0.
    auto held = [&](double recorded) { return std::max(0.0, std::min(recorded + dt, D)); };

    std::unordered_map<Uuid, Layer*> index;
    index.reserve(256);
    // The index is rebuilt on each call from the current scene, and items are found by id. A layer
    // or item removed since capture is skipped.
    indexLayers(scene.layers, index);
    auto layerFor = [&](const Uuid& id) -> Layer* {
        auto it = index.find(id);
        return it == index.end() ? nullptr : it->second;
    };

    for (const RecordedSpan& s : snap.spans)
        if (Layer* layer = layerFor(s.layerID))
            if (TimeSpan* span = findById(layer->spans, s.span)) {
                span->start = shifted(s.start, dt);
                // The span's end follows its new start, so the recorded length is kept.
                span->end = span->start + (s.end - s.start);
            }
    for (const RecordedPulse& p : snap.pulses)
        if (Layer* layer = layerFor(p.layerID))
            if (Pulse* pulse = findById(layer->pulses, p.pulse))
                pulse->time = held(p.time);
    for (const RecordedKeyframe& k : snap.keyframes)
        if (Layer* layer = layerFor(k.layerID))
            if (Keyframe* kf = findById(layer->keyframes, k.kf))
                kf->time = held(k.time);
    for (const RecordedVideoClip& c : snap.videoClips)
        if (Layer* layer = layerFor(c.layerID)) {
            layer->videoClip.sceneStart = shifted(c.sceneStart, dt);
            layer->videoClip.sceneEnd = layer->videoClip.sceneStart + (c.sceneEnd - c.sceneStart);
        }
}

void TimelineRippleState::applyPrimaryStart(double primaryStart, TweenScene& scene)
{
    if (!m_snapshot)
        return;
    // For example, anchor 4 with the primary item dragged to 6.5 gives dt 2.5.
    apply(primaryStart - m_snapshot->anchor, scene);
}

int TimelineRippleState::rippledItemCount() const
{
    if (!m_snapshot)
        return 0;
    // The sum of the four recorded lists.
    return static_cast<int>(m_snapshot->spans.size() + m_snapshot->pulses.size() + m_snapshot->keyframes.size() +
                            m_snapshot->videoClips.size());
}

void TimelineRippleState::clear()
{
    // Reports only when a shift happened, at least one item was recorded, and a callback is set.
    if (m_didShift && m_snapshot) {
        const int count = rippledItemCount();
        if (count >= 1 && m_report)
            m_report(count);
    }
    // The scope is deliberately not reset here.
    m_snapshot.reset();
    m_didShift = false;
}

} // namespace knt
