#pragma once

// Values shared with the Move, Dilate and Retime sheets.

#include "model/Enums.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace knt {

// Where a retime row came from; defined by the retime sheet, absent in move and dilate previews.
struct RetimeSource;

// One row of a retime table, also a preview row of the Move and Dilate sheets.
struct RetimeRow {
    enum class Kind { span, pulse, keyframe, wait, videoClip };

    std::string id; // "span:<UUID>", "pulse:<UUID>", "kf:<UUID>", "wait:<UUID>", "video:<UUID>"
    std::shared_ptr<const RetimeSource> source;
    Kind kind = Kind::span;
    std::string layerName;
    std::optional<std::string> detail;
    double start = 0;
    std::optional<double> duration;
    std::optional<std::vector<RetimeRow>> children;
};

// The fixed point of a dilate: the selection's first start, its middle, or its last end.
enum class DilateAnchor { start, center, end };

template <>
struct EnumTraits<DilateAnchor> {
    static constexpr std::string_view name = "DilateAnchor";
    static constexpr std::array<EnumEntry<DilateAnchor>, 3> entries{{
        {DilateAnchor::start, "start", "Start", ""},
        {DilateAnchor::center, "center", "Center", ""},
        {DilateAnchor::end, "end", "End", ""},
    }};
};

} // namespace knt
