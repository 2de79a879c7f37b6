#pragma once

// The arithmetic of the timeline sheets, apart from their widgets: the retime cells' number text,
// the mini timeline's geometry, and the Move and Dilate sheets' bounds,
// readouts and previews.

#include "commands/retime/RetimeRows.h"
#include "commands/timeline/SelectionMove.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace knt {

// ---- retime cells ----
// "%.3f".
std::string formatRetimeValue(double seconds);

// ---- mini timeline ----
struct MiniRect {
    double x = 0, y = 0, w = 0, h = 0;
};
struct MiniItemGeometry {
    RetimeRow::Kind kind = RetimeRow::Kind::span;
    bool bar = false; // a range bar; otherwise a dot with a stem
    MiniRect bar_;    // the bar (bar == true)
    MiniRect dot;     // the 6 × 6 circle's bounds
    MiniRect stem;    // the 1 × 16 stem
};
inline constexpr double kMiniTimelineHeight = 36;
// x of every whole-second tick (1 … floor(duration)) on a strip `width` wide.
std::vector<double> miniTimelineTicks(double sceneDuration, double width);
std::vector<MiniItemGeometry> miniTimelineItems(const std::vector<RetimeRow>& rows, double sceneDuration, double width);

// ---- Move sheet ----
enum class MoveMode { delta, absolute };

template <>
struct EnumTraits<MoveMode> {
    static constexpr std::string_view name = "MoveMode";
    static constexpr std::array<EnumEntry<MoveMode>, 2> entries{{
        {MoveMode::delta, "delta", "Delta", ""},
        {MoveMode::absolute, "absolute", "Absolute", ""},
    }};
};

// Delta: within −minStart … duration − maxEnd (the lower bound wins when they cross); absolute:
// within 0 … duration. Non-finite bounds fall back to the scene's duration.
double clampMoveValue(MoveMode mode, double value, const SelectionMoveTargets& targets, double sceneDuration);
// "s · +12f", "s · -3f", "s · frame 45".
std::string moveFramesReadout(MoveMode mode, double value, int fps);
std::vector<RetimeRow> moveShiftedRows(const std::vector<RetimeRow>& rows, MoveMode mode, double deltaSeconds,
                                       double absoluteSeconds, double sceneDuration);

// ---- Dilate sheet ----
// The ripple choices each anchor offers.
std::vector<RetimeRipple> allowedRipples(DilateAnchor anchor);
std::string_view dilateAnchorLabel(DilateAnchor anchor); // "From Start", "From Center", "From End"
double dilateAnchorTime(DilateAnchor anchor, const SelectionMoveTargets& targets);
// The largest scale that keeps the selection inside the scene, within [0.05, 20].
double dilateMaxScale(DilateAnchor anchor, const SelectionMoveTargets& targets, double sceneDuration);
double clampDilateScale(double scale, double maxScale);
// A grip report d in a drag that began at `startScale`: whole 0.05 steps up or down, clamped.
double dilateGripScale(double startScale, double d, double maxScale);
std::vector<RetimeRow> dilateShiftedRows(const std::vector<RetimeRow>& rows, double anchorTime, double scale,
                                         double sceneDuration);
// "× · cap 2.67".
std::string dilateCapCaption(double maxScale);

} // namespace knt
