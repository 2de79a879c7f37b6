#pragma once

// The saved fields of a layer, each listed once: its key in the file and the member that holds it.
// The tree writer (Layer::toJson), the reader (Layer::fromJson), the comparison of saved fields,
// the list of coding keys and the text writer (appendLayerText) all walk this one list, each
// choosing what to do by the member's type, so a field added here is written, read, compared and
// known as a key everywhere at once.

#include "model/Layer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace knt {

template <class T>
struct LayerField {
    using Value = T;
    std::string_view key;
    T Layer::*member;
};

// In the file format's order: the order of Layer::codingKeys() and of the reading.
// clang-format off
inline constexpr auto kLayerFields = std::make_tuple(
    LayerField<Uuid>{"id", &Layer::id},
    LayerField<std::string>{"name", &Layer::name},
    LayerField<LayerKind>{"kind", &Layer::kind},
    LayerField<Transform>{"transform", &Layer::transform},
    LayerField<ColorRGBA>{"fill", &Layer::fill},
    LayerField<ColorRGBA>{"stroke", &Layer::stroke},
    LayerField<double>{"strokeWidth", &Layer::strokeWidth},
    LayerField<bool>{"strokeOutside", &Layer::strokeOutside},
    LayerField<double>{"opacity", &Layer::opacity},
    LayerField<bool>{"perSideStroke", &Layer::perSideStroke},
    LayerField<double>{"strokeWidthTop", &Layer::strokeWidthTop},
    LayerField<double>{"strokeWidthRight", &Layer::strokeWidthRight},
    LayerField<double>{"strokeWidthBottom", &Layer::strokeWidthBottom},
    LayerField<double>{"strokeWidthLeft", &Layer::strokeWidthLeft},
    LayerField<Size>{"size", &Layer::size},
    LayerField<double>{"cornerRadius", &Layer::cornerRadius},
    LayerField<std::vector<PathCommand>>{"path", &Layer::path},
    LayerField<SharedBytes>{"imageData", &Layer::imageData},
    LayerField<CursorVariant>{"cursorVariant", &Layer::cursorVariant},
    LayerField<std::string>{"videoURL", &Layer::videoURL},
    LayerField<double>{"videoDuration", &Layer::videoDuration},
    LayerField<VideoClip>{"videoClip", &Layer::videoClip},
    LayerField<SharedBytes>{"videoBookmark", &Layer::videoBookmark},
    LayerField<std::string>{"text", &Layer::text},
    LayerField<double>{"fontSize", &Layer::fontSize},
    LayerField<std::string>{"fontName", &Layer::fontName},
    LayerField<ColorRGBA>{"textColor", &Layer::textColor},
    LayerField<bool>{"textColorHarmonize", &Layer::textColorHarmonize},
    LayerField<bool>{"textAutoFit", &Layer::textAutoFit},
    LayerField<bool>{"textUserResized", &Layer::textUserResized},
    LayerField<double>{"textPadX", &Layer::textPadX},
    LayerField<double>{"textPadY", &Layer::textPadY},
    LayerField<TextAlignment>{"textAlignment", &Layer::textAlignment},
    LayerField<TextVerticalAlignment>{"textVerticalAlignment", &Layer::textVerticalAlignment},
    LayerField<ShadowPreset>{"shadow", &Layer::shadow},
    LayerField<bool>{"isHidden", &Layer::isHidden},
    LayerField<bool>{"isLocked", &Layer::isLocked},
    LayerField<std::vector<Layer>>{"children", &Layer::children},
    LayerField<std::vector<Keyframe>>{"keyframes", &Layer::keyframes},
    LayerField<ZoomType>{"zoomType", &Layer::zoomType},
    LayerField<bool>{"pipRendition", &Layer::pipRendition},
    LayerField<GroupLayout>{"groupLayout", &Layer::groupLayout},
    LayerField<double>{"groupGap", &Layer::groupGap},
    LayerField<GroupAlignment>{"groupAlignment", &Layer::groupAlignment},
    LayerField<GroupSizeMode>{"groupSizeMode", &Layer::groupSizeMode},
    LayerField<bool>{"groupFixedLocked", &Layer::groupFixedLocked},
    LayerField<std::optional<CursorVariant>>{"cursorHoverOverride", &Layer::cursorHoverOverride},
    LayerField<std::vector<TimeSpan>>{"spans", &Layer::spans},
    LayerField<std::vector<Pulse>>{"pulses", &Layer::pulses},
    LayerField<bool>{"nameFollowsCursorVariant", &Layer::nameFollowsCursorVariant},
    LayerField<bool>{"nameFollowsText", &Layer::nameFollowsText},
    LayerField<bool>{"nameFollowsLineShape", &Layer::nameFollowsLineShape},
    LayerField<bool>{"nameFollowsShape", &Layer::nameFollowsShape},
    LayerField<bool>{"textCursorBlinks", &Layer::textCursorBlinks},
    LayerField<std::vector<Point>>{"linePoints", &Layer::linePoints},
    LayerField<bool>{"lineArrowStart", &Layer::lineArrowStart},
    LayerField<bool>{"lineArrowEnd", &Layer::lineArrowEnd},
    LayerField<bool>{"lineCurved", &Layer::lineCurved},
    LayerField<LineShape>{"lineShape", &Layer::lineShape},
    LayerField<double>{"lineArcBend", &Layer::lineArcBend},
    LayerField<bool>{"lineArcReversed", &Layer::lineArcReversed},
    LayerField<double>{"lineWaveFrequency", &Layer::lineWaveFrequency},
    LayerField<double>{"lineWaveAmplitude", &Layer::lineWaveAmplitude},
    LayerField<bool>{"blackKey", &Layer::blackKey},
    LayerField<double>{"blackKeyInsetX", &Layer::blackKeyInsetX},
    LayerField<double>{"blackKeyInsetY", &Layer::blackKeyInsetY},
    LayerField<CropMode>{"cropMode", &Layer::cropMode},
    LayerField<Rect>{"cropRect", &Layer::cropRect},
    LayerField<double>{"gradientWarpSpeed", &Layer::gradientWarpSpeed},
    LayerField<double>{"gradientPulseAmount", &Layer::gradientPulseAmount});
// clang-format on

inline constexpr std::size_t kLayerFieldCount = std::tuple_size_v<decltype(kLayerFields)>;

// The fields' places in kLayerFields in ascending order of their keys: the order a file written
// with sorted keys holds them in.
inline constexpr std::array<std::size_t, kLayerFieldCount> kLayerFieldsByKey = [] {
    std::array<std::string_view, kLayerFieldCount> keys{};
    std::apply(
        [&](const auto&... field) {
            std::size_t i = 0;
            ((keys[i++] = field.key), ...);
        },
        kLayerFields);
    std::array<std::size_t, kLayerFieldCount> order{};
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}();

// Calls visit(field) for every saved field, in the file format's order.
template <class Visit>
void forEachLayerField(Visit&& visit)
{
    std::apply([&](const auto&... field) { (visit(field), ...); }, kLayerFields);
}

// Calls visit(field) for every saved field, in ascending order of the keys.
template <class Visit>
void forEachLayerFieldByKey(Visit&& visit)
{
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (visit(std::get<kLayerFieldsByKey[I]>(kLayerFields)), ...);
    }
    (std::make_index_sequence<kLayerFieldCount>{});
}

// True when test(field) holds for every saved field; stops at the first for which it does not.
template <class Test>
bool allLayerFields(Test&& test)
{
    return std::apply([&](const auto&... field) { return (test(field) && ...); }, kLayerFields);
}

template <class T>
struct IsOptionalField : std::false_type { };
template <class T>
struct IsOptionalField<std::optional<T>> : std::true_type { };
template <class T>
struct IsOptionalField<std::shared_ptr<T>> : std::true_type { };

// Whether a field's value goes into the file: absent bytes and an unset optional are left out.
template <class T>
bool isWrittenField(const T& value)
{
    if constexpr (IsOptionalField<T>::value)
        return static_cast<bool>(value);
    else
        return true;
}

} // namespace knt
