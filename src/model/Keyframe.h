#pragma once

// Keyframes and keyframe values.

#include "model/Color.h"
#include "model/Easing.h"
#include "model/Enums.h"
#include "model/Geometry.h"
#include "model/Json.h"
#include "model/Uuid.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace knt {

// The 21 keyframable properties. label() is the name shown for each.
// Nothing in the program lists every property; allCases<AnimatableProperty>() exists for tests and
// tooling only.
enum class AnimatableProperty {
    x,
    y,
    rotation,
    scaleX,
    scaleY,
    opacity,
    fill,
    stroke,
    strokeWidth,
    width,
    height,
    cornerRadius,
    shadow,
    cursorVariant,
    groupGap,
    fontSize,
    fontName,
    textColor,
    lineArcBend,
    lineWaveFrequency,
    lineWaveAmplitude
};

template <>
struct EnumTraits<AnimatableProperty> {
    static constexpr std::string_view name = "Keyframe.AnimatableProperty";
    static constexpr std::array<EnumEntry<AnimatableProperty>, 21> entries{{
        {AnimatableProperty::x, "x", "X", ""},
        {AnimatableProperty::y, "y", "Y", ""},
        {AnimatableProperty::rotation, "rotation", "Rotation", ""},
        {AnimatableProperty::scaleX, "scaleX", "Scale X", ""},
        {AnimatableProperty::scaleY, "scaleY", "Scale Y", ""},
        {AnimatableProperty::opacity, "opacity", "Opacity", ""},
        {AnimatableProperty::fill, "fill", "Fill", ""},
        {AnimatableProperty::stroke, "stroke", "Stroke", ""},
        {AnimatableProperty::strokeWidth, "strokeWidth", "Stroke Width", ""},
        {AnimatableProperty::width, "width", "Width", ""},
        {AnimatableProperty::height, "height", "Height", ""},
        {AnimatableProperty::cornerRadius, "cornerRadius", "Corner Radius", ""},
        {AnimatableProperty::shadow, "shadow", "Shadow", ""},
        {AnimatableProperty::cursorVariant, "cursorVariant", "Cursor", ""},
        {AnimatableProperty::groupGap, "groupGap", "Gap", ""},
        {AnimatableProperty::fontSize, "fontSize", "Font Size", ""},
        {AnimatableProperty::fontName, "fontName", "Font", ""},
        {AnimatableProperty::textColor, "textColor", "Text Color", ""},
        {AnimatableProperty::lineArcBend, "lineArcBend", "Bend", ""},
        {AnimatableProperty::lineWaveFrequency, "lineWaveFrequency", "Frequency", ""},
        {AnimatableProperty::lineWaveAmplitude, "lineWaveAmplitude", "Amplitude", ""},
    }};
};

// The property's name as it is shown ("X", "Frequency", …).
inline std::string_view displayName(AnimatableProperty p)
{
    return label(p);
}

// A keyframed value: one of seven cases. The variant's alternative index is the case index.
struct KeyValue {
    enum class Kind { number, color, point, size, shadow, cursor, fontName };
    using Variant = std::variant<double, ColorRGBA, Point, Size, ShadowPreset, CursorVariant, std::string>;

    Variant value{0.0};

    KeyValue() = default;
    KeyValue(Variant v) : value(std::move(v)) { }

    static KeyValue number(double v) { return KeyValue(Variant(std::in_place_index<0>, v)); }
    static KeyValue color(ColorRGBA v) { return KeyValue(Variant(std::in_place_index<1>, v)); }
    static KeyValue point(Point v) { return KeyValue(Variant(std::in_place_index<2>, v)); }
    static KeyValue size(Size v) { return KeyValue(Variant(std::in_place_index<3>, v)); }
    static KeyValue shadow(ShadowPreset v) { return KeyValue(Variant(std::in_place_index<4>, v)); }
    static KeyValue cursor(CursorVariant v) { return KeyValue(Variant(std::in_place_index<5>, v)); }
    static KeyValue fontName(std::string v) { return KeyValue(Variant(std::in_place_index<6>, std::move(v))); }

    Kind kind() const { return static_cast<Kind>(value.index()); }

    // The payload when the case matches, else nullptr.
    const double* asNumber() const { return std::get_if<0>(&value); }
    const ColorRGBA* asColor() const { return std::get_if<1>(&value); }
    const Point* asPoint() const { return std::get_if<2>(&value); }
    const Size* asSize() const { return std::get_if<3>(&value); }
    const ShadowPreset* asShadow() const { return std::get_if<4>(&value); }
    const CursorVariant* asCursor() const { return std::get_if<5>(&value); }
    const std::string* asFontName() const { return std::get_if<6>(&value); }

    // {"<case>": {"_0": payload}}.
    Json toJson() const;
    // Throws DecodeError (kInvalidKeyCountMessage when the count of case keys is not one).
    static KeyValue fromJson(const Json& value);
    // The same, listing in `report` the keys of `value` it does not read (under `path`, where the value
    // sits); only once the value reads.
    static KeyValue fromJson(const Json& value, DecodeReport& report, const std::string& path);

    friend bool operator==(const KeyValue&, const KeyValue&) = default;
};

std::string_view caseName(KeyValue::Kind kind);

// The KeyValue case that sampling applies for a property: the kind of value it animates.
KeyValue::Kind valueKindFor(AnimatableProperty property);

struct Keyframe {
    Uuid id = Uuid::random();
    AnimatableProperty property = AnimatableProperty::x;
    double time = 0;
    KeyValue value;
    Easing easing = Easing::easeInOut();
    double wait = 0;

    Keyframe() = default;
    Keyframe(AnimatableProperty property, double time, KeyValue value, Easing easing = Easing::easeInOut(),
             double wait = 0, Uuid id = Uuid::random());

    // All six keys always written.
    Json toJson() const;
    // Reading, in order: missing/unreadable id → new UUID, easing → easeInOut,
    // wait → 0; property, time and value are required (DecodeError). The report overload records
    // present-but-unreadable id/easing/wait under `path`.
    static Keyframe fromJson(const Json& value);
    static Keyframe fromJson(const Json& value, DecodeReport& report, const std::string& path);

    friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

} // namespace knt

template <>
struct std::hash<knt::KeyValue> {
    std::size_t operator()(const knt::KeyValue& v) const noexcept;
};

template <>
struct std::hash<knt::Keyframe> {
    std::size_t operator()(const knt::Keyframe& k) const noexcept;
};
