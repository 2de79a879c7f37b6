/*
 * Turns the timeline selection into move targets and applies moves, absolute placements and
 * dilations to them inside scene edits. collectSelectionMoveTargets looks each selected member up
 * in the scene and records only ids, the overall first start and last end, and preview rows. Every
 * command collects afresh, then writes through writeTargets, which looks every id up again in the
 * scene being mutated and skips ids it can no longer find. Interval items (spans, video clips) go
 * through placeInterval; point items (pulses, keyframes) are clamped to [0, total]. Ripple states
 * are captured inside the mutation before the writes, applied after them, and cleared once the
 * edit is done.
 */
#include "commands/timeline/SelectionMove.h"

#include "commands/EditContext.h"
#include "commands/LayerTree.h"
#include "commands/timeline/TimelineEdits.h"
#include "commands/timeline/TimelineIndex.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace knt {

namespace {

// Distances and scale deviations at or below this count as no change, so a dt of 0.00005 or a
// scale of 1.00008 makes the commands return without an edit.
constexpr double kNoShift = 0.0001;

// A negative total gives 0, because max is taken last.
double clampTo(double t, double total)
{
    return std::max(0.0, std::min(t, total));
}

// The bounds rule of interval items: moved rigidly to `s`, then cut to [0, total].
void placeInterval(double& start, double& end, double s, double total)
{
    // Keeps the length, floored at 0, and moves the start; only the end is cut. With total 10, a
    // span [8,10] placed at s=9 becomes [9,10], at s=−1 becomes [0,1], and at s=12 collapses to
    // [10,10].
    const double length = std::max(0.0, end - start);
    const double ns = clampTo(s, total);
    start = ns;
    // Taking the max with ns keeps end ≥ start even when the start was clamped to total.
    end = std::max(ns, std::min(s + length, total));
}

// Widens the selection's bounds and records the start for the playhead test; point items pass the
// same value twice.
void noteRange(SelectionMoveTargets& t, double start, double end)
{
    t.minStart = std::min(t.minStart, start);
    t.maxEnd = std::max(t.maxEnd, end);
    t.allStarts.push_back(start);
}

// The row id is the prefix followed by the item's UUID text; the row's source is left null.
RetimeRow row(const char* prefix, const Uuid& id, RetimeRow::Kind kind, const Layer& layer, double start,
              std::optional<double> duration, std::optional<std::string> detail = std::nullopt)
{
    RetimeRow r;
    r.id = std::string(prefix) + id.toString();
    r.kind = kind;
    r.layerName = layer.name;
    r.detail = std::move(detail);
    r.start = start;
    r.duration = duration;
    return r;
}

// Runs the item writes of a move or dilate: `spanStart`, `clipStart` give the unclamped new start
// of an interval from its current start; `pointTime` the new time of a point item.
template <class IntervalStart, class PointTime>
void writeTargets(TweenScene& scene, const SelectionMoveTargets& targets, double total, IntervalStart intervalStart,
                  PointTime pointTime)
{
    // The index is built on the scene being mutated, so each target is found again by id rather
    // than through anything kept from collection.
    const TimelineIndex index(scene.layers);
    for (const Uuid& id : targets.spanIDs) {
        const TimelineIndex::SpanHit hit = index.span(id);
        // A span that can no longer be found is skipped.
        if (!hit.span)
            continue;
        // The new start is computed from the span's current start before the mutation callback
        // runs.
        const double s = intervalStart(hit.span->start);
        index.mutateSpan(hit.layer->id, id, [&](TimeSpan& span) { placeInterval(span.start, span.end, s, total); });
    }
    // Point items are found by layer id and item id; their new time is clamped to [0, total],
    // never cut.
    for (const auto& p : targets.pulseTargets)
        if (Layer* layer = index.layer(p.layerID))
            if (Pulse* pulse = firstWithId(layer->pulses, p.itemID))
                pulse->time = clampTo(pointTime(pulse->time), total);
    for (const auto& k : targets.keyframeTargets)
        if (Layer* layer = index.layer(k.layerID))
            if (Keyframe* kf = firstWithId(layer->keyframes, k.itemID))
                kf->time = clampTo(pointTime(kf->time), total);
    // A video clip is addressed by its layer, since each layer holds one clip.
    for (const Uuid& id : targets.videoClipLayerIDs)
        if (Layer* layer = index.layer(id)) {
            VideoClip& c = layer->videoClip;
            placeInterval(c.sceneStart, c.sceneEnd, intervalStart(c.sceneStart), total);
        }
}

} // namespace

SelectionMoveTargets collectSelectionMoveTargets(const TweenScene& scene, const OrderedSet<TimelineItemRef>& selection)
{
    // A fresh result has infinite bounds, which stay infinite until some item is noted.
    SelectionMoveTargets t;
    if (selection.empty())
        return t;
    const TimelineIndex index = TimelineIndex::forReading(scene.layers);
    // Ids are inserted only after the keyframe has been found, so a member whose keyframe is
    // missing does not block a later member naming the same id.
    std::unordered_set<Uuid> takenKeyframes;
    for (const TimelineItemRef& item : selection) {
        switch (item.kind) {
        case TimelineItemRef::Kind::keyframe:
        case TimelineItemRef::Kind::waitTail: {
            // The keyframe's owner comes from the index; item.layerID is only stored in the
            // target.
            const Layer* owner = index.keyframeOwner(item.itemID);
            if (!owner)
                break;
            const Keyframe* kf = firstWithId(owner->keyframes, item.itemID);
            if (!kf || !takenKeyframes.insert(item.itemID).second)
                break;
            t.keyframeTargets.push_back({item.layerID, item.itemID});
            if (item.kind == TimelineItemRef::Kind::keyframe) {
                noteRange(t, kf->time, kf->time);
                t.retimeRows.push_back(row("kf:", kf->id, RetimeRow::Kind::keyframe, *owner, kf->time, std::nullopt,
                                           std::string(displayName(kf->property))));
            } else {
                // A wait tail covers from the keyframe time to time plus wait, with a negative
                // wait counted as 0. For example, time 3 with wait 1.5 covers 3 to 4.5, so maxEnd
                // can come from a wait.
                noteRange(t, kf->time, kf->time + std::max(0.0, kf->wait));
                // The row's duration is the raw wait, not floored.
                t.retimeRows.push_back(row("wait:", kf->id, RetimeRow::Kind::wait, *owner, kf->time, kf->wait));
            }
            break;
        }
        case TimelineItemRef::Kind::pulse: {
            const Layer* layer = index.layer(item.layerID);
            const Pulse* pulse = layer ? firstWithId(layer->pulses, item.itemID) : nullptr;
            if (!pulse)
                break;
            t.pulseTargets.push_back({item.layerID, item.itemID});
            noteRange(t, pulse->time, pulse->time);
            t.retimeRows.push_back(row("pulse:", pulse->id, RetimeRow::Kind::pulse, *layer, pulse->time, std::nullopt));
            break;
        }
        case TimelineItemRef::Kind::span: {
            const TimelineIndex::SpanHit hit = index.span(item.itemID);
            if (!hit.span)
                break;
            // The row's layer name comes from index.layer for the span's layer, falling back to
            // the layer the hit returned when that lookup fails.
            const Layer* named = index.layer(hit.layer->id);
            t.spanIDs.push_back(item.itemID);
            noteRange(t, hit.span->start, hit.span->end);
            t.retimeRows.push_back(row("span:", hit.span->id, RetimeRow::Kind::span, named ? *named : *hit.layer,
                                       hit.span->start, std::max(0.0, hit.span->end - hit.span->start)));
            break;
        }
        // Only the layer's existence is checked; the clip's bounds are used as stored.
        case TimelineItemRef::Kind::videoClip: {
            const Layer* layer = index.layer(item.layerID);
            if (!layer)
                break;
            const VideoClip& c = layer->videoClip;
            t.videoClipLayerIDs.push_back(item.layerID);
            noteRange(t, c.sceneStart, c.sceneEnd);
            t.retimeRows.push_back(row("video:", layer->id, RetimeRow::Kind::videoClip, *layer, c.sceneStart,
                                       std::max(0.0, c.sceneEnd - c.sceneStart)));
            break;
        }
        }
    }
    return t;
}

SelectionMoveTargets collectSelectionMoveTargets(const EditContext& ctx)
{
    return collectSelectionMoveTargets(activeScene(ctx), ctx.timelineSelection());
}

void applyDeltaToTargets(TweenScene& scene, const SelectionMoveTargets& targets, double delta, double total)
{
    // Returns before any write, so a NaN or infinite delta never reaches item times.
    if (!std::isfinite(delta))
        return;
    writeTargets(
        scene, targets, total, [&](double s) { return s + delta; }, [&](double t) { return t + delta; });
}

void applyMoveDelta(EditContext& ctx, double dt, TimelineRippleMode ripple, const std::string& actionName)
{
    const SelectionMoveTargets targets = collectSelectionMoveTargets(ctx);
    // minStart is the boundary handed to the ripple capture, so a non-finite one ends the command
    // before any edit.
    if (targets.empty() || !std::isfinite(dt) || std::abs(dt) <= kNoShift || !std::isfinite(targets.minStart))
        return;
    const double total = activeScene(ctx).duration;
    TimelineRippleState engine = makeCommandRipple(ctx);
    // The selection's members are passed as the exclusion list of the ripple capture.
    const std::vector<TimelineItemRef> excluded = ctx.timelineSelection().items();
    ctx.mutateScene(actionName, [&](TweenScene& scene) {
        // Capture runs on the scene before the selection moves, measured from the old minStart.
        if (ripple != TimelineRippleMode::none)
            engine.capture(scene, excluded, ripple, targets.minStart);
        applyDeltaToTargets(scene, targets, dt, total);
        // engine.apply runs only when a capture left a snapshot; with ripple none, no capture
        // runs.
        if (engine.snapshot())
            engine.apply(dt, scene);
    });
    engine.clear(); // after the undo step: the report follows it
}

void applyMoveAbsolute(EditContext& ctx, double time, const std::string& actionName)
{
    const SelectionMoveTargets targets = collectSelectionMoveTargets(ctx);
    if (targets.empty() || !std::isfinite(time))
        return;
    const double total = activeScene(ctx).duration;
    // The target is clamped once. With time 12 and total 10, every point item and interval start
    // lands at 10, and intervals collapse at the end.
    const double T = clampTo(time, total);
    ctx.mutateScene(actionName, [&](TweenScene& scene) {
        // Both callbacks ignore the current time, so every selected item lands at T and the items'
        // relative spacing is not kept.
        writeTargets(
            scene, targets, total, [&](double) { return T; }, [&](double) { return T; });
    });
}

void moveSelectionToPlayhead(EditContext& ctx)
{
    const SelectionMoveTargets targets = collectSelectionMoveTargets(ctx);
    if (targets.empty())
        return;
    const double P = ctx.playhead();
    // Uses a tolerance of 0.0005 s. With starts 2 and 5 and the playhead at 5.0003, every item is
    // placed at 5.0003. With the playhead at 7, the selection moves by 7 − 2 = 5 and keeps its
    // spacing, so the starts become 7 and 10.
    const bool oneIsThere = std::any_of(targets.allStarts.begin(), targets.allStarts.end(),
                                        [&](double s) { return std::abs(s - P) < 0.0005; });
    if (oneIsThere)
        applyMoveAbsolute(ctx, P, "Move to Playhead");
    else
        applyMoveDelta(ctx, P - targets.minStart, editorRippleMode(ctx), "Move to Playhead");
}

void applyDilate(EditContext& ctx, double scale, DilateAnchor anchor, TimelineRippleMode ripple,
                 const std::string& actionName)
{
    const SelectionMoveTargets targets = collectSelectionMoveTargets(ctx);
    if (targets.empty() || !std::isfinite(targets.minStart) || !std::isfinite(targets.maxEnd) ||
        !std::isfinite(scale) || std::abs(scale - 1) <= kNoShift)
        return;
    // With minStart 2 and maxEnd 6, the anchor is 2 for start, 6 for end and 4 for center.
    const double a = anchor == DilateAnchor::start ? targets.minStart
        : anchor == DilateAnchor::end              ? targets.maxEnd
                                                   : (targets.minStart + targets.maxEnd) * 0.5;
    const double total = activeScene(ctx).duration;
    // The pushes equal how far scaled() moves minStart and maxEnd. Scale 2 about center 4 gives
    // shiftBefore (2−1)(2−4) = −2 and shiftAfter (2−1)(6−4) = 2; about start, shiftBefore is 0.
    const double shiftBefore = (scale - 1) * (targets.minStart - a);
    const double shiftAfter = (scale - 1) * (targets.maxEnd - a);
    // Maps each interval start and point time about a; placeInterval then keeps interval lengths,
    // so only starts are scaled.
    auto scaled = [&](double t) { return a + scale * (t - a); };

    // Each side has its own ripple state, captured at its own boundary: minStart for before,
    // maxEnd for after.
    TimelineRippleState beforeState = makeCommandRipple(ctx);
    TimelineRippleState afterState = makeCommandRipple(ctx);
    const std::vector<TimelineItemRef> excluded = ctx.timelineSelection().items();
    const bool pushBefore = ripple == TimelineRippleMode::before || ripple == TimelineRippleMode::both;
    const bool pushAfter = ripple == TimelineRippleMode::after || ripple == TimelineRippleMode::both;
    ctx.mutateScene(actionName, [&](TweenScene& scene) {
        // A side whose shift is within kNoShift is not captured, so its apply is skipped below.
        if (pushBefore && std::abs(shiftBefore) > kNoShift)
            beforeState.capture(scene, excluded, TimelineRippleMode::before, targets.minStart);
        if (pushAfter && std::abs(shiftAfter) > kNoShift)
            afterState.capture(scene, excluded, TimelineRippleMode::after, targets.maxEnd);
        writeTargets(scene, targets, total, scaled, scaled);
        std::optional<double> durationAfterBefore;
        if (beforeState.snapshot()) {
            beforeState.apply(shiftBefore, scene);
            durationAfterBefore = scene.duration;
        }
        if (afterState.snapshot()) {
            afterState.apply(shiftAfter, scene);
            // The after push measures from the duration at its capture; it must not cut off what
            // the before push has just moved past the end.
            if (durationAfterBefore && scene.duration < *durationAfterBefore)
                scene.duration = *durationAfterBefore;
        }
    });
    // Both states are cleared after the edit completes, as in applyMoveDelta.
    beforeState.clear();
    afterState.clear();
}

} // namespace knt
