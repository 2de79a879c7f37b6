/*
 * Drives the drags of the aggregate rows' markers, span bars and clip bars. Each gesture goes
 * press, move, release. Press records the pressed items and the scene's length. The first move
 * past kAggregateDragThreshold runs the start step, which opens a live edit and captures what
 * moves along: selected companion groups, the cross-track snapshot and the ripple snapshot. Later
 * moves snap the new time and rewrite the scene through that edit. Release either commits the edit
 * under a named undo step or, when nothing was dragged and the release counts as a click, applies
 * the tap selection and returns the popover item; reset then clears all drag state and the ripple.
 */
#include "timeline/tracks/aggregate/AggregateDrags.h"

#include "commands/EditContext.h"
#include "commands/ripple/TimelineRippleState.h"
#include "commands/timeline/TimelineIndex.h"
#include "model/Document.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace knt {

using namespace aggregate;

namespace {

double visibleDuration(const TimelineContext& ctx, double duration)
{
    // Without a viewport the whole scene is taken as visible, so a track's width spans the full
    // duration.
    return ctx.viewport ? ctx.viewport->visibleDuration : duration;
}

// The items a ripple leaves alone: what the drag moves itself and every item the cross-track step
// carries (clips included, so the two never write the same clip).
std::vector<TimelineItemRef> rippleExcluded(const OrderedSet<TimelineItemRef>& excluded,
                                            const CrossTrackDragSnapshot& cross)
{
    // The list starts from the drag's own items and adds the cross-track snapshot's spans,
    // keyframes, pulses and clips.
    std::vector<TimelineItemRef> out = excluded.items();
    for (const auto& s : cross.spans)
        out.push_back(TimelineItemRef::span(s.layerID, s.spanID));
    for (const auto& k : cross.keyframes)
        out.push_back(TimelineItemRef::keyframe(k.layerID, k.itemID));
    for (const auto& p : cross.pulses)
        out.push_back(TimelineItemRef::pulse(p.layerID, p.itemID));
    for (const auto& c : cross.videoClips)
        out.push_back(TimelineItemRef::videoClip(c.layerID));
    return out;
}

double clampTime(double t, double duration)
{
    // Clamps t to 0 … duration; for example 12 in a 10-second scene gives 10.
    return std::max(0.0, std::min(t, duration));
}

} // namespace

AggregateSnapInputs aggregateSnapInputs(const TimelineContext& ctx, double duration, double trackWidth,
                                        Qt::KeyboardModifiers modifiers)
{
    AggregateSnapInputs in;
    in.scene = ctx.activeScene();
    in.duration = duration;
    // Without an edit context the playhead is taken as 0.
    in.playhead = ctx.edit ? ctx.edit->playhead() : 0;
    in.visibleDuration = visibleDuration(ctx, duration);
    in.trackWidth = trackWidth;
    in.prefs = ctx.prefs;
    // Holding Ctrl sets off, which turns snapping off for this report.
    in.off = modifiers.testFlag(Qt::ControlModifier);
    return in;
}

// ---- the core every gesture shares ----

AggregateDragCore::Step AggregateDragCore::stepFor(double tx) const
{
    // Moves without a press, and travel that is infinite or not a number, are ignored.
    if (!m_pressed || !std::isfinite(tx))
        return Step::none;
    if (m_didDrag)
        return Step::drag;
    // Until the threshold is crossed, travel in either direction still counts as no drag, so a
    // small jitter during a click keeps it a click; once a drag has started, every later move is a
    // drag step.
    return std::abs(tx) <= kAggregateDragThreshold ? Step::none : Step::start;
}

void AggregateDragCore::pressCore(const TimelineContext& ctx)
{
    m_pressed = true;
    // The scene's length is read once at press; every clamp in this gesture uses it.
    m_duration = ctx.sceneDuration();
    m_didDrag = false;
}

const TweenScene* AggregateDragCore::startCore(const TimelineContext& ctx)
{
    m_didDrag = true;
    const TweenScene* scene = ctx.activeScene();
    m_live.reset();
    // Without a scene or an edit context no live edit opens. write then does nothing, yet the
    // gesture still counts as a drag and its release selects nothing.
    if (scene && ctx.edit)
        m_live.emplace(*ctx.edit, std::string());
    return scene;
}

void AggregateDragCore::write(const std::function<void(TweenScene&)>& edit)
{
    // Every scene change made during a drag goes through the live edit, so the whole gesture
    // commits as one step.
    if (m_live)
        m_live->write(edit);
}

std::optional<AggregateLayerPopoverItem>
AggregateDragCore::releaseCore(const TimelineContext& ctx, Qt::KeyboardModifiers modifiers, bool click,
                               const std::vector<TimelineItemRef>& items,
                               const std::function<AggregateLayerPopoverItem()>& item, const std::string& name,
                               const std::function<void()>& finish)
{
    // A press with no drag selects by the tap rule and yields the popover item only when the
    // release counts as a click; otherwise nothing changes.
    if (!m_didDrag) {
        if (!click)
            return std::nullopt;
        ctx.setSelection(applyTimelineTap(items, ctx.selection(), modifiers));
        return item();
    }
    if (m_live) {
        // finish runs before commit, so the point drag's landing lands in the same undo step as
        // the cross-track and ripple writes.
        if (finish)
            finish();
        m_live->commit(name);
    }
    return std::nullopt;
}

void AggregateDragCore::resetCore(const TimelineContext& ctx)
{
    m_pressed = false;
    m_live.reset();
    m_didDrag = false;
    // The ripple snapshot is cleared on every reset, whether the gesture committed or not.
    if (ctx.ripple)
        ctx.ripple->clear();
}

void AggregateBarDrag::pressBar(const TimelineContext& ctx, double start, double pressX, double barX, double barWidth)
{
    pressCore(ctx);
    m_barStart = start;
    // The press offset inside the bar picks the drag zone when the drag starts, not at the press.
    m_pressOffset = pressX - barX;
    m_barWidth = barWidth;
}

void AggregateBarDrag::startBar(double tx, double edgeHandleWidth)
{
    m_mode = dragModeAt(m_pressOffset, m_barWidth, edgeHandleWidth);
    // The travel at the moment the threshold was crossed becomes the zero point, so the bar does
    // not jump by the threshold.
    m_trigger = tx;
}

double AggregateBarDrag::deltaSeconds(const TimelineContext& ctx, double tx, double trackWidth) const
{
    // Example: trigger at tx 5, now tx 25, a 1000-point track and 10 visible seconds give (25 − 5)
    // / 1000 × 10 = 0.2 s. Widths under 1 count as 1, which avoids dividing by zero.
    return (tx - m_trigger) / std::max(trackWidth, 1.0) * visibleDuration(ctx, m_duration);
}

void AggregateBarDrag::resetBar(const TimelineContext& ctx)
{
    resetCore(ctx);
    m_trigger = 0;
}

// ---- keyframes and pulses ----

bool AggregatePointDrag::moves(const PointGroup& group) const
{
    // Before a drag starts, nothing moves. After that, a group moves only when each of its refs is
    // among the dragged IDs.
    if (!m_didDrag || m_draggedIDs.empty())
        return false;
    return std::all_of(group.refs.begin(), group.refs.end(),
                       [&](const PointRef& r) { return m_draggedIDs.count(r.itemID) > 0; });
}

double AggregatePointDrag::displayedTime(const PointGroup& group) const
{
    // Example: a group at 2 s with a delta of 0.5 shows at 2.5; with a delta of −3 it shows at 0.
    return moves(group) ? clampTime(group.time + m_deltaT, m_duration) : group.time;
}

std::optional<TimeRange> AggregatePointDrag::selectionBounds(const std::vector<PointRef>& items,
                                                             const SelectionSet& selection) const
{
    // Only selected items count; dragged ones enter at their displayed, clamped time, so the
    // bounds follow the drag.
    if (selection.empty())
        return std::nullopt;
    std::optional<TimeRange> out;
    for (const PointRef& r : items) {
        if (!selection.count(itemRef(r, m_kind)))
            continue;
        double t = r.time;
        if (m_didDrag && m_draggedIDs.count(r.itemID))
            t = clampTime(t + m_deltaT, m_duration);
        if (!out)
            out = TimeRange{t, t};
        else {
            out->start = std::min(out->start, t);
            out->end = std::max(out->end, t);
        }
    }
    return out;
}

void AggregatePointDrag::press(const TimelineContext& ctx, std::vector<PointRef> refs, double initialTime)
{
    pressCore(ctx);
    m_refs = std::move(refs);
    // initialTime is the pressed marker's time; every move's delta is measured from it.
    m_initialTime = initialTime;
    m_deltaT = 0;
}

void AggregatePointDrag::start(const TimelineContext& ctx, const std::vector<PointGroup>& groups)
{
    const TweenScene* scene = startCore(ctx);
    // The pressed marker's own group is found from its sorted item IDs; other groups join only
    // when selected.
    const std::vector<Uuid> mine = sortedItemIDs(m_refs);
    const OrderedSet<TimelineItemRef> selection = ctx.selection();
    const SelectionSet selSet = selectionSet(selection);
    m_multi.clear();
    bool ownFound = false;
    for (const PointGroup& g : groups) {
        const bool own = namedBy(g, mine);
        ownFound = ownFound || own;
        if (own || groupSelected(g, m_kind, selSet))
            m_multi.push_back({g.refs, g.time});
    }
    // The pressed marker always moves, even when its group changed since it was drawn.
    if (!ownFound)
        m_multi.push_back({m_refs, m_initialTime});
    OrderedSet<TimelineItemRef> excluded;
    m_draggedIDs.clear();
    // Every moving ref joins m_draggedIDs, which drives the displayed times and keeps these
    // markers out of the snap candidates. It also joins the excluded set, which is left out of the
    // cross-track snapshot and the ripple.
    for (const Moving& m : m_multi)
        for (const PointRef& r : m.refs) {
            m_draggedIDs.insert(r.itemID);
            excluded.insert(itemRef(r, m_kind));
        }
    // The cross-track snapshot takes the rest of the selection, which moves by the same delta;
    // without a scene it is empty.
    m_cross = scene ? captureCrossTrackSnapshot(selection, excluded, *scene) : CrossTrackDragSnapshot{};
    // The ripple is anchored at the pressed marker's initial time.
    if (ctx.ripple && scene)
        ctx.ripple->capture(*scene, rippleExcluded(excluded, m_cross), ctx.prefs.rippleMode(), m_initialTime);
}

void AggregatePointDrag::move(const TimelineContext& ctx, const std::vector<PointGroup>& groups, double tx,
                              Qt::KeyboardModifiers modifiers, double trackWidth)
{
    const Step step = stepFor(tx);
    if (step == Step::none)
        return;
    if (step == Step::start)
        start(ctx, groups);
    const double v = visibleDuration(ctx, m_duration);
    // Example: initial 2 s, travel 50 points on a 500-point track showing 10 s gives 3 s, which is
    // then clamped and snapped.
    const double raw = m_initialTime + tx / std::max(trackWidth, 1.0) * v;
    const double t = clampTime(raw, m_duration);
    const double s = snapAggTime(t, aggregateSnapInputs(ctx, m_duration, trackWidth, modifiers), m_kind, m_draggedIDs);
    // The delta is stored for displayedTime. The markers themselves are only drawn moved; the
    // scene write below touches only cross-track items and the ripple.
    m_deltaT = s - m_initialTime;
    m_currentTime = s;
    const bool ripple = ctx.ripple && ctx.ripple->snapshot();
    // Without cross-track items or a ripple snapshot, a move writes nothing.
    if (m_cross.empty() && !ripple)
        return;
    write([&](TweenScene& scene) {
        applyCrossTrackDrag(m_cross, m_deltaT, m_duration, scene);
        if (ripple)
            ctx.ripple->apply(m_deltaT, scene);
    });
}

std::optional<AggregateLayerPopoverItem> AggregatePointDrag::release(const TimelineContext& ctx,
                                                                     Qt::KeyboardModifiers modifiers, bool click)
{
    if (!m_pressed)
        return std::nullopt;
    // Any kind other than pulses lands on keyframes.
    const bool keyframes = m_kind != AggregateKind::pulses;
    // The markers' own items are written once, here.
    auto land = [&] {
        std::vector<Moving> list = m_multi;
        // An empty list falls back to the pressed refs at their initial time.
        if (list.empty())
            list.push_back({m_refs, m_initialTime});
        write([&](TweenScene& scene) {
            TimelineIndex index(scene.layers);
            for (const Moving& m : list) {
                // Each group keeps its own base time plus the shared delta, clamped to the scene:
                // groups at 1 s and 4 s with a delta of −2 land at 0 and 2.
                const double t = clampTime(m.time + m_deltaT, m_duration);
                for (const PointRef& r : m.refs) {
                    Layer* layer = index.layer(r.layerID);
                    if (!layer)
                        continue;
                    if (keyframes) {
                        // Only the first item with the ID in its layer is moved; missing layers
                        // and items are skipped.
                        if (Keyframe* k = firstWithId(layer->keyframes, r.itemID))
                            k->time = t;
                    } else if (Pulse* p = firstWithId(layer->pulses, r.itemID)) {
                        p->time = t;
                    }
                }
            }
        });
    };
    auto popover = releaseCore(
        ctx, modifiers, click, itemRefs(m_refs, m_kind),
        [&] {
            // The point popover names the pressed items and their layers and carries no overlap
            // groups.
            return AggregateLayerPopoverItem{sortedItemIDs(m_refs), layerIDsOf(m_refs), std::nullopt};
        },
        keyframes ? "Move Keyframes" : "Move Pulses", land);
    // State is reset whichever way the release went, so the next press starts clean.
    reset(ctx);
    return popover;
}

void AggregatePointDrag::reset(const TimelineContext& ctx)
{
    resetCore(ctx);
    m_refs.clear();
    m_draggedIDs.clear();
    m_deltaT = 0;
    m_multi.clear();
    m_cross = {};
}

// ---- span bars ----

void AggregateSpanDrag::press(const TimelineContext& ctx, std::vector<SpanRef> refs, double start, double end,
                              double pressX, double barX, double barWidth)
{
    pressBar(ctx, start, pressX, barX, barWidth);
    m_refs = std::move(refs);
    m_barEnd = end;
}

void AggregateSpanDrag::start(const TimelineContext& ctx, const std::vector<SpanGroup>& groups, double tx)
{
    const TweenScene* scene = startCore(ctx);
    startBar(tx, kEdgeHandleWidth);
    // The bar's bounds at press are the baseline every move recomputes from, so moves never
    // accumulate rounding.
    m_initialStart = m_barStart;
    m_initialEnd = m_barEnd;
    m_multi.clear();
    m_cross = {};

    const std::vector<Uuid> own = sortedItemIDs(m_refs);
    OrderedSet<TimelineItemRef> excluded;
    // The pressed spans never attract their own edges.
    m_snapExcluded.clear();
    for (const SpanRef& r : m_refs) {
        excluded.insert(itemRef(r));
        m_snapExcluded.insert(r.spanID);
    }
    // Only a move carries companions and the cross-track selection; a trim changes the pressed
    // bar's spans alone.
    if (m_mode == SpanDragMode::move) {
        const OrderedSet<TimelineItemRef> selection = ctx.selection();
        const SelectionSet selSet = selectionSet(selection);
        for (const SpanGroup& g : groups) {
            // The pressed group and unselected groups are skipped; the rest move as companions.
            if (namedBy(g, own) || !groupSelected(g, selSet))
                continue;
            m_multi.push_back({g.refs, g.start, g.end});
            for (const SpanRef& r : g.refs) {
                excluded.insert(itemRef(r));
                m_snapExcluded.insert(r.spanID);
            }
        }
        if (scene)
            m_cross = captureCrossTrackSnapshot(selection, excluded, *scene);
        // Spans that move with the bar never attract it: their edges follow it.
        for (const auto& s : m_cross.spans)
            m_snapExcluded.insert(s.spanID);
    }
    if (ctx.ripple && scene) {
        // The ripple is anchored at the edge that moves: the end for a right trim, the start
        // otherwise.
        const double anchor = m_mode == SpanDragMode::resizeRight ? m_initialEnd : m_initialStart;
        ctx.ripple->capture(*scene, rippleExcluded(excluded, m_cross), ctx.prefs.rippleMode(), anchor);
    }
}

void AggregateSpanDrag::move(const TimelineContext& ctx, const std::vector<SpanGroup>& groups, double tx,
                             Qt::KeyboardModifiers modifiers, double trackWidth)
{
    const Step step = stepFor(tx);
    if (step == Step::none)
        return;
    if (step == Step::start)
        start(ctx, groups, tx);
    const double dt = deltaSeconds(ctx, tx, trackWidth);
    // The shortest span a trim may leave depends on the scene's frame rate.
    const double minLen = minimumSpanLength(ctx.sceneFps());
    const AggregateSnapInputs in = aggregateSnapInputs(ctx, m_duration, trackWidth, modifiers);
    auto snap = [&](double t) { return snapAggTime(t, in, AggregateKind::spans, m_snapExcluded); };

    double s1 = m_initialStart, e1 = m_initialEnd;
    switch (m_mode) {
    case SpanDragMode::move:
        // A move snaps the start and keeps the length. The start stays at 0 or later, but the end
        // is not held to the scene: start 1, end 3 and a delta of −1.5 give 0 … 2 when nothing
        // snaps.
        s1 = std::max(snap(m_initialStart + dt), 0.0);
        e1 = s1 + (m_initialEnd - m_initialStart);
        break;
    case SpanDragMode::resizeLeft:
        // A left trim keeps the start at least minLen before the end and never below 0; when the
        // two conflict, 0 wins.
        s1 = std::max(std::min(snap(m_initialStart + dt), m_initialEnd - minLen), 0.0);
        break;
    case SpanDragMode::resizeRight:
        // A right trim keeps the end at least minLen after the start; the scene's end does not
        // limit it.
        e1 = std::max(snap(m_initialEnd + dt), m_initialStart + minLen);
        break;
    }
    // d is how far the start moved; companions follow it, and for a right trim it is 0.
    const double d = s1 - m_initialStart;
    const double edge = m_mode == SpanDragMode::resizeRight ? e1 : s1;
    write([&](TweenScene& scene) {
        TimelineIndex index(scene.layers);
        for (const SpanRef& r : m_refs)
            index.mutateSpan(r.layerID, r.spanID, [&](TimeSpan& span) {
                span.start = s1;
                span.end = e1;
            });
        if (m_mode == SpanDragMode::move) {
            for (const Companion& c : m_multi) {
                // Each companion shifts by d and keeps its length, with its start held at 0 or
                // later on its own.
                const double s = std::max(c.start + d, 0.0);
                const double e = s + (c.end - c.start);
                for (const SpanRef& r : c.refs)
                    index.mutateSpan(r.layerID, r.spanID, [&](TimeSpan& span) {
                        span.start = s;
                        span.end = e;
                    });
            }
            for (const auto& cs : m_cross.spans) {
                const double s = std::max(cs.start + d, 0.0);
                index.mutateSpan(cs.layerID, cs.spanID, [&](TimeSpan& span) {
                    span.start = s;
                    span.end = s + (cs.end - cs.start);
                });
            }
            // The cross-track spans were moved by hand above; the other cross-track items move by
            // d through applyCrossTrackDrag.
            CrossTrackDragSnapshot rest = m_cross;
            rest.spans.clear();
            applyCrossTrackDrag(rest, d, m_duration, scene);
        }
        // The ripple shifts by how far the moving edge now lies from its anchor.
        if (ctx.ripple && ctx.ripple->snapshot())
            ctx.ripple->apply(edge - ctx.ripple->snapshot()->anchor, scene);
    });
}

std::optional<AggregateLayerPopoverItem> AggregateSpanDrag::release(const TimelineContext& ctx,
                                                                    const std::vector<SpanGroup>& groups,
                                                                    Qt::KeyboardModifiers modifiers, bool click)
{
    if (!m_pressed)
        return std::nullopt;
    auto popover = releaseCore(
        ctx, modifiers, click, itemRefs(m_refs),
        [&] {
            // The span popover also lists the overlap groups near the pressed bar's bounds at
            // press.
            return AggregateLayerPopoverItem{sortedItemIDs(m_refs), layerIDsOf(m_refs),
                                             overlapGroupsNear(groups, m_barStart, m_barEnd)};
        },
        m_mode == SpanDragMode::move ? "Move Spans" : "Resize Spans");
    reset(ctx);
    return popover;
}

void AggregateSpanDrag::reset(const TimelineContext& ctx)
{
    resetBar(ctx);
    m_refs.clear();
    m_multi.clear();
    m_cross = {};
    m_snapExcluded.clear();
}

// ---- video clips ----

void AggregateClipDrag::press(const TimelineContext& ctx, std::vector<ClipRef> refs, double start, double pressX,
                              double barX, double barWidth)
{
    pressBar(ctx, start, pressX, barX, barWidth);
    m_refs = std::move(refs);
}

void AggregateClipDrag::move(const TimelineContext& ctx, double tx, Qt::KeyboardModifiers modifiers, double trackWidth)
{
    const Step step = stepFor(tx);
    if (step == Step::none)
        return;
    if (step == Step::start) {
        const TweenScene* scene = startCore(ctx);
        m_initialByLayer.clear();
        // A layer named twice keeps the clip of its last ref.
        for (const ClipRef& r : m_refs)
            m_initialByLayer.insert_or_assign(r.layerID, r.clip);
        startBar(tx, kEdgeHandleWidth);
        if (ctx.ripple) {
            // Only a move with a scene ripples; a trim, or a move without a scene, clears any
            // ripple snapshot.
            if (m_mode == SpanDragMode::move && scene) {
                // The bar's own clips are written by the drag itself, within their limits.
                OrderedSet<TimelineItemRef> own;
                for (const ClipRef& r : m_refs)
                    own.insert(itemRef(r));
                // The ripple is anchored at the bar's start at press.
                ctx.ripple->capture(*scene, own.items(), ctx.prefs.rippleMode(), m_barStart);
            } else {
                ctx.ripple->clear();
            }
        }
    }
    const double dt = deltaSeconds(ctx, tx, trackWidth);
    const double D = m_duration;
    auto initialOf = [&](const ClipRef& r) -> const VideoClip& {
        auto it = m_initialByLayer.find(r.layerID);
        // A layer missing from the map falls back to the ref's own clip.
        return it != m_initialByLayer.end() ? it->second : r.clip;
    };
    // A move keeps every clip's source start, so the frames it shows travel with it: the source's
    // length limits trims, never a move. The bar stays within the scene: from 0 to the scene's end,
    // or to where a clip already ended past it (a press never makes a clip jump).
    const double lo = 0;
    double hi = std::numeric_limits<double>::infinity();
    for (const ClipRef& r : m_refs)
        hi = std::min(hi, std::max(D, initialOf(r).sceneEnd));
    const AggregateSnapInputs in = aggregateSnapInputs(ctx, m_duration, trackWidth, modifiers);
    auto snap = [&](double t) { return snapAggTime(t, in, AggregateKind::video); };
    const SpanDragMode mode = m_mode;
    write([&](TweenScene& scene) {
        for (const ClipRef& r : m_refs) {
            // Each clip is recomputed from its initial state at each move, so moves never
            // accumulate.
            const VideoClip clip = draggedClip(initialOf(r), r.srcDuration, mode, dt, lo, hi, D, snap);
            // Top-level layers only: the row shows no nested video layer.
            for (Layer& layer : scene.layers)
                if (layer.id == r.layerID) {
                    // The first top-level layer with the ID takes the clip; nested layers are not
                    // searched.
                    layer.videoClip = clip;
                    break;
                }
        }
        // The ripple shift is taken from the first clip's actual start change after its limits and
        // snapping, not from the raw delta.
        if (mode == SpanDragMode::move && !m_refs.empty() && ctx.ripple && ctx.ripple->snapshot()) {
            const ClipRef& first = m_refs.front();
            auto it = std::find_if(scene.layers.begin(), scene.layers.end(),
                                   [&](const Layer& l) { return l.id == first.layerID; });
            if (it != scene.layers.end())
                ctx.ripple->apply(it->videoClip.sceneStart - initialOf(first).sceneStart, scene);
        }
    });
}

std::optional<AggregateLayerPopoverItem> AggregateClipDrag::release(const TimelineContext& ctx,
                                                                    Qt::KeyboardModifiers modifiers, bool click)
{
    if (!m_pressed)
        return std::nullopt;
    auto popover = releaseCore(
        ctx, modifiers, click, itemRefs(m_refs),
        [&] {
            return AggregateLayerPopoverItem{sortedItemIDs(m_refs), layerIDsOf(m_refs), std::nullopt};
        },
        m_mode == SpanDragMode::move ? "Move Clips" : "Trim Clips");
    reset(ctx);
    return popover;
}

void AggregateClipDrag::reset(const TimelineContext& ctx)
{
    resetBar(ctx);
    m_refs.clear();
    m_initialByLayer.clear();
}

} // namespace knt
