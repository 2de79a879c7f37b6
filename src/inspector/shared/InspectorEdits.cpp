/*
 * Edits the layer tree for inspector rows: it maps number fields to layer members and animatable
 * properties, clamps typed or scrubbed values, and writes them into selected layers at any depth.
 * Keyframe writes go through removeAt and newKey, which drop the property's keys within 0.001 of
 * the playhead and append a replacement that keeps the removed key's easing and wait. Zoom layers
 * treat x, y, width and height as one linked frame: once any of them is keyed, setting or removing
 * one at the playhead acts on all four, and ensureZoomLinkedSiblings fills in the missing ones
 * from resolved values. applyScrubDelta measures each offset from a baseline copy, when one is
 * given, so repeated calls with a growing delta do not compound.
 */
#include "inspector/shared/InspectorEdits.h"

#include "model/Interpolation.h"
#include "model/LayerLookup.h"
#include "widgets/NumberField.h"

#include <algorithm>
#include <cmath>

namespace knt::inspector {

namespace {

// The linked frame properties of a zoom layer; upsertHelper indexes its saved keys by position in
// this array, so the order must stay in step with that loop.
constexpr AnimatableProperty kFrame[] = {AnimatableProperty::x, AnimatableProperty::y, AnimatableProperty::width,
                                         AnimatableProperty::height};

bool isFrameProperty(AnimatableProperty p)
{
    return std::find(std::begin(kFrame), std::end(kFrame), p) != std::end(kFrame);
}

// Removes the property's keyframes at the playhead; returns the first (or last) one removed.
std::optional<Keyframe> removeAt(Layer& layer, AnimatableProperty property, double playhead, bool keepLast)
{
    // The removed key whose easing and wait a replacement inherits: with keepLast false it is the
    // first match in list order, otherwise each match overwrites it and the last one wins. It
    // stays empty when nothing matched.
    std::optional<Keyframe> kept;
    std::vector<Keyframe> rest;
    rest.reserve(layer.keyframes.size());
    for (Keyframe& k : layer.keyframes) {
        if (k.property == property && atPlayhead(k.time, playhead)) {
            if (!kept || keepLast)
                kept = k;
            continue;
        }
        // Non-matching keys are moved rather than copied; the vector is rebuilt and swapped in, so
        // every duplicate at the playhead is dropped in one pass.
        rest.push_back(std::move(k));
    }
    layer.keyframes = std::move(rest);
    return kept;
}

// Builds a key at the given time with the given value; when a removed key is passed, its easing
// and wait carry over so retyping a value does not reset the curve.
Keyframe newKey(AnimatableProperty property, double time, const KeyValue& value, const std::optional<Keyframe>& like)
{
    Keyframe k(property, time, value);
    if (like) {
        k.easing = like->easing;
        k.wait = like->wait;
    }
    return k;
}

// Replaces every key of the property at the playhead with one new key appended at the end of the
// list; callers that need time order sort afterwards.
void upsertOne(Layer& layer, AnimatableProperty property, const KeyValue& value, double playhead, bool keepLast)
{
    auto like = removeAt(layer, property, playhead, keepLast);
    layer.keyframes.push_back(newKey(property, playhead, value, like));
}

} // namespace

// Gives write access to the layer member behind a field. Values outside the enum fall through to
// transform.x.
double& numberField(Layer& layer, NumberField field)
{
    switch (field) {
    case NumberField::x:
        return layer.transform.x;
    case NumberField::y:
        return layer.transform.y;
    case NumberField::rotation:
        return layer.transform.rotation;
    case NumberField::scaleX:
        return layer.transform.scaleX;
    case NumberField::scaleY:
        return layer.transform.scaleY;
    case NumberField::anchorX:
        return layer.transform.anchorX;
    case NumberField::anchorY:
        return layer.transform.anchorY;
    case NumberField::opacity:
        return layer.opacity;
    case NumberField::width:
        return layer.size.width;
    case NumberField::height:
        return layer.size.height;
    case NumberField::cornerRadius:
        return layer.cornerRadius;
    case NumberField::strokeWidth:
        return layer.strokeWidth;
    case NumberField::fontSize:
        return layer.fontSize;
    case NumberField::groupGap:
        return layer.groupGap;
    case NumberField::lineArcBend:
        return layer.lineArcBend;
    case NumberField::lineWaveFrequency:
        return layer.lineWaveFrequency;
    case NumberField::lineWaveAmplitude:
        return layer.lineWaveAmplitude;
    case NumberField::textPadX:
        return layer.textPadX;
    case NumberField::textPadY:
        return layer.textPadY;
    case NumberField::blackKeyInsetX:
        return layer.blackKeyInsetX;
    case NumberField::blackKeyInsetY:
        return layer.blackKeyInsetY;
    case NumberField::gradientPulseAmount:
        return layer.gradientPulseAmount;
    case NumberField::strokeWidthTop:
        return layer.strokeWidthTop;
    case NumberField::strokeWidthRight:
        return layer.strokeWidthRight;
    case NumberField::strokeWidthBottom:
        return layer.strokeWidthBottom;
    case NumberField::strokeWidthLeft:
        return layer.strokeWidthLeft;
    }
    return layer.transform.x;
}

double numberField(const Layer& layer, NumberField field)
{
    // The cast only lets the mutable overload be reused; the result is returned by value, so the
    // layer is not written.
    return numberField(const_cast<Layer&>(layer), field);
}

// Only the fields listed here can carry keyframes; the anchors, text paddings, black-key insets,
// gradient pulse and per-side stroke widths map to none.
std::optional<AnimatableProperty> propertyOf(NumberField field)
{
    switch (field) {
    case NumberField::x:
        return AnimatableProperty::x;
    case NumberField::y:
        return AnimatableProperty::y;
    case NumberField::rotation:
        return AnimatableProperty::rotation;
    case NumberField::scaleX:
        return AnimatableProperty::scaleX;
    case NumberField::scaleY:
        return AnimatableProperty::scaleY;
    case NumberField::opacity:
        return AnimatableProperty::opacity;
    case NumberField::width:
        return AnimatableProperty::width;
    case NumberField::height:
        return AnimatableProperty::height;
    case NumberField::cornerRadius:
        return AnimatableProperty::cornerRadius;
    case NumberField::strokeWidth:
        return AnimatableProperty::strokeWidth;
    case NumberField::fontSize:
        return AnimatableProperty::fontSize;
    case NumberField::groupGap:
        return AnimatableProperty::groupGap;
    case NumberField::lineArcBend:
        return AnimatableProperty::lineArcBend;
    case NumberField::lineWaveFrequency:
        return AnimatableProperty::lineWaveFrequency;
    case NumberField::lineWaveAmplitude:
        return AnimatableProperty::lineWaveAmplitude;
    default:
        return std::nullopt;
    }
}

bool atPlayhead(double time, double playhead)
{
    // Keys count as being at the playhead within a thousandth: a key at 1.0005 matches a playhead
    // of 1.0, one at 1.002 does not.
    return std::abs(time - playhead) < 0.001;
}

bool isAnimated(const Layer& layer, AnimatableProperty property)
{
    return std::any_of(layer.keyframes.begin(), layer.keyframes.end(),
                       [&](const Keyframe& k) { return k.property == property; });
}

// Visits the whole tree and recurses into children whether or not the parent is selected, so a
// selected parent and a selected child are both written.
void writeToSelected(std::vector<Layer>& layers, const OrderedSet<Uuid>& selected,
                     const std::function<void(Layer&)>& write)
{
    for (Layer& layer : layers) {
        if (selected.contains(layer.id))
            write(layer);
        if (!layer.children.empty())
            writeToSelected(layer.children, selected, write);
    }
}

// True when the id is a direct child of a group whose layout is anything but freeform, at any
// depth of the tree.
bool isInAutoLayout(const std::vector<Layer>& layers, const Uuid& id)
{
    for (const Layer& layer : layers) {
        if (layer.kind == LayerKind::group && layer.groupLayout != GroupLayout::freeform &&
            std::any_of(layer.children.begin(), layer.children.end(), [&](const Layer& c) { return c.id == id; }))
            return true;
        if (isInAutoLayout(layer.children, id))
            return true;
    }
    return false;
}

// Reads the property's current value from the layer as a key value; shadow, cursor variant and
// font name go into their variant alternatives by index. Values outside the enum yield the number
// 0.
KeyValue resolvedKeyValue(AnimatableProperty property, const Layer& layer)
{
    using P = AnimatableProperty;
    switch (property) {
    case P::x:
        return KeyValue::number(layer.transform.x);
    case P::y:
        return KeyValue::number(layer.transform.y);
    case P::rotation:
        return KeyValue::number(layer.transform.rotation);
    case P::scaleX:
        return KeyValue::number(layer.transform.scaleX);
    case P::scaleY:
        return KeyValue::number(layer.transform.scaleY);
    case P::opacity:
        return KeyValue::number(layer.opacity);
    case P::fill:
        return KeyValue::color(layer.fill);
    case P::stroke:
        return KeyValue::color(layer.stroke);
    case P::strokeWidth:
        return KeyValue::number(layer.strokeWidth);
    case P::width:
        return KeyValue::number(layer.size.width);
    case P::height:
        return KeyValue::number(layer.size.height);
    case P::cornerRadius:
        return KeyValue::number(layer.cornerRadius);
    case P::shadow:
        return KeyValue(KeyValue::Variant(std::in_place_index<4>, layer.shadow));
    case P::cursorVariant:
        return KeyValue(KeyValue::Variant(std::in_place_index<5>, layer.cursorVariant));
    case P::groupGap:
        return KeyValue::number(layer.groupGap);
    case P::fontSize:
        return KeyValue::number(layer.fontSize);
    case P::fontName:
        return KeyValue(KeyValue::Variant(std::in_place_index<6>, layer.fontName));
    case P::textColor:
        return KeyValue::color(layer.textColor);
    case P::lineArcBend:
        return KeyValue::number(layer.lineArcBend);
    case P::lineWaveFrequency:
        return KeyValue::number(layer.lineWaveFrequency);
    case P::lineWaveAmplitude:
        return KeyValue::number(layer.lineWaveAmplitude);
    }
    return KeyValue::number(0);
}

void upsertHelper(std::vector<Layer>& layers, const OrderedSet<Uuid>& selected, AnimatableProperty property,
                  const KeyValue& value, double playhead)
{
    for (Layer& layer : layers) {
        if (selected.contains(layer.id)) {
            // A zoom layer counts as linked as soon as any frame property has a key, even when the
            // edited property itself has none yet.
            const bool zoomLinked = layer.kind == LayerKind::zoom && isFrameProperty(property) &&
                std::any_of(layer.keyframes.begin(), layer.keyframes.end(),
                            [](const Keyframe& k) { return isFrameProperty(k.property); });
            if (zoomLinked) {
                // Resolved before any key is removed, so the three sibling values come from the
                // curves as they stood before this edit.
                const Layer resolved = Interpolation::resolve(layer, playhead);
                std::optional<Keyframe> like[4];
                for (int i = 0; i < 4; ++i)
                    like[i] = removeAt(layer, kFrame[i], playhead, true);
                for (int i = 0; i < 4; ++i) {
                    const KeyValue v = kFrame[i] == property ? value : resolvedKeyValue(kFrame[i], resolved);
                    layer.keyframes.push_back(newKey(kFrame[i], playhead, v, like[i]));
                }
            } else if (isAnimated(layer, property)) {
                upsertOne(layer, property, value, playhead, false);
            }
        }
        if (!layer.children.empty())
            upsertHelper(layer.children, selected, property, value, playhead);
    }
}

void upsertSingleLayerKeyframeIfAnimated(Layer& layer, AnimatableProperty property, const KeyValue& value,
                                         double playhead)
{
    if (!isAnimated(layer, property))
        return;
    upsertOne(layer, property, value, playhead, true);
    // Unlike upsertHelper and addKeyframe, this path keeps the list in time order; the stable sort
    // preserves list order among keys of equal time.
    std::stable_sort(layer.keyframes.begin(), layer.keyframes.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

void addKeyframe(Layer& layer, AnimatableProperty property, const KeyValue& value, double playhead)
{
    // Adds or replaces the key whether or not the property is already animated; the new key is
    // appended without sorting.
    upsertOne(layer, property, value, playhead, false);
}

void removeKeyframeAtPlayhead(Layer& layer, AnimatableProperty property, double playhead)
{
    // On a zoom layer, removing any frame key at the playhead removes all four, keeping the frame
    // keys together.
    if (layer.kind == LayerKind::zoom && isFrameProperty(property)) {
        for (AnimatableProperty p : kFrame)
            removeAt(layer, p, playhead, false);
    } else {
        removeAt(layer, property, playhead, false);
    }
}

bool keyframeExistsAtPlayhead(const Layer& layer, AnimatableProperty property, double playhead)
{
    return std::any_of(layer.keyframes.begin(), layer.keyframes.end(),
                       [&](const Keyframe& k) { return k.property == property && atPlayhead(k.time, playhead); });
}

void ensureZoomLinkedSiblings(Layer& layer, double time, AnimatableProperty originating)
{
    if (!isFrameProperty(originating) || layer.kind != LayerKind::zoom)
        return;
    // Sibling values are resolved before the new keys are pushed, and each added key has default
    // easing and wait since no removed key is passed.
    const Layer resolved = Interpolation::resolve(layer, time);
    for (AnimatableProperty p : kFrame) {
        if (p == originating || keyframeExistsAtPlayhead(layer, p, time))
            continue;
        layer.keyframes.push_back(Keyframe(p, time, resolvedKeyValue(p, resolved)));
    }
}

double clampForProperty(double value, std::optional<AnimatableProperty> property, const std::string& label)
{
    // NaN becomes 0 and negatives become 0, so a scrub from 3 by -5 gives 0 rather than -2.
    auto atLeastZero = [](double v) { return std::isnan(v) ? 0.0 : std::max(v, 0.0); };
    if (property) {
        using P = AnimatableProperty;
        switch (*property) {
        case P::scaleX:
        case P::scaleY:
        case P::strokeWidth:
        case P::width:
        case P::height:
        case P::cornerRadius:
        case P::groupGap:
        case P::fontSize:
            return atLeastZero(value);
        case P::opacity:
            // Opacity is also capped at 1: 0.9 scrubbed by 0.3 gives 1, not 1.2.
            return std::min(atLeastZero(value), 1.0);
        default:
            // Other properties pass through unchanged, NaN included.
            return value;
        }
    }
    // Without a property the label decides, case-insensitively: "Font Size" becomes "font size",
    // contains "size", and is kept at zero or above.
    std::string lower = label;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("size") != std::string::npos || lower.find("gap") != std::string::npos)
        return atLeastZero(value);
    return value;
}

double clampForField(double value, NumberField field, std::optional<AnimatableProperty> property,
                     const std::string& label)
{
    switch (field) {
    case NumberField::strokeWidthTop:
    case NumberField::strokeWidthRight:
    case NumberField::strokeWidthBottom:
    case NumberField::strokeWidthLeft:
        // The four per-side stroke widths have no property of their own but are clamped as stroke
        // width, whatever property was passed.
        return clampForProperty(value, AnimatableProperty::strokeWidth, label);
    default:
        return clampForProperty(value, property, label);
    }
}

void applyScrubDelta(std::vector<Layer>& layers, const OrderedSet<Uuid>& selected, const ScrubSpec& spec,
                     const std::vector<Layer>* baseline)
{
    for (Layer& layer : layers) {
        if (selected.contains(layer.id)) {
            // The baseline layer is found by id; when none is found the layer's current value is
            // used and deltas then add onto earlier ones.
            const Layer* base = baseline ? findLayerPtr(*baseline, layer.id) : nullptr;
            // When the row is not keying at the playhead and the property is animated, the whole
            // curve is shifted: every key of that property moves by the delta, with no clamping.
            if (!spec.keyframeAtPlayhead && spec.property && isAnimated(layer, *spec.property)) {
                for (Keyframe& k : layer.keyframes) {
                    if (k.property != *spec.property)
                        continue;
                    double from = 0;
                    const double* own = std::get_if<double>(&k.value.value);
                    // A non-numeric key value starts from 0, so it becomes a plain number equal to
                    // the delta.
                    from = own ? *own : 0;
                    if (base) {
                        auto it = std::find_if(base->keyframes.begin(), base->keyframes.end(),
                                               [&](const Keyframe& b) { return b.id == k.id; });
                        if (it != base->keyframes.end())
                            if (const double* b = std::get_if<double>(&it->value.value))
                                from = *b;
                    }
                    k.value = KeyValue::number(from + spec.delta);
                }
                // Skipping the recursion means a selected child of a shifted layer is not changed.
                continue; // the layer's children are not visited
            }
            // From the baseline when there is one: a baseline x of 100 and a delta of 5 give 105
            // however often this is called during the gesture.
            const double from = base ? numberField(*base, spec.field) : numberField(layer, spec.field);
            const double v = clampForField(from + spec.delta, spec.field, spec.property, spec.label);
            numberField(layer, spec.field) = v;
            // An animated property also gets its key at the playhead replaced with the clamped
            // value, and the keys are re-sorted by time.
            if (spec.property)
                upsertSingleLayerKeyframeIfAnimated(layer, *spec.property, KeyValue::number(v), spec.playhead);
        }
        if (!layer.children.empty())
            applyScrubDelta(layer.children, selected, spec, baseline);
    }
}

double scrubDelta(double step, double dx, bool shift, bool alt)
{
    // Uses the shared scrub rule from the number-field widgets, passing the same step for both of
    // its step values.
    return scrubOffset(ScrubRule{step, step, true}, dx, shift, alt);
}

} // namespace knt::inspector
