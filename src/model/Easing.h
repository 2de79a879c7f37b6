#pragma once

// Easing curves.

#include "model/Json.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace knt {

struct Easing {
    enum class Kind { linear, easeIn, easeOut, easeInOut, spring, cubic };

    Kind kind = Kind::easeInOut;
    // spring payload
    double stiffness = 0;
    double damping = 0;
    // cubic payload: inner control points of a Bézier from (0, 0) to (1, 1)
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    static Easing linear() { return Easing{Kind::linear}; }
    static Easing easeIn() { return Easing{Kind::easeIn}; }
    static Easing easeOut() { return Easing{Kind::easeOut}; }
    static Easing easeInOut() { return Easing{Kind::easeInOut}; }
    static Easing spring(double stiffness, double damping);
    static Easing cubic(double x1, double y1, double x2, double y2);

    // The eased progress for a segment fraction p; neither p nor the result is clamped.
    // spring: for every stiffness k and damping c the result is finite. With α = c/2 and
    // D = k − α²: D ≥ 0 gives the spring curve 1 − e^(−αT)·cos(√D·T) (T = 4p); D < 0 (over-damped, and
    // stiffness ≤ 0) gives its analytic continuation 1 − e^(−αT)·cosh(√(−D)·T). Non-finite
    // parameters give p; overflowing exponentials are capped; a NaN that would remain gives 1.
    double apply(double p) const;

    // {"linear": {}}, …, {"spring": {"stiffness", "damping"}}, {"cubic": {"x1", "y1", "x2", "y2"}}.
    Json toJson() const;
    // Throws DecodeError (kInvalidKeyCountMessage when the count of case keys is not one).
    static Easing fromJson(const Json& value);
    // The same, listing in `report` the keys of `value` it does not read (under `path`, where the value
    // sits); only once the value reads.
    static Easing fromJson(const Json& value, DecodeReport& report, const std::string& path);

    // By case and payload (payload numbers compared exactly).
    friend bool operator==(const Easing& l, const Easing& r);
};

std::string_view caseName(Easing::Kind kind);

} // namespace knt

template <>
struct std::hash<knt::Easing> {
    std::size_t operator()(const knt::Easing& e) const noexcept;
};
