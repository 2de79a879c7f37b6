#pragma once

// The shared geometry of line layers: arc and wave presets, polyline measuring and sampling, the
// path through a polyline, arrowheads and the hatch of the missing-video placeholder. The canvas,
// the editing overlay and both export paths take their line geometry from here, so they agree
// point for point. Pure functions of their arguments: no state, no Qt, callable from any thread.
//
// Rectangles are read standardized (a negative width or height measures like its positive form).

#include "model/Enums.h"
#include "model/Geometry.h"
#include "render/lines/PlainPath.h"

#include <optional>
#include <vector>

namespace knt::lines {

// ---- Arc preset ------------------------------------------------------------------------------

struct ArcGeometry {
    Point start;
    Point end;
    Point control; // of the quadratic curve from start to end
    friend bool operator==(const ArcGeometry&, const ArcGeometry&) = default;
};

// start and end at the middle of the left and right edges (swapped when `reversed`); the control
// point below mid-height by bend × height/2 × k, where the width factor k grows from 1 (width ≤ 200)
// linearly to 2 (width ≥ 800). `sceneWidth`, when given, stands in for the rectangle's width in k,
// so an arc keeps its shape when drawn into a scaled box.
ArcGeometry arcGeometry(Rect rect, double bend, bool reversed, std::optional<double> sceneWidth = std::nullopt);

// The mean of the chord and the two control legs (the width factor does not enter).
double approximateArcLength(Rect rect, double bend);

// The arc's quadratic curve sampled at `count` evenly spaced parameters, both ends included.
std::vector<Point> arcSamples(const ArcGeometry& arc, int count = 49);

// ---- Wave preset -----------------------------------------------------------------------------

// Points of the wave preset: the frequency snapped to whole or half cycles (at least half a cycle),
// 32 segments per cycle clamped to 48…512, the first half cycle towards smaller y, amplitude in
// half-heights (negative or not finite: a straight line). Always 49 to 513 points.
std::vector<Point> waveSamples(Rect rect, double frequency, double amplitude, bool reversed);

// ---- Polylines -------------------------------------------------------------------------------

// Sum of the segment lengths; 0 for fewer than two points.
double polylineLength(const std::vector<Point>& points);

struct PolylineSample {
    Point point; // the point at the fraction of the length
    Point ahead; // the far end of the segment holding it (may equal `point`)
    friend bool operator==(const PolylineSample&, const PolylineSample&) = default;
};

// The point reached at `fraction` (clamped to 0…1) of the polyline's length; a target on a vertex
// stays on the earlier segment. Nothing for fewer than two points; (first, last) when all points
// coincide.
std::optional<PolylineSample> polylineSample(const std::vector<Point>& points, double fraction);

// The path through the points: straight segments, or with `curved` and three or more points a
// uniform Catmull–Rom spline as one cubic per segment (ends reflected). Never closed.
PlainPath buildPath(const std::vector<Point>& pts, bool curved);

// Shortens the first and last segments so a stroke ends under its arrowheads: each end moves back
// by min(0.95 × segment length, arrowSize + strokeInset); segments of 0.001 or less are kept. The end
// is trimmed first, then the start.
std::vector<Point> trimEndsForArrows(std::vector<Point> pts, bool arrowStart, bool arrowEnd, double arrowSize,
                                     double strokeInset);

// ---- Arrowheads ------------------------------------------------------------------------------

// A closed triangle pointing from `from` towards `tip`: apex drawn back from the tip by
// `strokeInset`, `size` long, 1.1 × size wide at its base.
PlainPath arrowheadPath(Point tip, Point from, double size, double strokeInset = 0);

// ---- Preset outlines -------------------------------------------------------------------------

struct LinePresetParams {
    double arcBend = 0.5;
    bool arcReversed = false;
    double waveFrequency = 3;
    double waveAmplitude = 0.6;
    bool waveReversed = false;
    // Width of the layer in scene units for the arc's width factor; the rectangle's own when absent.
    std::optional<double> sceneWidth;
};

// The outline of a preset shape in `rect`:
// - freeform: empty;
// - square: from the top-left corner clockwise on screen (y down), closed;
// - circle: the inscribed ellipse as four cubic quarter arcs, starting at the middle of the right
//   edge and running clockwise on screen (towards larger y first), closed;
// - triangle: (midX, minY) → (maxX, maxY) → (minX, maxY), closed;
// - arc: move to start, quadratic curve to end;
// - wave: move to the first sample, straight lines through the rest.
// A wave whose frequency or amplitude is not finite has no outline.
PlainPath linePresetPath(LineShape shape, Rect rect, const LinePresetParams& params = {});

// ---- Hatch -----------------------------------------------------------------------------------

// Diagonal lines 12 units apart covering a rectangle (not clipped to it), stroked over the area of a
// missing video.
struct DiagonalHatchPattern {
    PlainPath path(Rect rect) const;
};

} // namespace knt::lines
