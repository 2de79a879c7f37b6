/*
 * Drag controllers for span bars, keyframes and pulses, keyframe wait tails and video clips. Each
 * follows press, move, release: press records the item and its starting values and opens a
 * LiveEdit over the editor. Each move rebuilds the item from those starting values plus the
 * pointer offset and writes the scene through that live edit. Release commits one named undo step
 * after a real drag, or otherwise treats the gesture as a click that changes the selection.
 * Snapping reads its inputs from snapInputsFor, and other selected items of the same kind take the
 * same time delta.
 */
#include "timeline/tracks/TrackDrags.h"

#include "commands/EditContext.h"
#include "commands/ripple/TimelineRippleState.h"
#include "commands/timeline/TimelineIndex.h"
#include "editor/EditorState.h"
#include "model/Document.h"
#include "model/LayerLookup.h"

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

double visibleDuration(const TimelineContext& ctx)
{
    return ctx.visibleDuration();
}

// The drag's live edit over the context's editor, from the press (none without an editor).
void openLiveEdit(std::optional<LiveEdit>& live, const TimelineContext& ctx)
{
    // Any earlier live edit is dropped first. Without an editor the optional stays empty, and
    // writeScene and commit do nothing.
    live.reset();
    if (ctx.edit)
        live.emplace(*ctx.edit, std::string());
}

void writeScene(std::optional<LiveEdit>& live, const std::function<void(TweenScene&)>& edit)
{
    if (live)
        live->write(edit);
}

void setSnapGuide(const TimelineContext& ctx, std::optional<double> t)
{
    if (ctx.snap)
        ctx.snap->setTime(t);
}

// After a gesture the snap guide and the ripple preview go.
void endGesture(const TimelineContext& ctx)
{
    setSnapGuide(ctx, std::nullopt);
    if (ctx.ripple)
        ctx.ripple->clear();
}

// The step of a drag that moved `others` items along besides its own: "Move Span", "Move Spans".
std::string stepName(std::string one, bool others)
{
    // For example, "Move Span" becomes "Move Spans" when other items moved along.
    if (others)
        one += "s";
    return one;
}

} // namespace

TrackSnapInputs snapInputsFor(const TimelineContext& ctx, const Uuid& layerID, double trackWidth,
                              Qt::KeyboardModifiers modifiers)
{
    // Gathers everything the snap rules read from the context; the playhead is 0 without an
    // editor.
    TrackSnapInputs in;
    in.scene = ctx.activeScene();
    in.layerID = layerID;
    in.duration = ctx.sceneDuration();
    in.playhead = ctx.edit ? ctx.edit->playhead() : 0;
    in.visibleDuration = visibleDuration(ctx);
    in.trackWidth = trackWidth;
    in.prefs = ctx.prefs;
    in.modifiers = modifiers;
    return in;
}

// ---- spans ----

void SpanDragController::reset()
{
    m_spanID.reset();
    m_live.reset();
    m_didDrag = false;
    m_trigger = 0;
    m_multi.clear();
    m_cross = {};
}

bool SpanDragController::press(const TimelineContext& ctx, const Uuid& layerID, const Uuid& spanID, SpanDragMode mode)
{
    // A second press while a drag is open keeps that drag and reports success.
    if (m_spanID)
        return true;
    const TweenScene* scene = ctx.activeScene();
    const Layer* layer = scene ? findLayerPtr(scene->layers, layerID) : nullptr;
    const TimeSpan* span = layer ? firstWithId(layer->spans, spanID) : nullptr;
    if (!span)
        return false;
    m_layerID = layerID;
    m_spanID = spanID;
    m_mode = mode;
    openLiveEdit(m_live, ctx);
    // The starting times are kept so each move is computed from them, and offsets never
    // accumulate.
    m_initialStart = span->start;
    m_initialEnd = span->end;
    m_didDrag = false;
    m_trigger = 0;

    const OrderedSet<TimelineItemRef> sel = ctx.selection();
    const TimelineItemRef ref = TimelineItemRef::span(layerID, spanID);
    m_multi.clear();
    OrderedSet<TimelineItemRef> excluded{ref};
    // Other selected spans join only when the clicked span is in a selection of two or more. Each
    // one found is recorded with its original times and excluded from the cross-track capture.
    if (sel.contains(ref) && sel.size() >= 2) {
        for (const TimelineItemRef& r : sel) {
            if (r.kind != TimelineItemRef::Kind::span || r == ref)
                continue;
            if (auto found = findSpan(scene->layers, r.itemID)) {
                m_multi.push_back({r.layerID, r.itemID, found->span.start, found->span.end});
                excluded.insert(r);
            }
        }
    }
    m_cross = {};
    // Only moves carry cross-track items; resizes take none.
    if (mode == SpanDragMode::move)
        m_cross = captureCrossTrackSnapshot(sel, excluded, *scene);
    if (ctx.ripple) {
        // Ripple exclusions are the whole selection plus the excluded set. The anchor is the edge
        // that moves: the end for a right resize, otherwise the start.
        std::vector<TimelineItemRef> rippleExcluded = sel.items();
        for (const TimelineItemRef& r : excluded)
            rippleExcluded.push_back(r);
        m_rippleAnchor = mode == SpanDragMode::resizeRight ? m_initialEnd : m_initialStart;
        ctx.ripple->capture(*scene, rippleExcluded, ctx.prefs.rippleMode(), m_rippleAnchor);
    }
    return true;
}

void SpanDragController::move(const TimelineContext& ctx, double tx, Qt::KeyboardModifiers modifiers, double trackWidth)
{
    // Non-finite offsets are ignored.
    if (!m_spanID || !std::isfinite(tx))
        return;
    // A move waits for the threshold (below it the press is a click) and then counts from where it
    // began, so the bar does not jump. A resize has no threshold: the press is its first report,
    // so the edge follows the pointer from the press, whatever the size of the first movement.
    if (!m_didDrag) {
        if (m_mode == SpanDragMode::move) {
            if (std::abs(tx) < kThreshold)
                return;
            // The offset at which the move crossed the threshold becomes the zero point. If that
            // first report is tx = 6, dt starts from 0 there.
            m_trigger = tx;
        } else {
            m_trigger = 0;
        }
        m_didDrag = true;
    }
    // For example, a 100 px offset on a 500 px track showing 10 s gives dt = 2 s. The width floor
    // of 1 avoids dividing by zero.
    const double dt = (tx - m_trigger) / std::max(trackWidth, 1.0) * visibleDuration(ctx);
    const double minLen = minimumSpanLength(ctx.sceneFps());
    const TrackSnapInputs in = snapInputsFor(ctx, m_layerID, trackWidth, modifiers);
    const double raw = (m_mode == SpanDragMode::resizeRight ? m_initialEnd : m_initialStart) + dt;
    const std::optional<double> snapped = snapTrackTime(raw, in, m_spanID);
    setSnapGuide(ctx, snapped);
    // With no snap the raw time is used as is.
    const double s = snapped.value_or(raw);

    double start = m_initialStart, end = m_initialEnd, delta = 0;
    switch (m_mode) {
    case SpanDragMode::move:
        // A move keeps the length and never starts before 0; the end is not clamped to the scene
        // here.
        start = std::max(0.0, s);
        end = start + (m_initialEnd - m_initialStart);
        delta = start - m_initialStart;
        break;
    case SpanDragMode::resizeLeft:
        // The left edge stays at least minLen before the end and not below 0. For a 2–5 span with
        // minLen 0.1, s = 6 gives a start of 4.9.
        start = std::max(0.0, std::min(s, m_initialEnd - minLen));
        delta = start - m_initialStart;
        break;
    case SpanDragMode::resizeRight:
        // The right edge stays at least minLen after the start, with no upper clamp.
        end = std::max(s, m_initialStart + minLen);
        delta = end - m_initialEnd;
        break;
    }
    const Uuid spanID = *m_spanID;
    const Uuid layerID = m_layerID;
    const SpanDragMode mode = m_mode;
    // The ripple offset is measured from the anchor edge captured at press.
    const double rippleDt = (mode == SpanDragMode::resizeRight ? end : start) - m_rippleAnchor;
    const double duration = ctx.sceneDuration();
    writeScene(m_live, [&](TweenScene& scene) {
        mutateSpan(scene.layers, layerID, spanID, [&](TimeSpan& span) {
            span.start = start;
            span.end = end;
        });
        for (const Other& o : m_multi) {
            // Each other span takes the same delta with the same per-mode clamps, applied to its
            // own original times.
            double ns = o.start, ne = o.end;
            if (mode == SpanDragMode::move) {
                ns = std::max(0.0, o.start + delta);
                ne = ns + (o.end - o.start);
            } else if (mode == SpanDragMode::resizeLeft) {
                ns = std::max(0.0, std::min(o.start + delta, o.end - minLen));
            } else {
                ne = std::max(o.end + delta, o.start + minLen);
            }
            mutateSpan(scene.layers, o.layerID, o.spanID, [&](TimeSpan& span) {
                // The shift is taken against the span as the live scene holds it. Blink ranges
                // move by that shift and are then clamped into the span, so moving a 0–4 span to
                // 1–5 takes a 3–4 blink range to 4–5.
                const double shift = ns - span.start;
                span.start = ns;
                span.end = ne;
                for (BlinkRange& b : span.cursorBlinkRanges) {
                    if (shift != 0) {
                        b.start += shift;
                        b.end += shift;
                    }
                    b.start = std::max(span.start, std::min(b.start, span.end));
                    b.end = std::max(b.start, std::min(b.end, span.end));
                }
            });
        }
        // Cross-track items follow only in move mode.
        if (mode == SpanDragMode::move)
            applyCrossTrackDrag(m_cross, delta, duration, scene);
        // The ripple is applied only when a capture exists.
        if (ctx.ripple && ctx.ripple->snapshot())
            ctx.ripple->apply(rippleDt, scene);
    });
}

void SpanDragController::release(const TimelineContext& ctx, Qt::KeyboardModifiers modifiers, bool click)
{
    if (!m_spanID)
        return;
    // A commit happens only after a real drag, and the step name is pluralised when other spans
    // moved along.
    if (m_didDrag && m_live) {
        m_live->commit(stepName(m_mode == SpanDragMode::move ? "Move Span" : "Resize Span", !m_multi.empty()));
    } else if (click && ctx.edit) {
        const TimelineItemRef ref = TimelineItemRef::span(m_layerID, *m_spanID);
        // Without a drag, a click applies the span click rules to both the selection and the
        // primary span.
        const SpanClickResult r = applySpanClick(ref, ctx.selection(), ctx.edit->selectedSpanID(), modifiers);
        ctx.edit->setTimelineSelection(r.selection);
        ctx.edit->setSelectedSpanID(r.selectedSpanID);
    }
    // Whether or not anything was committed, the state is cleared and then the snap guide and
    // ripple preview are removed.
    reset();
    endGesture(ctx);
}

// ---- keyframes and pulses ----

TimelineItemRef PointDragController::ref() const
{
    // This needs m_itemID to be set, which holds between press and reset.
    return m_kind == Kind::keyframe ? TimelineItemRef::keyframe(m_layerID, *m_itemID)
                                    : TimelineItemRef::pulse(m_layerID, *m_itemID);
}

void PointDragController::reset()
{
    m_itemID.reset();
    m_snapEngaged.reset();
    m_live.reset();
    m_didDrag = false;
    m_multi.clear();
}

static std::optional<double> pointTime(const Layer& l, PointDragController::Kind kind, const Uuid& id)
{
    if (kind == PointDragController::Kind::keyframe) {
        if (const Keyframe* k = firstWithId(l.keyframes, id))
            return k->time;
    } else if (const Pulse* p = firstWithId(l.pulses, id)) {
        return p->time;
    }
    return std::nullopt;
}

static void setPointTime(std::vector<Layer>& layers, PointDragController::Kind kind, const Uuid& layerID,
                         const Uuid& id, double t)
{
    Layer* l = findLayerPtr(layers, layerID);
    if (!l)
        return;
    if (kind == PointDragController::Kind::keyframe) {
        if (Keyframe* k = firstWithId(l->keyframes, id))
            k->time = t;
    } else if (Pulse* p = firstWithId(l->pulses, id)) {
        p->time = t;
    }
}

bool PointDragController::press(const TimelineContext& ctx, Kind kind, const Uuid& layerID, const Uuid& itemID)
{
    // Same rule as spans: pressing again during a drag keeps the current one.
    if (m_itemID)
        return true;
    const TweenScene* scene = ctx.activeScene();
    const Layer* layer = scene ? findLayerPtr(scene->layers, layerID) : nullptr;
    const std::optional<double> t = layer ? pointTime(*layer, kind, itemID) : std::nullopt;
    if (!t)
        return false;
    m_kind = kind;
    m_layerID = layerID;
    m_itemID = itemID;
    m_startTime = *t;
    // Press leaves the selection alone; start() changes it once the slop is passed.
    openLiveEdit(m_live, ctx);
    m_didDrag = false;
    return true;
}

void PointDragController::start(const TimelineContext& ctx, Qt::KeyboardModifiers modifiers)
{
    m_didDrag = true;
    const TimelineItemRef r = ref();
    OrderedSet<TimelineItemRef> sel = ctx.selection();
    // Dragging an unselected point selects it: Shift or Ctrl adds it to the selection, and
    // otherwise it replaces the selection.
    if (!sel.contains(r)) {
        if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier))
            sel.insert(r);
        else
            sel = OrderedSet<TimelineItemRef>{r};
        ctx.setSelection(sel);
    }
    m_multi.clear();
    const TweenScene* scene = ctx.activeScene();
    std::vector<TimelineItemRef> excluded = sel.items();
    excluded.push_back(r);
    const TimelineItemRef::Kind want =
        m_kind == Kind::keyframe ? TimelineItemRef::Kind::keyframe : TimelineItemRef::Kind::pulse;
    // Only items of the same kind move along: keyframes with keyframes, pulses with pulses.
    if (scene && sel.contains(r) && sel.size() > 1) {
        for (const TimelineItemRef& o : sel) {
            if (o.kind != want || o == r)
                continue;
            if (const Layer* l = findLayerPtr(scene->layers, o.layerID))
                if (auto t = pointTime(*l, m_kind, o.itemID))
                    m_multi.push_back({o.layerID, o.itemID, *t});
        }
    }
    if (ctx.ripple && scene)
        ctx.ripple->capture(*scene, excluded, ctx.prefs.rippleMode(), m_startTime);
}

void PointDragController::move(const TimelineContext& ctx, double dx, double dy, Qt::KeyboardModifiers modifiers,
                               double trackWidth)
{
    if (!m_itemID || !std::isfinite(dx))
        return;
    // Nothing is written inside the slop: a click leaves the document as it was.
    if (!m_didDrag) {
        // While both axes stay within the slop, the gesture is still a click.
        if (std::abs(dx) <= kSlop && std::abs(dy) <= kSlop)
            return;
        start(ctx, modifiers);
    }
    const double D = ctx.sceneDuration();
    double t = m_startTime + dx / std::max(trackWidth, 1.0) * visibleDuration(ctx);
    // The time is clamped to [0, D] before snapping.
    t = std::max(std::min(t, D), 0.0);
    const TrackSnapInputs in = snapInputsFor(ctx, m_layerID, trackWidth, modifiers);
    double nt = t;
    bool snapped = false;
    // Keyframes snap through snapKeyframeTime, which returns the time and a flag, and the guide
    // shows only when engaged. Pulses use snapTrackTime, and the snapped result is clamped to [0,
    // D] again.
    if (m_kind == Kind::keyframe) {
        std::tie(nt, snapped) = snapKeyframeTime(t, in, *m_itemID);
        setSnapGuide(ctx, snapped ? std::optional<double>(nt) : std::nullopt);
    } else {
        const std::optional<double> s = snapTrackTime(t, in, std::nullopt, m_itemID);
        setSnapGuide(ctx, s);
        nt = std::max(std::min(s.value_or(t), D), 0.0);
        snapped = s.has_value();
    }
    m_snapEngaged = snapped ? m_itemID : std::nullopt;
    // Each other item takes this delta from its own start and is clamped to [0, D]. With D = 10,
    // moving 3 → 5 takes another point from 9 to 10.
    const double delta = nt - m_startTime;
    writeScene(m_live, [&](TweenScene& scene) {
        setPointTime(scene.layers, m_kind, m_layerID, *m_itemID, nt);
        for (const Other& o : m_multi)
            setPointTime(scene.layers, m_kind, o.layerID, o.itemID, std::max(std::min(o.time + delta, D), 0.0));
        if (ctx.ripple && ctx.ripple->snapshot())
            ctx.ripple->apply(delta, scene);
    });
}

void PointDragController::release(const TimelineContext& ctx, Qt::KeyboardModifiers modifiers, bool click)
{
    if (!m_itemID)
        return;
    if (m_didDrag && m_live) {
        m_live->commit(stepName(m_kind == Kind::keyframe ? "Move Keyframe" : "Move Pulse", !m_multi.empty()));
    } else if (click && ctx.edit) {
        // A tap updates the selection. For keyframes it also toggles the primary keyframe: tapping
        // the primary one clears it.
        ctx.setSelection(applyTimelineTap({ref()}, ctx.selection(), modifiers));
        if (m_kind == Kind::keyframe)
            ctx.edit->setSelectedKeyframeID(ctx.edit->selectedKeyframeID() == m_itemID ? std::nullopt : m_itemID);
    }
    reset();
    endGesture(ctx);
}

// ---- wait tails ----

void WaitDragController::reset()
{
    m_kfID.reset();
    m_live.reset();
    m_didDrag = false;
    m_multi.clear();
}

bool WaitDragController::press(const TimelineContext& ctx, const Uuid& layerID, const Uuid& kfID)
{
    const TweenScene* scene = ctx.activeScene();
    const Layer* l = scene ? findLayerPtr(scene->layers, layerID) : nullptr;
    const Keyframe* k = l ? firstWithId(l->keyframes, kfID) : nullptr;
    if (!k)
        return false;
    m_layerID = layerID;
    m_kfID = kfID;
    // The keyframe time and its starting wait are kept; each move is computed from them.
    m_time = k->time;
    m_initial = k->wait;
    openLiveEdit(m_live, ctx);
    m_didDrag = false;
    m_multi.clear();
    return true;
}

void WaitDragController::move(const TimelineContext& ctx, double dx, Qt::KeyboardModifiers modifiers, double trackWidth)
{
    if (!m_kfID || !std::isfinite(dx))
        return;
    const TweenScene* scene = ctx.activeScene();
    if (!scene)
        return;
    if (!m_didDrag) {
        // Within the dead zone the gesture stays a click and nothing is captured.
        if (std::abs(dx) <= kDeadZone)
            return;
        m_didDrag = true;
        // Exclusions are this tail and its keyframe plus every selected wait tail and its
        // keyframe. Other selected tails record their starting waits as baselines.
        std::vector<TimelineItemRef> excluded{TimelineItemRef::waitTail(m_layerID, *m_kfID),
                                              TimelineItemRef::keyframe(m_layerID, *m_kfID)};
        for (const TimelineItemRef& r : ctx.selection()) {
            if (r.kind != TimelineItemRef::Kind::waitTail)
                continue;
            excluded.push_back(r);
            excluded.push_back(TimelineItemRef::keyframe(r.layerID, r.itemID));
            if (r.layerID == m_layerID && r.itemID == *m_kfID)
                continue;
            if (const Layer* l = findLayerPtr(scene->layers, r.layerID))
                if (const Keyframe* k = firstWithId(l->keyframes, r.itemID))
                    m_multi.push_back({r.layerID, r.itemID, k->wait});
        }
        if (ctx.ripple)
            ctx.ripple->capture(*scene, excluded, ctx.prefs.rippleMode(), m_time + m_initial);
    }
    const double L = visibleDuration(ctx);
    // With zero width or zero visible duration, nothing is written.
    if (!(trackWidth > 0) || !(L > 0))
        return;
    // For example, a starting wait of 1 with dx 50 on a 500 px track showing 10 s gives raw 2. raw
    // never drops below 0.
    const double raw = std::max(0.0, m_initial + dx / trackWidth * L);
    // Snapping works on the absolute end time, keyframe time plus wait.
    const auto [s, snapped] =
        snapKeyframeTime(m_time + raw, snapInputsFor(ctx, m_layerID, trackWidth, modifiers), *m_kfID);
    const double D = scene->duration;
    // The wait is the snapped end minus the keyframe time, clamped to [0, D − time]. With time 8,
    // D 10 and a snapped end of 11, the wait is 2.
    const double w = std::min(std::max(0.0, s - m_time), std::max(0.0, D - m_time));
    const double delta = w - m_initial;
    writeScene(m_live, [&](TweenScene& sc) {
        if (Layer* l = findLayerPtr(sc.layers, m_layerID))
            if (Keyframe* k = firstWithId(l->keyframes, *m_kfID))
                k->wait = w;
        for (const Other& o : m_multi)
            if (Layer* l = findLayerPtr(sc.layers, o.layerID))
                if (Keyframe* k = firstWithId(l->keyframes, o.kfID))
                    k->wait = std::min(std::max(0.0, o.baseline + delta), std::max(0.0, D - k->time));
        if (ctx.ripple && ctx.ripple->snapshot())
            ctx.ripple->apply(delta, sc);
    });
    setSnapGuide(ctx, snapped ? std::optional<double>(s) : std::nullopt);
}

void WaitDragController::release(const TimelineContext& ctx, Qt::KeyboardModifiers modifiers, bool click)
{
    if (!m_kfID)
        return;
    if (m_didDrag && m_live)
        m_live->commit("Resize Wait");
    else if (!m_didDrag && click)
        ctx.setSelection(applyTimelineTap({TimelineItemRef::waitTail(m_layerID, *m_kfID)}, ctx.selection(), modifiers));
    reset();
    endGesture(ctx);
}

// ---- video clips ----

VideoClip draggedClip(const VideoClip& c0, SpanDragMode mode, double dt, std::optional<double> snapped,
                      double sourceLength, std::int64_t)
{
    // The result depends only on the initial clip and the inputs; the last integer parameter is
    // unused.
    VideoClip c = c0;
    const double s0 = c0.sceneStart, e0 = c0.sceneEnd, src0 = c0.sourceStart;
    switch (mode) {
    case SpanDragMode::move: {
        const double len = e0 - s0;
        // The snapped start is used if present, otherwise s0 + dt, never below 0, and the length
        // is kept.
        const double start = std::max(snapped.value_or(s0 + dt), 0.0);
        c.sceneStart = start;
        c.sceneEnd = start + len;
        break;
    }
    case SpanDragMode::resizeLeft: {
        // lowest is the scene start at which the source start would reach 0. With s0 = 5 and src0
        // = 2, lowest is 3; dragging by −4 stops at 3 with a source start of 0.
        const double floorSrc = std::max(0.0, src0 - s0);
        const double lowest = s0 - src0;
        double p = std::max(s0 + dt, lowest);
        if (snapped)
            p = std::max(*snapped, lowest);
        // The left edge stays 0.05 s short of the end and not below 0; floorSrc keeps the source
        // start consistent when the 0 floor applies.
        p = std::min(p, e0 - 0.05);
        p = std::max(p, 0.0);
        c.sourceStart = std::max(src0 + (p - s0), floorSrc);
        c.sceneStart = p;
        break;
    }
    case SpanDragMode::resizeRight: {
        // The end stays at least 0.05 s after the start. For end-behaviour clips with a known
        // source length, it cannot pass the remaining source: s0 = 2, src0 = 1, length 6 caps the
        // end at 7.
        double p = snapped.value_or(e0 + dt);
        p = std::max(p, s0 + 0.05);
        if (c0.endBehavior == VideoEndBehavior::end && sourceLength > 0)
            p = std::min(p, s0 + (sourceLength - src0));
        // A source start at or past the source's end must not put the end before the start.
        p = std::max(p, s0);
        c.sceneEnd = p;
        break;
    }
    }
    return c;
}

void ClipDragController::reset(const TimelineContext& ctx)
{
    m_layerID.reset();
    m_live.reset();
    m_didDrag = false;
    m_cross = {};
    // Reset also hides the trim overlay and the snap guide.
    ctx.setTrimOverlay(nullptr);
    setSnapGuide(ctx, std::nullopt);
}

bool ClipDragController::press(const TimelineContext& ctx, const Uuid& layerID, SpanDragMode mode)
{
    const TweenScene* scene = ctx.activeScene();
    const Layer* layer = scene ? findLayerPtr(scene->layers, layerID) : nullptr;
    if (!layer)
        return false;
    m_layerID = layerID;
    m_mode = mode;
    openLiveEdit(m_live, ctx);
    // The whole starting clip is kept; each move derives the new clip from it.
    m_initial = layer->videoClip;
    m_didDrag = false;
    m_cross = {};
    if (mode == SpanDragMode::move)
        m_cross = captureCrossTrackSnapshot(ctx.selection(), {TimelineItemRef::videoClip(layerID)}, *scene);
    return true;
}

void ClipDragController::move(const TimelineContext& ctx, double tx, Qt::KeyboardModifiers modifiers, double trackWidth,
                              QPointF cursor)
{
    if (!m_layerID || !std::isfinite(tx))
        return;
    if (!m_didDrag) {
        if (std::abs(tx) <= kSlop)
            return;
        m_didDrag = true;
    }
    const double D = ctx.sceneDuration();
    // Without a positive duration and width, nothing is written.
    if (!(D > 0) || !(trackWidth > 0))
        return;
    const double dt = tx / trackWidth * visibleDuration(ctx);
    const TweenScene* scene = ctx.activeScene();
    const Layer* layer = scene ? findLayerPtr(scene->layers, *m_layerID) : nullptr;
    if (!layer)
        return;
    const double srcLen = layer->videoDuration;
    const TrackSnapInputs in = snapInputsFor(ctx, *m_layerID, trackWidth, modifiers);
    // The raw snap candidate for a left resize is held at the lowest start, so snapping never
    // targets a point before the source's beginning.
    const double raw = m_mode == SpanDragMode::move ? m_initial.sceneStart + dt
        : m_mode == SpanDragMode::resizeLeft
        ? std::max(m_initial.sceneStart + dt, m_initial.sceneStart - m_initial.sourceStart)
        : m_initial.sceneEnd + dt;
    const std::optional<double> snapped = snapTrackTime(raw, in);
    setSnapGuide(ctx, snapped);
    const VideoClip c = draggedClip(m_initial, m_mode, dt, snapped, srcLen, ctx.sceneFps());
    const Uuid id = *m_layerID;
    writeScene(m_live, [&](TweenScene& sc) {
        if (m_mode == SpanDragMode::move)
            applyCrossTrackDrag(m_cross, c.sceneStart - m_initial.sceneStart, D, sc);
        if (Layer* l = findLayerPtr(sc.layers, id))
            l->videoClip = c;
        // The scene grows to fit the clip end plus half a second, rounded up to whole seconds, and
        // never shrinks here. An end of 12.3 in a 12 s scene makes it 13 s.
        if (sc.duration < c.sceneEnd + 0.5)
            sc.duration = std::ceil(c.sceneEnd + 0.5);
    });
    // During trims, an overlay at the cursor shows the source time at the dragged edge: the source
    // start for a left trim, or the source start plus the scene length for a right trim.
    if (m_mode != SpanDragMode::move) {
        VideoTrimOverlayState st;
        st.x = cursor.x();
        st.y = cursor.y();
        st.srcSeconds =
            m_mode == SpanDragMode::resizeLeft ? c.sourceStart : c.sourceStart + (c.sceneEnd - c.sceneStart);
        st.totalSrc = srcLen;
        st.videoPath = layer->videoURL;
        ctx.setTrimOverlay(&st);
    }
}

void ClipDragController::release(const TimelineContext& ctx, Qt::KeyboardModifiers modifiers, bool click)
{
    if (!m_layerID)
        return;
    if (m_didDrag && m_live)
        m_live->commit(m_mode == SpanDragMode::move ? "Move Clip" : "Trim Clip");
    else if (click)
        ctx.setSelection(applyTimelineTap({TimelineItemRef::videoClip(*m_layerID)}, ctx.selection(), modifiers));
    reset(ctx);
}

} // namespace knt
