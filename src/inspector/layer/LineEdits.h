#pragma once

// Edits of the layer editor's line rows, as plain functions over layers: the shape with its seed
// points and derived name, the point count, the reverse, the arrowheads and the curve, and the
// limits of the bend and wave sliders.

#include "model/Layer.h"
#include "model/OrderedSet.h"

#include <optional>
#include <vector>

namespace knt::inspector {

// Sets the shape; a freeform line with fewer than 2 points gets a horizontal line through the
// middle of its frame (each side at least 8); a name that follows the shape is derived again.
void applyLineShape(Layer& layer, LineShape shape);

// A line with 2 or more points gets `count` points: the longest segment (the first of equal ones)
// split at its middle while there are too few, the second-to-last point removed while there are too
// many. Other layers are left alone.
void setLinePointCount(Layer& layer, int count);

// Freeform: the points in reverse order; arc and wave: the reversed flag toggled. The arrowheads
// change ends in both cases.
void reverseLine(Layer& layer, LineShape shape);

// The arrowheads given (absent ones kept) on every selected line when the primary is selected,
// else on the primary alone; each changed line's frame refitted.
void setLineArrowForSelection(std::vector<Layer>& layers, const OrderedSet<Uuid>& selected, const Uuid& primaryID,
                              std::optional<bool> arrowStart, std::optional<bool> arrowEnd);

// The slider rows of the line section.
enum class LineSlider { arcBend, waveFrequency, waveAmplitude };
// The value a slider stores: bend within −10…10; frequency to the nearest half (ties away from
// zero), then within 0.5…60; amplitude within 0…3. A value that is not a number stores the low end
// (0 for the bend).
double limitLineValue(LineSlider slider, double value);
// The slider's own range.
std::pair<double, double> lineSliderRange(LineSlider slider);

} // namespace knt::inspector
