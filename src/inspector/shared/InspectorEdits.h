#pragma once

// What an inspector edit does to the layers: writes to every selected layer, keys animated
// properties at the playhead (or shifts their whole path), scrubs from a snapshot, clamps per
// property, and reads and writes typed numbers. Functions over layer arrays; the caller records
// the undo step.

#include "model/Keyframe.h"
#include "model/Layer.h"
#include "model/OrderedSet.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace knt::inspector {

// The number fields of a layer the number rows edit.
enum class NumberField {
    x,
    y,
    rotation,
    scaleX,
    scaleY,
    anchorX,
    anchorY,
    opacity,
    width,
    height,
    cornerRadius,
    strokeWidth,
    fontSize,
    groupGap,
    lineArcBend,
    lineWaveFrequency,
    lineWaveAmplitude,
    textPadX,
    textPadY,
    blackKeyInsetX,
    blackKeyInsetY,
    gradientPulseAmount,
    strokeWidthTop,
    strokeWidthRight,
    strokeWidthBottom,
    strokeWidthLeft
};

double& numberField(Layer& layer, NumberField field);
double numberField(const Layer& layer, NumberField field);
// The property a field keys, when it is animatable.
std::optional<AnimatableProperty> propertyOf(NumberField field);

// A keyframe lies at the playhead within 0.001 s.
bool atPlayhead(double time, double playhead);
bool isAnimated(const Layer& layer, AnimatableProperty property);

// Sets something on every selected layer at any depth (a selected group and its selected child alike).
void writeToSelected(std::vector<Layer>& layers, const OrderedSet<Uuid>& selected,
                     const std::function<void(Layer&)>& write);
// A direct child of a group laid out horizontally or vertically.
bool isInAutoLayout(const std::vector<Layer>& layers, const Uuid& id);

// A layer's value of a property as a keyframe value.
KeyValue resolvedKeyValue(AnimatableProperty property, const Layer& layer);

// On every selected layer where the property is animated, the value at the playhead (replacing
// the keyframes there, keeping the first one's easing and wait). Zoom frames key x, y, width and
// height together.
void upsertHelper(std::vector<Layer>& layers, const OrderedSet<Uuid>& selected, AnimatableProperty property,
                  const KeyValue& value, double playhead);
// The same on one layer, the list left sorted by time.
void upsertSingleLayerKeyframeIfAnimated(Layer& layer, AnimatableProperty property, const KeyValue& value,
                                         double playhead);
// The keyframe diamond: adds at the playhead whether animated or not.
void addKeyframe(Layer& layer, AnimatableProperty property, const KeyValue& value, double playhead);
// Removes the property's keyframes at the playhead (all four frame properties on a zoom layer).
void removeKeyframeAtPlayhead(Layer& layer, AnimatableProperty property, double playhead);
bool keyframeExistsAtPlayhead(const Layer& layer, AnimatableProperty property, double playhead);
// On a zoom layer, keys the other frame properties at `time` from their shown values where none is there.
void ensureZoomLinkedSiblings(Layer& layer, double time, AnimatableProperty originating);

// Clamp of a property (or, without one, by the label: "size" or "gap" → at least 0).
double clampForProperty(double value, std::optional<AnimatableProperty> property, const std::string& label);
// The clamp of a field: the per-side stroke widths (which key nothing) are held at 0 or above like
// the uniform width; every other field as clampForProperty.
double clampForField(double value, NumberField field, std::optional<AnimatableProperty> property,
                     const std::string& label);

struct ScrubSpec {
    NumberField field;
    double delta = 0;
    std::optional<AnimatableProperty> property;
    std::string label;
    bool keyframeAtPlayhead = true;
    double playhead = 0;
};

// The scrub walk: on every selected layer, the baseline (from `baseline` when given and the layer
// is in it, else the current value) plus the delta, clamped, keyed at the playhead where animated;
// in move-path mode an animated property's keyframes all shift by the delta instead.
void applyScrubDelta(std::vector<Layer>& layers, const OrderedSet<Uuid>& selected, const ScrubSpec& spec,
                     const std::vector<Layer>* baseline);

// The label scrub's delta for a drag of dx points: step × dx × 10 (Shift) × 0.1 (Alt), rounded to
// whole steps without Alt.
double scrubDelta(double step, double dx, bool shift, bool alt);

} // namespace knt::inspector
