#pragma once

// The minimap's marks and the rules by which pressing and dragging move the zoomed window.

#include "model/Layer.h"
#include "model/OrderedSet.h"
#include "model/Uuid.h"

#include <vector>

namespace knt {

struct MinimapMarks {
    struct Bar {
        double start = 0;
        double end = 0;
    };
    std::vector<Bar> spans;
    std::vector<Bar> clips; // one per contributing video layer
    std::vector<double> keyframes;
    std::vector<double> pulses;
};

// Depth-first, pre-order; a layer contributes when `selected` is empty or holds it; children are
// walked whether or not their parent contributed.
MinimapMarks collectMinimapMarks(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selected);

struct MinimapGeometry {
    static constexpr double rowH = 6, rowGap = 2, topPad = 4, bottomPad = 4;
    static constexpr double height = topPad + 4 * rowH + 3 * rowGap + bottomPad; // 38

    double width = 0;    // W
    double duration = 0; // D
    double visible = 0;  // V = max(min(visibleDuration, D), 0.001)

    MinimapGeometry(double width, double duration, double visibleDuration);
    double x(double t) const; // W × t ÷ max(D, 0.001)
    static double rowTop(int row) { return topPad + row * (rowH + rowGap); }
    double windowWidth() const;            // max(W × V ÷ max(D, 0.001), 2)
    double clampStart(double start) const; // max(0, min(start, D − V))
    // First change of a drag: a press outside the window centres it on the pressed time.
    double startAfterPress(double pressX, double viewportStart) const;
    // Every change: the origin plus the translation at D ÷ W seconds per point, clamped.
    double startAfterDrag(double originStart, double translationX) const;
};

} // namespace knt
