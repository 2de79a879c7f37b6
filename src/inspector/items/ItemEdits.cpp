/*
 * Implements the model edits behind the item editors: moving keyframes and their waits with an
 * optional ripple of later or earlier items, easing presets over a keyframe selection, pulse
 * effect toggles, a video clip's end behaviour and trim, and edits that fan out over every
 * selected visibility span, its intro and outro effects and its cursor blink ranges. Each function
 * takes the scene or layer to change; an id that cannot be found is skipped, and some functions
 * report that by returning false. Times are clamped into the scene's duration. Span effects are
 * addressed by their position within the intro or outro bucket, so the same slot can be edited
 * across spans whose effect lists differ.
 */
#include "inspector/items/ItemEdits.h"

#include "model/Enums.h"
#include "model/LayerLookup.h"

#include <algorithm>
#include <cmath>

namespace knt::inspector {

namespace {

Keyframe* findKey(std::vector<Layer>& layers, const Uuid& layerID, const Uuid& kfID)
{
    // The returned pointer aims into the layer's keyframe vector and is invalidated when that
    // vector grows or shrinks.
    Layer* l = findLayerPtr(layers, layerID);
    if (!l)
        return nullptr;
    for (Keyframe& k : l->keyframes)
        if (k.id == kfID)
            return &k;
    return nullptr;
}

double clampTime(double t, double duration)
{
    // Clamps into [0, duration]: with duration 10, 12 gives 10 and -1 gives 0; the max is taken
    // last, so a negative duration gives 0.
    return std::max(std::min(t, duration), 0.0);
}

void rippleLayers(std::vector<Layer>& layers, TimelineRippleMode mode, double delta, double a, double duration,
                  const std::set<Uuid>& excluded)
{
    // The mode decides which items move relative to the anchor: before is strictly earlier, after
    // is at or past it.
    auto qualifies = [&](double x) {
        switch (mode) {
        case TimelineRippleMode::both:
            return true;
        case TimelineRippleMode::before:
            return x < a;
        case TimelineRippleMode::after:
            return x >= a;
        case TimelineRippleMode::none:
            return false;
        }
        return false;
    };
    for (Layer& l : layers) {
        for (Keyframe& k : l.keyframes)
            if (!excluded.count(k.id) && qualifies(k.time))
                k.time = clampTime(k.time + delta, duration);
        for (Pulse& p : l.pulses)
            if (qualifies(p.time))
                p.time = clampTime(p.time + delta, duration);
        for (TimeSpan& s : l.spans) {
            if (!qualifies(s.start))
                continue;
            // A span moves whole, keeping its length, with its start clamped so the end stays
            // within the scene: start 8, length 3, delta +1 and duration 10 give start min(9, 7) =
            // 7 and end 10.
            const double len = s.end - s.start;
            s.start = std::max(std::min(s.start + delta, duration - len), 0.0);
            s.end = s.start + len;
        }
        // Only video layers with a non-empty clip range move their clip, keyed on the clip's scene
        // start.
        if (l.kind == LayerKind::video && l.videoClip.sceneStart < l.videoClip.sceneEnd &&
            qualifies(l.videoClip.sceneStart)) {
            VideoClip& c = l.videoClip;
            const double len = c.sceneEnd - c.sceneStart;
            c.sceneStart = std::max(std::min(c.sceneStart + delta, duration - len), 0.0);
            c.sceneEnd = c.sceneStart + len;
        }
        // Child layers ripple with the same mode, delta and anchor, at any depth.
        rippleLayers(l.children, mode, delta, a, duration, excluded);
    }
}

} // namespace

const Keyframe* findKeyframe(const std::vector<Layer>& layers, const Uuid& layerID, const Uuid& kfID)
{
    // Reuses the mutable search and hands the result back only as a const pointer.
    return findKey(const_cast<std::vector<Layer>&>(layers), layerID, kfID);
}

void applyInspectorRipple(TweenScene& scene, TimelineRippleMode mode, double delta, double anchor,
                          const std::set<Uuid>& excluded)
{
    // A delta of 0.0001 or less counts as no change, so no ripple runs.
    if (mode == TimelineRippleMode::none || std::abs(delta) <= 0.0001)
        return;
    // The anchor is lowered by 0.0001 so an item exactly at the anchor counts as at or after it:
    // with anchor 2.0, a key at 2.0 compares 2.0 >= 1.9999 and moves in after mode, but fails 2.0
    // < 1.9999 and stays in before mode.
    rippleLayers(scene.layers, mode, delta, anchor - 0.0001, scene.duration, excluded);
}

void applyKeyframeTime(TweenScene& scene, const OrderedSet<TimelineItemRef>& selection, const Uuid& layerID,
                       const Uuid& kfID, double time, TimelineRippleMode mode)
{
    const Keyframe* primary = findKeyframe(scene.layers, layerID, kfID);
    if (!primary)
        return;
    const double old = primary->time;
    struct Snap {
        Uuid layer, kf;
        double baseline;
    };
    // Each selected keyframe keeps its offset from the primary: if the primary moves from 2.0 to
    // 3.0, a selected key at 5.0 goes to 6.0, then is clamped to the duration. The excluded set
    // keeps the ripple from moving them a second time.
    std::vector<Snap> snaps{{layerID, kfID, old}};
    std::set<Uuid> excluded{kfID};
    for (const TimelineItemRef& r : selection) {
        // Only keyframe references count, and the primary is skipped because it is already seeded.
        if (r.kind != TimelineItemRef::Kind::keyframe || (r.layerID == layerID && r.itemID == kfID))
            continue;
        if (const Keyframe* k = findKeyframe(scene.layers, r.layerID, r.itemID)) {
            snaps.push_back({r.layerID, r.itemID, k->time});
            excluded.insert(r.itemID);
        }
    }
    for (const Snap& s : snaps)
        if (Keyframe* k = findKey(scene.layers, s.layer, s.kf))
            k->time = clampTime(time - old + s.baseline, scene.duration);
    // The ripple shifts other items by the primary's move, anchored at its old time.
    applyInspectorRipple(scene, mode, time - old, old, excluded);
}

void applyKeyframeWait(TweenScene& scene, const OrderedSet<TimelineItemRef>& selection, const Uuid& layerID,
                       const Uuid& kfID, double wait, TimelineRippleMode mode,
                       const std::function<void()>& suppressPills)
{
    // The pill suppressor runs first, even when the keyframe is then not found.
    if (suppressPills)
        suppressPills();
    const Keyframe* primary = findKeyframe(scene.layers, layerID, kfID);
    if (!primary)
        return;
    const double old = primary->wait;
    // The anchor is where the primary's wait ends: a key at 1.0 with wait 0.5 anchors at 1.5, so
    // raising the wait to 0.8 shifts items from 1.5 on by 0.3 in after mode.
    const double anchor = primary->time + old;
    std::vector<KeyRef> targets{{layerID, kfID}};
    std::set<Uuid> excluded{kfID};
    for (const TimelineItemRef& r : selection) {
        if (r.kind != TimelineItemRef::Kind::keyframe && r.kind != TimelineItemRef::Kind::waitTail)
            continue;
        // Wait-tail references count as well as keyframes; insert returns false for an id already
        // present, so the primary and any duplicates are added once.
        if (excluded.insert(r.itemID).second)
            targets.emplace_back(r.layerID, r.itemID);
    }
    for (const auto& [l, k] : targets)
        if (Keyframe* key = findKey(scene.layers, l, k))
            key->wait = std::max(wait, 0.0);
    applyInspectorRipple(scene, mode, wait - old, anchor, excluded);
}

// ---- easing ----

const std::vector<std::pair<EasingPreset, std::string>>& easingPresetItems()
{
    // The order here is the order of the easing menu's entries.
    static const std::vector<std::pair<EasingPreset, std::string>> items{{EasingPreset::linear, "Linear"},
                                                                         {EasingPreset::easeIn, "Ease In"},
                                                                         {EasingPreset::easeOut, "Ease Out"},
                                                                         {EasingPreset::easeInOut, "Ease In/Out"}};
    return items;
}

EasingPreset presetOf(const Easing& easing)
{
    switch (easing.kind) {
    case Easing::Kind::linear:
        return EasingPreset::linear;
    case Easing::Kind::easeIn:
        return EasingPreset::easeIn;
    case Easing::Kind::easeOut:
        return EasingPreset::easeOut;
    default:
        // Every easing kind other than these three is shown as ease in/out.
        return EasingPreset::easeInOut;
    }
}

std::vector<KeyRef> easingTargets(const TweenScene& scene, const OrderedSet<TimelineItemRef>& selection,
                                  const Uuid& layerID, std::size_t kfIdx)
{
    const Layer* l = findLayerPtr(scene.layers, layerID);
    if (!l || kfIdx >= l->keyframes.size())
        return {};
    const Uuid kfID = l->keyframes[kfIdx].id;
    // The edit fans out only when the primary is selected together with at least one other item;
    // otherwise only the primary is changed.
    if (selection.contains(TimelineItemRef::keyframe(layerID, kfID)) && selection.size() >= 2) {
        std::vector<std::pair<std::string, KeyRef>> keyed;
        for (const TimelineItemRef& r : selection)
            if (r.kind == TimelineItemRef::Kind::keyframe)
                keyed.push_back({r.layerID.toString() + r.itemID.toString(), {r.layerID, r.itemID}});
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<KeyRef> out;
        for (auto& k : keyed)
            out.push_back(k.second);
        return out;
    }
    return {{layerID, kfID}};
}

EasingPreset shownEasingPreset(const TweenScene& scene, const std::vector<KeyRef>& targets)
{
    std::optional<EasingPreset> seen;
    for (const auto& [l, k] : targets) {
        const Keyframe* key = findKeyframe(scene.layers, l, k);
        if (!key)
            continue;
        const EasingPreset p = presetOf(key->easing);
        if (seen && *seen != p)
            return EasingPreset::mixed;
        seen = p;
    }
    // Keys that cannot be found are skipped; any disagreement gives mixed, and no found key gives
    // ease in/out.
    return seen.value_or(EasingPreset::easeInOut);
}

void writeEasing(TweenScene& scene, const std::vector<KeyRef>& targets, EasingPreset preset)
{
    Easing e;
    switch (preset) {
    case EasingPreset::linear:
        e = Easing::linear();
        break;
    case EasingPreset::easeIn:
        e = Easing::easeIn();
        break;
    case EasingPreset::easeOut:
        e = Easing::easeOut();
        break;
    case EasingPreset::easeInOut:
        e = Easing::easeInOut();
        break;
    case EasingPreset::mixed:
        // Mixed is a display state only, so nothing is written.
        return;
    }
    for (const auto& [l, k] : targets)
        if (Keyframe* key = findKey(scene.layers, l, k))
            key->easing = e;
}

std::string easingActionName(std::size_t n)
{
    // One keyframe gives "Change Easing"; three give "Change Easing (3)".
    return n < 2 ? std::string("Change Easing") : "Change Easing (" + std::to_string(n) + ")";
}

// ---- pulse and video clip ----

PulseEffectSet playedSet(const Pulse& pulse)
{
    // An empty effect set means the pulse plays scale and glow.
    return pulse.effects.empty() ? PulseEffectSet{PulseEffect::scale, PulseEffect::glow} : pulse.effects;
}

bool togglePulseEffect(Layer& layer, std::size_t pulseIndex, PulseEffect effect)
{
    if (pulseIndex >= layer.pulses.size())
        return false;
    Pulse& p = layer.pulses[pulseIndex];
    PulseEffectSet set = playedSet(p);
    // The toggle starts from the played set, so the first toggle on a default pulse writes an
    // explicit set: toggling glow leaves only scale. erase returns 0 when the effect is absent,
    // which triggers the insert.
    if (!set.erase(effect))
        set.insert(effect);
    p.effects = set;
    return true;
}

bool setEndBehavior(Layer& layer, int index)
{
    // Only indices 0 to 2, in the enum's case order, are accepted; anything else returns false and
    // changes nothing.
    if (index < 0 || index > 2)
        return false;
    const auto b = allCases<VideoEndBehavior>()[std::size_t(index)];
    VideoClip& c = layer.videoClip;
    // On leaving end behaviour, the clip's scene length is saved as the source trim and the clip
    // grows by 0.5 seconds: scene start 1 and end 3 give trim 2 and end 3.5.
    if (c.endBehavior == VideoEndBehavior::end && b != VideoEndBehavior::end) {
        c.endBehavior = b;
        c.sourceTrimLength = std::max(0.0, c.sceneEnd - c.sceneStart);
        c.sceneEnd += 0.5;
    } else if (c.endBehavior != VideoEndBehavior::end && b == VideoEndBehavior::end) {
        c.endBehavior = b;
        // On returning to end behaviour, the saved trim sets the scene length again, at least
        // 0.05, and is cleared; without a saved trim the scene range stays as it is.
        if (c.sourceTrimLength) {
            c.sceneEnd = c.sceneStart + std::max(*c.sourceTrimLength, 0.05);
            c.sourceTrimLength.reset();
        }
    } else {
        c.endBehavior = b;
    }
    return true;
}

double currentTrim(const VideoClip& clip)
{
    // A saved trim wins; otherwise the trim is the clip's scene length, never below 0.
    return clip.sourceTrimLength ? *clip.sourceTrimLength : std::max(0.0, clip.sceneEnd - clip.sceneStart);
}

double maximumTrim(const Layer& layer)
{
    // The trim can reach at most the video's length past its source start, never below 0.
    return std::max(0.0, layer.videoDuration - layer.videoClip.sourceStart);
}

double clampTrim(const Layer& layer, double trim)
{
    // The lower bound is applied last, so 0.05 wins even when the maximum is smaller: a video only
    // 0.02 seconds past its source start still gets a trim of 0.05.
    return std::max(0.05, std::min(maximumTrim(layer), trim));
}

void setTrim(Layer& layer, double trim)
{
    layer.videoClip.sourceTrimLength = clampTrim(layer, trim);
}

// ---- spans ----

std::set<Uuid> selectedSpanIDs(const Uuid& primarySpanID, const OrderedSet<TimelineItemRef>& selection)
{
    // The primary span is always in the set, even when the selection lacks it, and the set drops
    // duplicates.
    std::set<Uuid> ids{primarySpanID};
    for (const TimelineItemRef& r : selection)
        if (r.kind == TimelineItemRef::Kind::span)
            ids.insert(r.itemID);
    return ids;
}

void applyToSelectedSpans(std::vector<Layer>& layers, const std::set<Uuid>& spanIDs,
                          const std::function<void(Layer&, std::size_t)>& edit)
{
    for (Layer& l : layers) {
        // The edit gets the layer and the span's index; every layer at every depth is searched.
        for (std::size_t i = 0; i < l.spans.size(); ++i)
            if (spanIDs.count(l.spans[i].id))
                edit(l, i);
        applyToSelectedSpans(l.children, spanIDs, edit);
    }
}

std::vector<std::size_t> bucketIndices(const TimeSpan& span, bool intro)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < span.effects.size(); ++i)
        if (isIntro(span.effects[i].kind) == intro)
            out.push_back(i);
    return out;
}

void applyToSelectedSpanEffects(std::vector<Layer>& layers, const std::set<Uuid>& spanIDs, bool intro,
                                std::size_t bucketIndex, bool ensureSlot, SpanEffectKind defaultKind,
                                const std::function<void(Layer&, std::size_t, std::size_t)>& edit)
{
    applyToSelectedSpans(layers, spanIDs, [&](Layer& l, std::size_t si) {
        TimeSpan& s = l.spans[si];
        // A bucket lists the indices of effects of one direction in list order; bucketIndex is a
        // position within it.
        const auto bucket = bucketIndices(s, intro);
        std::size_t ei;
        if (bucketIndex < bucket.size()) {
            ei = bucket[bucketIndex];
        } else if (ensureSlot) {
            // When ensureSlot is set and the span lacks the slot, a single effect of the default
            // kind with duration 0.4 is appended, and the edit gets its index.
            s.effects.emplace_back(defaultKind, 0.4, false);
            ei = s.effects.size() - 1;
        } else {
            return;
        }
        edit(l, si, ei);
    });
}

std::optional<std::pair<bool, std::size_t>> effectSlot(const TimeSpan& span, const Uuid& effectID)
{
    std::size_t n[2] = {0, 0};
    for (const SpanEffect& e : span.effects) {
        const bool intro = isIntro(e.kind);
        // The bool indexes the per-bucket counter, so for effects ordered intro, outro, intro, the
        // third one yields (true, 1).
        if (e.id == effectID)
            return std::make_pair(intro, n[intro]);
        ++n[intro];
    }
    return std::nullopt;
}

double clampedEffectDuration(double d, const TimeSpan& span, const Uuid& editingEffectID)
{
    // An id that is not found is treated as an intro.
    bool intro = true;
    for (const SpanEffect& e : span.effects)
        if (e.id == editingEffectID) {
            intro = isIntro(e.kind);
            break;
        }
    double m = 0;
    for (const SpanEffect& e : span.effects)
        if (e.id != editingEffectID && isIntro(e.kind) != intro)
            m = std::max(m, e.duration);
    // The longest effect of the opposite direction limits the room: in a 2-second span whose
    // longest outro is 0.5, an intro may last at most 1.5; the result never drops below 0.05, even
    // when the room is negative.
    const double room = std::max(span.end - span.start, 0.0) - m;
    const double upper = std::max(room, 0.05);
    return std::max(std::min(d, upper), 0.05);
}

namespace {
const TimeSpan* spanIn(const std::vector<Layer>& layers, const Uuid& id)
{
    for (const Layer& l : layers) {
        for (const TimeSpan& s : l.spans)
            if (s.id == id)
                return &s;
        // Depth-first search through the children; the first match wins.
        if (const TimeSpan* s = spanIn(l.children, id))
            return s;
    }
    return nullptr;
}
} // namespace

bool spansShareValue(const TweenScene& scene, const OrderedSet<TimelineItemRef>& selection, const Uuid& primaryLayerID,
                     const Uuid& primarySpanID, const std::function<bool(const TimeSpan&, const TimeSpan&)>& same)
{
    const Layer* l = findLayerPtr(scene.layers, primaryLayerID);
    if (!l)
        return true;
    const TimeSpan* primary = nullptr;
    for (const TimeSpan& s : l->spans)
        if (s.id == primarySpanID) {
            primary = &s;
            break;
        }
    if (!primary)
        return true;
    for (const TimelineItemRef& r : selection) {
        if (r.kind != TimelineItemRef::Kind::span || r.itemID == primarySpanID)
            continue;
        // Selected spans that cannot be found are skipped instead of counting as different.
        if (const TimeSpan* s = spanIn(scene.layers, r.itemID); s && !same(*primary, *s))
            return false;
    }
    return true;
}

bool selectedSpansShareEffectValue(const TweenScene& scene, const OrderedSet<TimelineItemRef>& selection, bool intro,
                                   std::size_t bucketIndex, const Uuid& primarySpanID, const SpanEffect& primary,
                                   const std::function<bool(const SpanEffect&, const SpanEffect&)>& same)
{
    for (const TimelineItemRef& r : selection) {
        if (r.kind != TimelineItemRef::Kind::span || r.itemID == primarySpanID)
            continue;
        const TimeSpan* s = spanIn(scene.layers, r.itemID);
        if (!s)
            continue;
        const auto bucket = bucketIndices(*s, intro);
        // A span without this slot is skipped rather than counted as different.
        if (bucketIndex >= bucket.size())
            continue;
        if (!same(primary, s->effects[bucket[bucketIndex]]))
            return false;
    }
    return true;
}

namespace {
bool isSlide(SpanEffectKind k)
{
    switch (k) {
    case SpanEffectKind::slideInLeft:
    case SpanEffectKind::slideInRight:
    case SpanEffectKind::slideInTop:
    case SpanEffectKind::slideInBottom:
    case SpanEffectKind::slideOutLeft:
    case SpanEffectKind::slideOutRight:
    case SpanEffectKind::slideOutTop:
    case SpanEffectKind::slideOutBottom:
        return true;
    default:
        return false;
    }
}
} // namespace

std::vector<EffectMenuEntry> effectMenu(bool intro, LayerKind layerKind)
{
    std::vector<EffectMenuEntry> out;
    bool groupDone = false;
    for (SpanEffectKind k : allCases<SpanEffectKind>()) {
        if (isIntro(k) != intro || !appliesTo(k, layerKind))
            continue;
        if (!isSlide(k)) {
            // A non-slide kind gets its own entry.
            out.push_back({k, {}, {}});
            continue;
        }
        if (groupDone)
            continue;
        // All applicable slide kinds of this direction go into one submenu entry, placed where the
        // first of them appears in case order.
        groupDone = true;
        EffectMenuEntry g;
        g.submenu = intro ? "Slide In" : "Slide Out";
        for (SpanEffectKind s : allCases<SpanEffectKind>())
            if (isSlide(s) && isIntro(s) == intro && appliesTo(s, layerKind))
                g.group.push_back(s);
        out.push_back(std::move(g));
    }
    return out;
}

std::vector<SpanEffectKind> kindOptions(bool intro, LayerKind layerKind, SpanEffectKind current)
{
    std::vector<SpanEffectKind> out;
    for (SpanEffectKind k : allCases<SpanEffectKind>())
        if (isIntro(k) == intro && (appliesTo(k, layerKind) || k == current))
            out.push_back(k);
    return out;
}

void addSpanEffect(Layer& layer, std::size_t spanIndex, SpanEffectKind kind)
{
    // Nothing happens when the kind does not apply to the layer or the span already has it;
    // otherwise the effect is added with 0.4 seconds and the layer's effects are normalized.
    if (!appliesTo(kind, layer.kind))
        return;
    TimeSpan& s = layer.spans[spanIndex];
    for (const SpanEffect& e : s.effects)
        if (e.kind == kind)
            return;
    s.effects.emplace_back(kind, 0.4, false);
    normalizeSpanEffects(layer);
}

void addBlinkRanges(TimeSpan& s)
{
    if (s.cursorBlinkRanges.empty()) {
        std::vector<BlinkRange> made;
        auto first = [&](SpanEffectKind k) -> const SpanEffect* {
            for (const SpanEffect& e : s.effects)
                if (e.kind == k)
                    return &e;
            return nullptr;
        };
        // The first blink ranges follow the first type-on and delete-off effects: a span 2 to 6
        // with a 1.5-second type-on and a 1-second delete-off gets 2 to 3.5 and 5 to 6; with
        // neither, it gets the whole span.
        if (const SpanEffect* t = first(SpanEffectKind::typeOn); t && t->duration > 0)
            made.emplace_back(s.start, std::min(s.start + t->duration, s.end));
        if (const SpanEffect* d = first(SpanEffectKind::deleteOff); d && d->duration > 0)
            made.emplace_back(std::max(s.end - d->duration, s.start), s.end);
        if (made.empty())
            made.emplace_back(s.start, s.end);
        for (auto& r : made)
            s.cursorBlinkRanges.push_back(r);
        return;
    }
    const double len = s.end - s.start;
    // A later call adds a range over the span's last half second at most: span 2 to 6 gives 5.5 to
    // 6, and a span with negative length gives an empty range at its end.
    const double d = len >= 0 ? std::min(len, 0.5) : 0.0;
    s.cursorBlinkRanges.emplace_back(s.end - d, s.end);
}

bool writeBlinkRange(Layer& layer, std::size_t spanIndex, const Uuid& rangeID, std::optional<double> newStart,
                     std::optional<double> newEnd)
{
    if (spanIndex >= layer.spans.size())
        return false;
    TimeSpan& s = layer.spans[spanIndex];
    for (BlinkRange& r : s.cursorBlinkRanges) {
        if (r.id != rangeID)
            continue;
        if (newStart)
            r.start = std::max(s.start, std::min(*newStart, s.end));
        if (newEnd)
            r.end = std::max(s.start, std::min(*newEnd, s.end));
        // When the bounds cross, the edited side wins: a start moved past the end drags the end
        // along, otherwise the start follows the end; when both are given, the end takes the
        // start.
        if (r.end < r.start) {
            if (newStart)
                r.end = r.start;
            else
                r.start = r.end;
        }
        return true;
    }
    // An unknown range id returns false, as does an out-of-range span index.
    return false;
}

} // namespace knt::inspector
