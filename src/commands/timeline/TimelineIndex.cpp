/*
 * Finds layers, spans and keyframe owners by id in a layer tree. The free functions walk
 * recursively in pre-order and stop at the first match. TimelineIndex walks once in its
 * constructor, filling three hash maps with pointers into the tree. try_emplace keeps the first
 * entry per id, so the maps answer as the walks would. Both mutateSpan paths run the caller's
 * callback and then normalizeSpanEffects on the holding layer.
 */
#include "commands/timeline/TimelineIndex.h"

namespace knt {

std::optional<FoundSpan> findSpan(const std::vector<Layer>& layers, const Uuid& spanID)
{
    for (const Layer& layer : layers) {
        // Returns a copy of the span, not a pointer into the tree.
        if (const TimeSpan* s = firstWithId(layer.spans, spanID))
            return FoundSpan{layer.id, *s};
        if (auto found = findSpan(layer.children, spanID))
            return found;
    }
    return std::nullopt;
}

namespace {

// 0: not found yet; 1: holder found and changed; 2: holder found, span missing.
int mutateSpanWalk(std::vector<Layer>& layers, const Uuid& layerID, const Uuid& spanID,
                   const std::function<void(TimeSpan&)>& work)
{
    for (Layer& layer : layers) {
        // The search ends at the first layer with layerID, even when that layer lacks the span
        // (code 2).
        if (layer.id == layerID) {
            TimeSpan* s = firstWithId(layer.spans, spanID);
            if (!s)
                return 2;
            work(*s);
            normalizeSpanEffects(layer);
            return 1;
        }
        // Any non-zero code from a subtree ends the search and is passed up unchanged.
        if (int r = mutateSpanWalk(layer.children, layerID, spanID, work))
            return r;
    }
    return 0;
}

void indexWalk(std::vector<Layer>& layers, std::unordered_map<Uuid, Layer*>& byId,
               std::unordered_map<Uuid, TimelineIndex::SpanHit>& spans, std::unordered_map<Uuid, Layer*>& kfOwners)
{
    for (Layer& layer : layers) {
        // try_emplace keeps the earliest pre-order entry when an id repeats, matching the walking
        // lookups.
        byId.try_emplace(layer.id, &layer);
        for (TimeSpan& s : layer.spans)
            spans.try_emplace(s.id, TimelineIndex::SpanHit{&layer, &s});
        for (const Keyframe& k : layer.keyframes)
            kfOwners.try_emplace(k.id, &layer);
        indexWalk(layer.children, byId, spans, kfOwners);
    }
}

} // namespace

bool mutateSpan(std::vector<Layer>& layers, const Uuid& layerID, const Uuid& spanID,
                const std::function<void(TimeSpan&)>& work)
{
    // Only code 1, a span actually changed, counts as success.
    return mutateSpanWalk(layers, layerID, spanID, work) == 1;
}

const Layer* keyframeOwnerLayer(const std::vector<Layer>& layers, const Uuid& keyframeID)
{
    for (const Layer& layer : layers) {
        if (firstWithId(layer.keyframes, keyframeID))
            return &layer;
        if (const Layer* found = keyframeOwnerLayer(layer.children, keyframeID))
            return found;
    }
    return nullptr;
}

TimelineIndex::TimelineIndex(std::vector<Layer>& layers)
{
    indexWalk(layers, m_layers, m_spans, m_keyframeOwners);
}

Layer* TimelineIndex::layer(const Uuid& layerID) const
{
    auto it = m_layers.find(layerID);
    return it == m_layers.end() ? nullptr : it->second;
}

TimelineIndex::SpanHit TimelineIndex::span(const Uuid& spanID) const
{
    auto it = m_spans.find(spanID);
    return it == m_spans.end() ? SpanHit{} : it->second;
}

Layer* TimelineIndex::keyframeOwner(const Uuid& keyframeID) const
{
    auto it = m_keyframeOwners.find(keyframeID);
    return it == m_keyframeOwners.end() ? nullptr : it->second;
}

bool TimelineIndex::mutateSpan(const Uuid& layerID, const Uuid& spanID,
                               const std::function<void(TimeSpan&)>& work) const
{
    // Same contract as the free mutateSpan, but by hash lookup instead of a walk.
    Layer* holder = layer(layerID);
    if (!holder)
        return false;
    TimeSpan* s = firstWithId(holder->spans, spanID);
    if (!s)
        return false;
    work(*s);
    normalizeSpanEffects(*holder);
    return true;
}

} // namespace knt
