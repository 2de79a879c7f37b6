#pragma once

// Enumerations stored as strings: the eleven layer option enumerations and
// LayerKind, with one uniform set of helpers that the other model enums
// (SpanEffectKind, PulseEffect, VideoEndBehavior, AnimatableProperty) share:
//
//   toRaw(e)               JSON string (the case name)
//   fromRaw<E>(string)     the case, or nullopt for any other string (exact, case-sensitive)
//   label(e)               user-facing text ("" where there is none)
//   iconName(e)            symbol name (mapped to a theme icon by the app), "" where none
//   allCases<E>()          std::array in declaration order (the picker order)
//   enumToJson(e)          Json string; enumFromJson<E>(json) throws DecodeError
//
// C++ names: a case whose name is a C++ keyword gets a C++ name of its own; its JSON string stays
// as stored. Only CropMode "auto" is affected: CropMode::automatic.

#include "model/Json.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace knt {

template <class E>
struct EnumEntry {
    E value;
    std::string_view raw;
    std::string_view label;
    std::string_view icon;
};

// Specialised per enumeration: `static constexpr std::string_view name` and
// `static constexpr std::array<EnumEntry<E>, N> entries` in declaration order.
template <class E>
struct EnumTraits;

template <class E>
concept ModelEnum = requires
{
    EnumTraits<E>::entries;
    EnumTraits<E>::name;
};

template <ModelEnum E>
constexpr std::size_t caseCount()
{
    return EnumTraits<E>::entries.size();
}

template <ModelEnum E>
constexpr std::array<E, EnumTraits<E>::entries.size()> allCases()
{
    std::array<E, EnumTraits<E>::entries.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = EnumTraits<E>::entries[i].value;
    return out;
}

template <ModelEnum E>
constexpr const EnumEntry<E>& enumEntry(E value)
{
    for (const auto& e : EnumTraits<E>::entries)
        if (e.value == value)
            return e;
    return EnumTraits<E>::entries[0]; // unreachable for valid values
}

template <ModelEnum E>
constexpr std::string_view toRaw(E value)
{
    return enumEntry(value).raw;
}

template <ModelEnum E>
constexpr std::optional<E> fromRaw(std::string_view raw)
{
    for (const auto& e : EnumTraits<E>::entries)
        if (e.raw == raw)
            return e.value;
    return std::nullopt;
}

template <ModelEnum E>
constexpr std::string_view label(E value)
{
    return enumEntry(value).label;
}

template <ModelEnum E>
constexpr std::string_view iconName(E value)
{
    return enumEntry(value).icon;
}

// Declaration index (0-based), as used by the hashing rules.
template <ModelEnum E>
constexpr std::size_t caseIndex(E value)
{
    for (std::size_t i = 0; i < EnumTraits<E>::entries.size(); ++i)
        if (EnumTraits<E>::entries[i].value == value)
            return i;
    return 0;
}

// Whether EnumTraits<E>::entries lists the cases in declaration order, as allCases() and
// caseIndex() rely on; each enumeration's source file checks it with a static_assert.
template <ModelEnum E>
constexpr bool entriesInDeclarationOrder()
{
    for (std::size_t i = 0; i < EnumTraits<E>::entries.size(); ++i)
        if (static_cast<std::size_t>(EnumTraits<E>::entries[i].value) != i)
            return false;
    return true;
}

template <ModelEnum E>
Json enumToJson(E value)
{
    return Json(std::string(toRaw(value)));
}

template <ModelEnum E>
E enumFromRawOrThrow(std::string_view raw)
{
    if (auto v = fromRaw<E>(raw))
        return *v;
    throw DecodeError("Cannot initialize " + std::string(EnumTraits<E>::name) + " from invalid String value " +
                      std::string(raw));
}

template <ModelEnum E>
E enumFromJson(const Json& value)
{
    return enumFromRawOrThrow<E>(readString(value));
}

// ---- Layer option enumerations -------------------------------------------------------------

enum class GroupLayout { freeform, horizontal, vertical };
enum class GroupSizeMode { dynamic, fixed };
enum class GroupAlignment { start, center, end };
enum class LineShape { freeform, square, circle, triangle, arc, wave };
enum class ZoomType { fullScreen, pictureInPicture };
enum class CropMode { none, automatic /* JSON "auto" */, manual };
enum class TextAlignment { left, center, right };
enum class TextVerticalAlignment { top, center, bottom };
enum class ZoomTransition { none, zoom, fade };
enum class CursorVariant { arrow, pointer, grab, grabbing, ibeam, duplicate, wait };
enum class ShadowPreset { none, low, medium, high };

// ---- Layer kinds ---------------------------------------------------------------------------

// Layer.Kind. No labels or images of its own (label() and iconName() give "").
enum class LayerKind {
    rectangle,
    ellipse,
    path,
    text,
    image,
    group,
    cursor,
    line,
    gradientField,
    hotspot,
    video,
    zoom
};

template <>
struct EnumTraits<GroupLayout> {
    static constexpr std::string_view name = "GroupLayout";
    static constexpr std::array<EnumEntry<GroupLayout>, 3> entries{{
        {GroupLayout::freeform, "freeform", "Freeform", ""},
        {GroupLayout::horizontal, "horizontal", "Horizontal", ""},
        {GroupLayout::vertical, "vertical", "Vertical", ""},
    }};
};

template <>
struct EnumTraits<GroupSizeMode> {
    static constexpr std::string_view name = "GroupSizeMode";
    static constexpr std::array<EnumEntry<GroupSizeMode>, 2> entries{{
        {GroupSizeMode::dynamic, "dynamic", "Dynamic", ""},
        {GroupSizeMode::fixed, "fixed", "Fixed", ""},
    }};
};

// label() gives the freeform labels; label(alignment, layout) gives the label a group's layout shows.
template <>
struct EnumTraits<GroupAlignment> {
    static constexpr std::string_view name = "GroupAlignment";
    static constexpr std::array<EnumEntry<GroupAlignment>, 3> entries{{
        {GroupAlignment::start, "start", "Start", ""},
        {GroupAlignment::center, "center", "Center", ""},
        {GroupAlignment::end, "end", "End", ""},
    }};
};

template <>
struct EnumTraits<LineShape> {
    static constexpr std::string_view name = "LineShape";
    static constexpr std::array<EnumEntry<LineShape>, 6> entries{{
        {LineShape::freeform, "freeform", "Freeform", ""},
        {LineShape::square, "square", "Square", ""},
        {LineShape::circle, "circle", "Circle", ""},
        {LineShape::triangle, "triangle", "Triangle", ""},
        {LineShape::arc, "arc", "Arc", ""},
        {LineShape::wave, "wave", "Wave", ""},
    }};
};

template <>
struct EnumTraits<ZoomType> {
    static constexpr std::string_view name = "ZoomType";
    static constexpr std::array<EnumEntry<ZoomType>, 2> entries{{
        {ZoomType::fullScreen, "fullScreen", "Full Screen", ""},
        {ZoomType::pictureInPicture, "pictureInPicture", "Picture in Picture", ""},
    }};
};

template <>
struct EnumTraits<CropMode> {
    static constexpr std::string_view name = "CropMode";
    static constexpr std::array<EnumEntry<CropMode>, 3> entries{{
        {CropMode::none, "none", "None", ""},
        {CropMode::automatic, "auto", "Auto", ""},
        {CropMode::manual, "manual", "Manual", ""},
    }};
};

template <>
struct EnumTraits<TextAlignment> {
    static constexpr std::string_view name = "TextAlignment";
    static constexpr std::array<EnumEntry<TextAlignment>, 3> entries{{
        {TextAlignment::left, "left", "Left", "text.alignleft"},
        {TextAlignment::center, "center", "Center", "text.aligncenter"},
        {TextAlignment::right, "right", "Right", "text.alignright"},
    }};
};

template <>
struct EnumTraits<TextVerticalAlignment> {
    static constexpr std::string_view name = "TextVerticalAlignment";
    static constexpr std::array<EnumEntry<TextVerticalAlignment>, 3> entries{{
        {TextVerticalAlignment::top, "top", "Top", "arrow.up.to.line.compact"},
        {TextVerticalAlignment::center, "center", "Center", "arrow.up.and.down"},
        {TextVerticalAlignment::bottom, "bottom", "Bottom", "arrow.down.to.line.compact"},
    }};
};

template <>
struct EnumTraits<ZoomTransition> {
    static constexpr std::string_view name = "ZoomTransition";
    static constexpr std::array<EnumEntry<ZoomTransition>, 3> entries{{
        {ZoomTransition::none, "none", "None", ""},
        {ZoomTransition::zoom, "zoom", "Zoom", ""},
        {ZoomTransition::fade, "fade", "Fade", ""},
    }};
};

template <>
struct EnumTraits<CursorVariant> {
    static constexpr std::string_view name = "CursorVariant";
    static constexpr std::array<EnumEntry<CursorVariant>, 7> entries{{
        {CursorVariant::arrow, "arrow", "Arrow", "cursorarrow"},
        {CursorVariant::pointer, "pointer", "Pointer", "hand.point.up"},
        {CursorVariant::grab, "grab", "Grab", "hand.raised"},
        {CursorVariant::grabbing, "grabbing", "Grabbing", "hand.raised.fill"},
        {CursorVariant::ibeam, "ibeam", "I-Beam", "character.cursor.ibeam"},
        {CursorVariant::duplicate, "duplicate", "Duplicate", "plus.square.on.square"},
        {CursorVariant::wait, "wait", "Wait", "circle.dotted"},
    }};
};

template <>
struct EnumTraits<ShadowPreset> {
    static constexpr std::string_view name = "ShadowPreset";
    static constexpr std::array<EnumEntry<ShadowPreset>, 4> entries{{
        {ShadowPreset::none, "none", "None", ""},
        {ShadowPreset::low, "low", "Low", ""},
        {ShadowPreset::medium, "medium", "Medium", ""},
        {ShadowPreset::high, "high", "High", ""},
    }};
};

template <>
struct EnumTraits<LayerKind> {
    static constexpr std::string_view name = "Layer.Kind";
    static constexpr std::array<EnumEntry<LayerKind>, 12> entries{{
        {LayerKind::rectangle, "rectangle", "", ""},
        {LayerKind::ellipse, "ellipse", "", ""},
        {LayerKind::path, "path", "", ""},
        {LayerKind::text, "text", "", ""},
        {LayerKind::image, "image", "", ""},
        {LayerKind::group, "group", "", ""},
        {LayerKind::cursor, "cursor", "", ""},
        {LayerKind::line, "line", "", ""},
        {LayerKind::gradientField, "gradientField", "", ""},
        {LayerKind::hotspot, "hotspot", "", ""},
        {LayerKind::video, "video", "", ""},
        {LayerKind::zoom, "zoom", "", ""},
    }};
};

// ---- extras of the option enumerations ------------------------------------------------------

// The label of an alignment under a group layout: freeform Start/Center/End, horizontal
// Top/Middle/Bottom, vertical Leading/Center/Trailing.
std::string_view label(GroupAlignment alignment, GroupLayout layout);

// The line shapes the shape picker offers, in its order: freeform, circle, arc, wave.
constexpr std::array<LineShape, 4> lineShapePickerCases()
{
    return {LineShape::freeform, LineShape::circle, LineShape::arc, LineShape::wave};
}

// The symbol an alignment's button shows: its icon name.
inline std::string_view systemImage(TextAlignment v)
{
    return iconName(v);
}
inline std::string_view systemImage(TextVerticalAlignment v)
{
    return iconName(v);
}

// The cursor picture's file name: raw value + ".svg".
std::string cursorImageFileName(CursorVariant variant);

// A shadow preset's numbers: black at `opacity`, blur `radius`, offset straight down by `offsetY`
// (horizontal offset always 0). Radius and offset are multiplied by `scale` (the canvas's shadow
// modifier). nullopt for `none`.
struct ShadowParams {
    double opacity = 0;
    double radius = 0;
    double offsetY = 0;
    friend bool operator==(const ShadowParams&, const ShadowParams&) = default;
};
std::optional<ShadowParams> shadowParams(ShadowPreset preset, double scale = 1.0);

} // namespace knt
