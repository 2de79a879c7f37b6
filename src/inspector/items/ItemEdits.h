#pragma once

// The edits behind the inspector's item editors, as plain functions over the active scene: a
// keyframe's time and wait (other selected keyframes follow) with the inspector ripple, the easing
// picker's targets, a pulse's effects, a video clip's end behaviour and trim, and the span editor's
// fan-out to every selected span (effects by slot, zoom transitions, cursor blink ranges). The
// caller records the undo step.

#include "model/Easing.h"
#include "model/Layer.h"
#include "model/OrderedSet.h"
#include "model/Scene.h"
#include "model/TimedItems.h"
#include "model/TimelineModes.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace knt::inspector {

// ---- keyframe time and wait ----

// Shifts every timed item of the scene (all layers) on the chosen side of `anchor` by `delta`,
// kept within [0, duration]; keyframes in `excluded` stay. Nothing for mode none or |delta| ≤ 0.0001.
void applyInspectorRipple(TweenScene& scene, TimelineRippleMode mode, double delta, double anchor,
                          const std::set<Uuid>& excluded);

// Moves the primary keyframe to `time` and every other selected keyframe by the same amount
// (each clamped to [0, duration]), then ripples. Nothing when the primary is missing.
void applyKeyframeTime(TweenScene& scene, const OrderedSet<TimelineItemRef>& selection, const Uuid& layerID,
                       const Uuid& kfID, double time, TimelineRippleMode mode);

// Sets `wait` (at least 0) on the primary keyframe and on every selected keyframe or wait tail,
// then ripples from the end of the primary's old hold. `suppressPills` runs first, always.
void applyKeyframeWait(TweenScene& scene, const OrderedSet<TimelineItemRef>& selection, const Uuid& layerID,
                       const Uuid& kfID, double wait, TimelineRippleMode mode,
                       const std::function<void()>& suppressPills);

const Keyframe* findKeyframe(const std::vector<Layer>& layers, const Uuid& layerID, const Uuid& kfID);

// ---- easing ----

enum class EasingPreset { linear, easeIn, easeOut, easeInOut, mixed };
const std::vector<std::pair<EasingPreset, std::string>>& easingPresetItems();
EasingPreset presetOf(const Easing& easing);

using KeyRef = std::pair<Uuid, Uuid>; // layer id, keyframe id
// Every selected keyframe when the primary is among them and the selection holds two or more
// items (sorted by layer id then key id text), else the primary alone; empty without a primary.
std::vector<KeyRef> easingTargets(const TweenScene& scene, const OrderedSet<TimelineItemRef>& selection,
                                  const Uuid& layerID, std::size_t kfIdx);
EasingPreset shownEasingPreset(const TweenScene& scene, const std::vector<KeyRef>& targets);
void writeEasing(TweenScene& scene, const std::vector<KeyRef>& targets, EasingPreset preset);
std::string easingActionName(std::size_t targetCount);

// ---- pulse and video clip ----

// The played set with `effect` flipped; false when the pulse index is past the end.
bool togglePulseEffect(Layer& layer, std::size_t pulseIndex, PulseEffect effect);
PulseEffectSet playedSet(const Pulse& pulse);

// The end-behaviour pick: an index outside 0…2 changes nothing (false).
bool setEndBehavior(Layer& layer, int index);
double currentTrim(const VideoClip& clip);
double maximumTrim(const Layer& layer);
// max(0.05, min(maximum, trim)).
double clampTrim(const Layer& layer, double trim);
void setTrim(Layer& layer, double trim);

// ---- spans ----

// The primary span id plus every span item of the selection.
std::set<Uuid> selectedSpanIDs(const Uuid& primarySpanID, const OrderedSet<TimelineItemRef>& selection);
// Runs `edit(layer, spanIndex)` for every selected span, wherever it lies in the tree.
void applyToSelectedSpans(std::vector<Layer>& layers, const std::set<Uuid>& spanIDs,
                          const std::function<void(Layer&, std::size_t)>& edit);
// The same for the effect in slot (intro, bucketIndex) of each span; a span lacking the slot is
// skipped, or with `ensureSlot` gets one new effect of `defaultKind` appended and edited.
void applyToSelectedSpanEffects(std::vector<Layer>& layers, const std::set<Uuid>& spanIDs, bool intro,
                                std::size_t bucketIndex, bool ensureSlot, SpanEffectKind defaultKind,
                                const std::function<void(Layer&, std::size_t, std::size_t)>& edit);

// Indices of the span's effects in one bucket, in stored order.
std::vector<std::size_t> bucketIndices(const TimeSpan& span, bool intro);
// (intro, bucket index) of the effect, or none.
std::optional<std::pair<bool, std::size_t>> effectSlot(const TimeSpan& span, const Uuid& effectID);

// A duration kept within the span's length less the longest effect of the other bucket, at least 0.05.
double clampedEffectDuration(double proposed, const TimeSpan& span, const Uuid& editingEffectID);

// Whether every selected span (found by id) agrees with the primary on a value of the span.
bool spansShareValue(const TweenScene& scene, const OrderedSet<TimelineItemRef>& selection, const Uuid& primaryLayerID,
                     const Uuid& primarySpanID, const std::function<bool(const TimeSpan&, const TimeSpan&)>& same);
// Whether every other selected span holding the slot agrees with the primary's effect there.
bool selectedSpansShareEffectValue(const TweenScene& scene, const OrderedSet<TimelineItemRef>& selection, bool intro,
                                   std::size_t bucketIndex, const Uuid& primarySpanID, const SpanEffect& primary,
                                   const std::function<bool(const SpanEffect&, const SpanEffect&)>& same);

// The add menu: kinds of the bucket that apply to the layer kind, the slide kinds grouped.
struct EffectMenuEntry {
    std::optional<SpanEffectKind> kind; // a plain item
    std::string submenu;                // "Slide In" / "Slide Out" when a group
    std::vector<SpanEffectKind> group;
};
std::vector<EffectMenuEntry> effectMenu(bool intro, LayerKind layerKind);
// The kind pop-up's options: the bucket's kinds that apply to the layer kind, plus the current one.
std::vector<SpanEffectKind> kindOptions(bool intro, LayerKind layerKind, SpanEffectKind current);

// Adds an effect of `kind` to one span (skipped where it does not apply or is already held), then
// normalises the layer's spans.
void addSpanEffect(Layer& layer, std::size_t spanIndex, SpanEffectKind kind);
// Appends the default blink ranges of the span.
void addBlinkRanges(TimeSpan& span);
// Writes optional new bounds of one range, kept inside the span; false when not found.
bool writeBlinkRange(Layer& layer, std::size_t spanIndex, const Uuid& rangeID, std::optional<double> newStart,
                     std::optional<double> newEnd);

} // namespace knt::inspector
