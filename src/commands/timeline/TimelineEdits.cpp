/*
 * Runs the timeline edit commands against an EditContext: deleting timeline items, freezing
 * evaluated layer values into keyframes at the playhead, Set In and Set Out on spans and video
 * clips, and stepping the ripple preference. Every scene change goes through one ctx.mutateScene
 * call with an action name. Single lookups walk the layer tree, while edits that touch many items
 * build a TimelineIndex inside the mutation. Set In and Set Out read the current scene first to
 * find the ripple anchor and new edge, then, inside the step, ripple the other items before
 * writing the targets' edges.
 */
#include "commands/timeline/TimelineEdits.h"

#include "commands/EditContext.h"
#include "commands/LayerTree.h"
#include "commands/timeline/TimelineIndex.h"
#include "core/CommandNames.h"
#include "model/Interpolation.h"
#include "model/LayerLookup.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace knt {

// ---- ripple for commands ----------------------------------------------------------------------

TimelineRippleMode editorRippleMode(EditContext& ctx)
{
    return readRippleMode(ctx.preferences());
}

TimelineRippleState makeCommandRipple(EditContext& ctx)
{
    // The callback captures ctx by reference, so the returned engine must not outlive the context;
    // each report posts rippleApplied with the count it receives.
    TimelineRippleState engine([&ctx](int count) {
        ctx.post(QString::fromLatin1(cmd::rippleApplied),
                 {{QStringLiteral("count"), QVariant::fromValue<qint64>(count)}});
    });
    engine.setScopeLayerIDs(ctx.rippleScopeLayerIDs());
    return engine;
}

// ---- deletes ----------------------------------------------------------------------------------

std::string timelineDeleteActionName(const OrderedSet<TimelineItemRef>& selection)
{
    // Two or more items give a counted name, e.g. 3 items → "Delete 3 Timeline Items"; only a
    // single item is named by its kind.
    if (selection.size() >= 2)
        return "Delete " + std::to_string(selection.size()) + " Timeline Items";
    if (selection.empty())
        return "Delete";
    switch (selection.first().kind) {
    case TimelineItemRef::Kind::keyframe:
        return "Delete Keyframe";
    case TimelineItemRef::Kind::pulse:
        return "Delete Pulse";
    case TimelineItemRef::Kind::span:
        return "Delete Span";
    case TimelineItemRef::Kind::videoClip:
        return "Delete Video Clip";
    case TimelineItemRef::Kind::waitTail:
        return "Clear Wait";
    }
    // Reached only for a kind value outside the listed cases.
    return "Delete";
}

namespace {

using ItemsByLayer = std::unordered_map<Uuid, std::vector<const TimelineItemRef*>>;

// Recursive pre-order walk. Every layer is visited and its items looked up by its id, so a layer
// nested at any depth is reached; every layer carrying a matching id gets the deletes.
void deleteWalk(const ItemsByLayer& byLayer, std::vector<Layer>& layers)
{
    for (Layer& layer : layers) {
        auto it = byLayer.find(layer.id);
        if (it != byLayer.end()) {
            for (const TimelineItemRef* item : it->second) {
                switch (item->kind) {
                case TimelineItemRef::Kind::keyframe:
                    std::erase_if(layer.keyframes, [&](const Keyframe& k) { return k.id == item->itemID; });
                    break;
                case TimelineItemRef::Kind::pulse:
                    std::erase_if(layer.pulses, [&](const Pulse& p) { return p.id == item->itemID; });
                    break;
                case TimelineItemRef::Kind::span:
                    std::erase_if(layer.spans, [&](const TimeSpan& s) { return s.id == item->itemID; });
                    break;
                case TimelineItemRef::Kind::videoClip:
                    if (layer.kind == LayerKind::video)
                        layer.videoClip = VideoClip();
                    break;
                case TimelineItemRef::Kind::waitTail:
                    if (Keyframe* k = firstWithId(layer.keyframes, item->itemID))
                        k->wait = 0;
                    break;
                }
            }
        }
        // Children are walked whether or not this layer matched.
        deleteWalk(byLayer, layer.children);
    }
}

Layer* mutableKeyframeOwner(std::vector<Layer>& layers, const Uuid& keyframeID)
{
    // The const_cast only restores mutability: the vector passed in is non-const.
    return const_cast<Layer*>(keyframeOwnerLayer(layers, keyframeID));
}

// The first layer in pre-order (own spans before children) holding spanID, or nullptr.
Layer* spanHolder(std::vector<Layer>& layers, const Uuid& spanID)
{
    for (Layer& layer : layers) {
        if (firstWithId(layer.spans, spanID))
            return &layer;
        if (Layer* found = spanHolder(layer.children, spanID))
            return found;
    }
    return nullptr;
}

} // namespace

void applyTimelineDeletes(const OrderedSet<TimelineItemRef>& selection, std::vector<Layer>& layers)
{
    // Grouping by layer id lets deleteWalk do one hash probe per layer; the stored pointers point
    // into `selection` and are used only during this call.
    ItemsByLayer byLayer;
    for (const TimelineItemRef& item : selection)
        byLayer[item.layerID].push_back(&item);
    deleteWalk(byLayer, layers);
}

bool deleteTimelineSelection(EditContext& ctx)
{
    // Copied before the step so the action name and the deletes use the same items; the selections
    // are cleared afterwards so nothing refers to removed items.
    const OrderedSet<TimelineItemRef> selection = ctx.timelineSelection();
    if (selection.empty())
        return false;
    ctx.mutateScene(timelineDeleteActionName(selection),
                    [&](TweenScene& scene) { applyTimelineDeletes(selection, scene.layers); });
    ctx.setTimelineSelection({});
    ctx.setSelectedKeyframeID(std::nullopt);
    ctx.setSelectedSpanID(std::nullopt);
    return true;
}

bool deleteSelectedKeyframe(EditContext& ctx)
{
    const std::optional<Uuid> kf = ctx.selectedKeyframeID();
    if (!kf)
        return false;
    // The keyframe's owner anywhere in the tree, groups included.
    if (!keyframeOwnerLayer(activeScene(ctx).layers, *kf))
        return false;
    ctx.mutateScene("Delete Keyframe", [&](TweenScene& scene) {
        if (Layer* owner = mutableKeyframeOwner(scene.layers, *kf))
            std::erase_if(owner->keyframes, [&](const Keyframe& k) { return k.id == *kf; });
    });
    ctx.setSelectedKeyframeID(std::nullopt);
    return true;
}

bool deleteSelectedSpan(EditContext& ctx)
{
    const std::optional<Uuid> span = ctx.selectedSpanID();
    if (!span)
        return false;
    // Same pattern as the keyframe delete: check in the active scene, then find the holder again
    // inside the step.
    if (!findSpan(activeScene(ctx).layers, *span))
        return false;
    ctx.mutateScene("Delete Span", [&](TweenScene& scene) {
        if (Layer* holder = spanHolder(scene.layers, *span))
            std::erase_if(holder->spans, [&](const TimeSpan& s) { return s.id == *span; });
    });
    ctx.setSelectedSpanID(std::nullopt);
    return true;
}

bool deleteTimelineItems(EditContext& ctx)
{
    // Priority order: the timeline selection wins over a selected keyframe, which wins over a
    // selected span.
    if (!ctx.timelineSelection().empty())
        return deleteTimelineSelection(ctx);
    if (ctx.selectedKeyframeID())
        return deleteSelectedKeyframe(ctx);
    if (ctx.selectedSpanID())
        return deleteSelectedSpan(ctx);
    return false;
}

// ---- keyframes at the playhead ----------------------------------------------------------------

namespace {

// Tolerance in seconds for "at the playhead": with the playhead at 2.0 a keyframe at 2.0004 is
// replaced, one at 2.0015 is kept.
constexpr double kAtPlayhead = 0.001;

std::vector<std::pair<AnimatableProperty, KeyValue>> playheadValues(const Layer& ev)
{
    using P = AnimatableProperty;
    // Zoom layers get four properties; every other kind gets nine.
    if (ev.kind == LayerKind::zoom)
        return {{P::x, KeyValue::number(ev.transform.x)},
                {P::y, KeyValue::number(ev.transform.y)},
                {P::width, KeyValue::number(ev.size.width)},
                {P::height, KeyValue::number(ev.size.height)}};
    return {{P::x, KeyValue::number(ev.transform.x)},
            {P::y, KeyValue::number(ev.transform.y)},
            {P::rotation, KeyValue::number(ev.transform.rotation)},
            {P::scaleX, KeyValue::number(ev.transform.scaleX)},
            {P::scaleY, KeyValue::number(ev.transform.scaleY)},
            {P::width, KeyValue::number(ev.size.width)},
            {P::height, KeyValue::number(ev.size.height)},
            {P::opacity, KeyValue::number(ev.opacity)},
            {P::shadow, KeyValue::shadow(ev.shadow)}};
}

} // namespace

void addKeyframesAtPlayhead(EditContext& ctx)
{
    // Targets are copied before the step so the lambda works from a fixed list.
    const std::vector<Uuid> targets = ctx.selectedLayerIDs().items();
    if (targets.empty())
        return;
    const double playhead = ctx.playhead();
    ctx.mutateScene("Add Keyframes", [&](TweenScene& scene) {
        // A non-finite playhead leaves the scene unchanged.
        if (!std::isfinite(playhead))
            return;
        // Built on the scene being changed. Moving the children vector out and back keeps its
        // storage, so index pointers to descendants stay valid when a later target is a child of
        // an earlier one.
        const TimelineIndex index(scene.layers);
        for (const Uuid& id : targets) {
            Layer* layer = index.layer(id);
            if (!layer)
                continue;
            // Evaluate without copying the subtree: the children play no part in the values.
            std::vector<Layer> children = std::move(layer->children);
            layer->children.clear();
            const Layer evaluated = Interpolation::resolve(*layer, playhead);
            layer->children = std::move(children);

            for (auto& [property, value] : playheadValues(evaluated)) {
                // Matches keyframes of this property within kAtPlayhead of the playhead.
                auto atPlayhead = [&](const Keyframe& k) {
                    return k.property == property && std::abs(k.time - playhead) < kAtPlayhead;
                };
                Easing easing = Easing::easeInOut();
                double wait = 0;
                // The first matching keyframe supplies easing and wait; with none, easeInOut and
                // wait 0 are used. All matches are then removed and one new keyframe is appended
                // at exactly the playhead.
                auto existing = std::find_if(layer->keyframes.begin(), layer->keyframes.end(), atPlayhead);
                if (existing != layer->keyframes.end()) {
                    easing = existing->easing;
                    wait = existing->wait;
                }
                std::erase_if(layer->keyframes, atPlayhead);
                layer->keyframes.emplace_back(property, playhead, std::move(value), easing, wait);
            }
        }
    });
}

// ---- span in and out --------------------------------------------------------------------------

namespace {

// Decides whether the playhead lies before or after an item's edge: for Set In with end 6.0, a
// playhead of 5.9996 still counts as before it.
constexpr double kEdgeTolerance = 0.0005;

// Start is clamped into [0, duration], end into [start, duration]: start -1, end 12, duration 10 →
// [0, 10].
void finalClamp(double& start, double& end, double duration)
{
    start = std::max(0.0, std::min(start, duration));
    end = std::max(start, std::min(end, duration));
}

} // namespace

std::vector<Uuid> collectInOutTargetSpanIDs(const EditContext& ctx)
{
    std::vector<Uuid> ids;
    for (const TimelineItemRef& item : ctx.timelineSelection())
        if (item.kind == TimelineItemRef::Kind::span)
            ids.push_back(item.itemID);
    // The single selected span is used only when the timeline selection names no span.
    if (ids.empty())
        if (auto span = ctx.selectedSpanID())
            ids.push_back(*span);
    return ids;
}

std::vector<Uuid> collectInOutTargetVideoClipLayerIDs(const EditContext& ctx)
{
    std::vector<Uuid> ids;
    // Video clips are identified by the id of the layer that holds them.
    for (const TimelineItemRef& item : ctx.timelineSelection())
        if (item.kind == TimelineItemRef::Kind::videoClip)
            ids.push_back(item.layerID);
    return ids;
}

InOutEdges spanInOutEdges(bool setStart, double s0, double e0, double P, double D)
{
    // The length L is kept by the move branches; a reversed item counts as length 0.
    const double L = std::max(0.0, e0 - s0);
    InOutEdges r;
    if (setStart) {
        // In, trim: the playhead is before the end, so only the start moves (floored at 0): [2, 6]
        // with playhead 4 → [4, 6].
        if (P < e0 - kEdgeTolerance) {
            r.start = std::max(P, 0.0);
            r.end = e0;
        } else {
            // In, move: the item keeps its length and starts at the playhead, pulled back so it
            // ends by D: [2, 6], playhead 8, D 10 → start min(8, 6) = 6 → [6, 10].
            r.start = std::max(0.0, std::min(P, D - L));
            r.end = r.start + L;
        }
        r.newEdge = r.start;
    } else {
        // Out, trim: the playhead is after the start, so only the end moves, capped at D: [2, 6],
        // playhead 9, D 8 → [2, 8].
        if (P > s0 + kEdgeTolerance) {
            r.start = s0;
            r.end = std::min(P, D);
        } else {
            // Out, move: the end goes to the playhead but never below L nor above D: [2, 6],
            // playhead 1 → end max(1, 4) = 4 → [0, 4].
            r.end = std::min(std::max(P, L), D);
            r.start = r.end - L;
        }
        r.newEdge = r.end;
    }
    return r;
}

void applySpanInOut(EditContext& ctx, bool setStart)
{
    const std::vector<Uuid> spanIDs = collectInOutTargetSpanIDs(ctx);
    const std::vector<Uuid> clipLayerIDs = collectInOutTargetVideoClipLayerIDs(ctx);
    if (spanIDs.empty() && clipLayerIDs.empty())
        return;
    const double P = ctx.playhead();
    if (!std::isfinite(P))
        return;
    const TweenScene& current = activeScene(ctx);
    // The duration is read once from the scene before the step and used for every target.
    const double D = current.duration;
    const std::size_t n = spanIDs.size() + clipLayerIDs.size();
    // n counts spans and clips together, so one span plus one clip already gives the "(Multiple)"
    // name.
    const std::string name =
        setStart ? (n < 2 ? "Set In" : "Set In (Multiple)") : (n < 2 ? "Set Out" : "Set Out (Multiple)");

    // The primary item drives the ripple; the targets themselves are excluded from it.
    std::optional<double> anchor, newEdge;
    std::vector<TimelineItemRef> excluded;
    // The first span id is primary; if it is not found in the scene, the first clip drives the
    // ripple instead. The ripple shift is newEdge − anchor: primary [2, 6], Set Out at 9, D 12 →
    // shift +3.
    std::optional<FoundSpan> primarySpan = spanIDs.empty() ? std::nullopt : findSpan(current.layers, spanIDs.front());
    if (primarySpan) {
        for (const Uuid& id : spanIDs)
            if (auto found = findSpan(current.layers, id))
                excluded.push_back(TimelineItemRef::span(found->layerID, id));
        anchor = setStart ? primarySpan->span.start : primarySpan->span.end;
        newEdge = spanInOutEdges(setStart, primarySpan->span.start, primarySpan->span.end, P, D).newEdge;
    } else if (!clipLayerIDs.empty()) {
        if (const Layer* layer = findLayerPtr(current.layers, clipLayerIDs.front())) {
            const VideoClip& c = layer->videoClip;
            anchor = setStart ? c.sceneStart : c.sceneEnd;
            newEdge = spanInOutEdges(setStart, c.sceneStart, c.sceneEnd, P, D).newEdge;
        }
    }
    // Clips are excluded only when some anchor exists, since no ripple runs without one.
    if (anchor)
        for (const Uuid& id : clipLayerIDs)
            excluded.push_back(TimelineItemRef::videoClip(id));

    // The mode is read before the step so the lambda works from one fixed value.
    const TimelineRippleMode mode = editorRippleMode(ctx);
    ctx.mutateScene(name, [&](TweenScene& scene) {
        // The ripple captures and moves the other items before the targets change, so the captured
        // positions are pre-edit times; the excluded targets are not moved by it.
        if (anchor && mode != TimelineRippleMode::none) {
            // Set In and Set Out drop their engine without clearing it: no ripple report.
            TimelineRippleState ripple;
            ripple.setScopeLayerIDs(ctx.rippleScopeLayerIDs());
            ripple.capture(scene, excluded, mode, *anchor);
            ripple.apply(*newEdge - *anchor, scene);
        }
        // Built after the ripple has run, so it indexes the scene as the ripple left it.
        const TimelineIndex index(scene.layers);
        for (const Uuid& id : spanIDs) {
            const TimelineIndex::SpanHit hit = index.span(id);
            if (!hit.span)
                continue;
            // Each span's edges are computed from its own current times, then clamped to the
            // duration; mutateSpan also keeps the span's effects within it.
            InOutEdges e = spanInOutEdges(setStart, hit.span->start, hit.span->end, P, D);
            finalClamp(e.start, e.end, D);
            index.mutateSpan(hit.layer->id, id, [&](TimeSpan& s) {
                s.start = e.start;
                s.end = e.end;
            });
        }
        for (const Uuid& id : clipLayerIDs) {
            Layer* layer = index.layer(id);
            if (!layer)
                continue;
            VideoClip& c = layer->videoClip;
            // Same condition as the trim branch of Set In: only an In trim shifts the source. The
            // source start moves by as much as the scene start, floored at max(0, sourceStart −
            // sceneStart): sourceStart 1, sceneStart 4, new start 2 → max(−1, 0) = 0.
            const bool inTrim = setStart && P < c.sceneEnd - kEdgeTolerance;
            InOutEdges e = spanInOutEdges(setStart, c.sceneStart, c.sceneEnd, P, D);
            finalClamp(e.start, e.end, D);
            if (inTrim)
                c.sourceStart =
                    std::max(c.sourceStart + (e.start - c.sceneStart), std::max(0.0, c.sourceStart - c.sceneStart));
            c.sceneStart = e.start;
            c.sceneEnd = e.end;
        }
    });
}

// ---- ripple cycle -----------------------------------------------------------------------------

bool cycleRippleSettings(EditContext& ctx)
{
    // Changes only preferences, outside mutateScene; the gate needs any timeline item, keyframe or
    // span to be selected.
    if (ctx.timelineSelection().empty() && !ctx.selectedKeyframeID() && !ctx.selectedSpanID())
        return false;
    cycleRippleMode(ctx.preferences());
    return true;
}

} // namespace knt
