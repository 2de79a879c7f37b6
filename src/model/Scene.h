#pragma once

// Scenes and their transitions.

#include "model/Color.h"
#include "model/Enums.h"
#include "model/Json.h"
#include "model/Layer.h"
#include "model/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace knt {

// SceneTransition.Kind. label() is the menu text, iconName() the symbol image (systemImage).
enum class SceneTransitionKind { fade, slideL, slideR, push, zoom };

template <>
struct EnumTraits<SceneTransitionKind> {
    static constexpr std::string_view name = "SceneTransition.Kind";
    static constexpr std::array<EnumEntry<SceneTransitionKind>, 5> entries{{
        {SceneTransitionKind::fade, "fade", "Fade", "circle.lefthalf.filled"},
        {SceneTransitionKind::slideL, "slideL", "Slide Left", "arrow.left"},
        {SceneTransitionKind::slideR, "slideR", "Slide Right", "arrow.right"},
        {SceneTransitionKind::push, "push", "Push", "rectangle.lefthalf.inset.filled.arrow.left"},
        {SceneTransitionKind::zoom, "zoom", "Zoom", "plus.magnifyingglass"},
    }};
};

inline std::string_view systemImage(SceneTransitionKind kind)
{
    return iconName(kind);
}

// How a scene leads into the next one. A duration of 0 s or less plays no part in an export.
struct SceneTransition {
    using Kind = SceneTransitionKind;

    Kind kind = Kind::fade;
    double duration = 0.5;

    // {"duration", "kind"}, both always written.
    Json toJson() const;
    // Both keys required; an unknown kind string fails (DecodeError).
    static SceneTransition fromJson(const Json& value);
    // The same, listing in `report` the keys of `value` it does not read (under `path`, where the value
    // sits); only once the value reads.
    static SceneTransition fromJson(const Json& value, DecodeReport& report, const std::string& path);

    friend bool operator==(const SceneTransition&, const SceneTransition&) = default;
};

// One scene: canvas size, frame rate, duration, background and a tree of layers.
struct TweenScene {
    Uuid id = Uuid::random();
    std::optional<std::string> name;
    double width = 1920;
    double height = 1080;
    std::int64_t fps = 60;
    double duration = 5;
    double endPause = 0;
    ColorRGBA background = ColorRGBA::white();
    std::vector<Layer> layers; // back to front
    std::optional<SceneTransition> transition;

    // `name` when present and not empty, else "Scene " + (index + 1).
    std::string displayName(std::int64_t index) const;

    // "name" and "transition" only when present. Throws EncodeError on a non-finite number.
    Json toJson() const;

    // Reads a scene. Throws DecodeError when the value is no object, or when "width", "height",
    // "fps", "duration", "background" or "layers" is missing or unreadable. Optional keys fall back
    // ("id" → new id, "endPause" → 0, "name"/"transition" → none); a present but unreadable
    // optional value and every dropped layer are recorded in `report` under `path`.
    // An element of "layers" that is no object is dropped (and recorded); the other layers are kept.
    static TweenScene fromJson(const Json& value, DecodeReport& report, const std::string& path = "");
    // The same, with the layers read elsewhere (from the file's text, on several threads) by
    // `layers`, called where the "layers" array would be read; `value`'s own array is not read then.
    // It records in the report what reading the array would have recorded, in the same order.
    using LayerSource = std::function<std::vector<Layer>(DecodeReport& report)>;
    static TweenScene fromJson(const Json& value, DecodeReport& report, const std::string& path,
                               const LayerSource* layers);
};

} // namespace knt

// Combines the kind's raw string, then the duration (0 and -0 hash alike).
template <>
struct std::hash<knt::SceneTransition> {
    std::size_t operator()(const knt::SceneTransition& t) const noexcept;
};
