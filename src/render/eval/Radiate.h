#pragma once

// Radiate pulses: which pulse radiates at a time, where its rings start and how each ring looks.

#include "model/Geometry.h"
#include "model/Layer.h"
#include "model/TimedItems.h"
#include "render/eval/Resolver.h"

#include <optional>
#include <vector>

namespace knt {

inline constexpr int kRadiateRingCount = 3;
inline constexpr double kRadiateRingDelay = 0.18; // seconds between two rings
inline constexpr double kRadiateFullRadius = 220; // at scale 1
inline constexpr double kRadiateLineWidth = 3;    // at scale 1, thinning to 0.4 of it
inline constexpr double kRadiateMinLineWidth = 1; // device units
inline constexpr double kRadiateStartOpacity = 0.7;

// Seconds since the latest radiating pulse's time (ties: the earlier in the list), 0…1; none when
// no pulse radiates at t.
std::optional<double> activeRadiateProgress(const std::vector<Pulse>& pulses, double t);

// Ring centre factors of a layer kind: (0.22, 0.06) for cursors, (0.5, 0.5) otherwise.
Point radiateCenterFactors(LayerKind kind);

// The rings' centre in scene coordinates. `stored` is the layer as stored (for a group's child: as
// laid out), `placed` the layer evaluated and placed in scene coordinates, `groupOffset` the
// accumulated offset of the enclosing groups. A group radiates from its visual bounds moved by
// the offset; a group without visual bounds and every other layer from its placed rectangle.
Point radiateCenter(const Layer& stored, const Layer& placed, Point groupOffset, double t,
                    const LayerResolver& resolve = pureResolver());

// One ring as drawn at `scale` device units per scene unit.
struct RadiateRing {
    double radius = 0;    // device units
    double lineWidth = 0; // device units, at least 1
    double opacity = 0;   // multiplies the ring colour's alpha
};

// Ring `index` (0, 1, 2) at `progress`; none when that ring has not started (progress − 0.18·index ≤ 0).
std::optional<RadiateRing> radiateRing(double progress, int index, double scale);

} // namespace knt
