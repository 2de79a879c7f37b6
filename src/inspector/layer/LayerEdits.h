#pragma once

// Edits of the layer editor's choice rows, as plain functions over the active scene: a group's
// fixed-size seeding, the origin grid's anchors, the zoom type with its picture-in-picture child,
// and the cursor variant with the names that follow it.

#include "model/Layer.h"
#include "model/OrderedSet.h"
#include "model/Scene.h"

#include <optional>
#include <string>
#include <utility>

namespace knt::inspector {

// For every selected group: its origin moves to the corner of its visual bounds at `playhead`, its
// scale becomes 1 and its size the bounds'; each direct child keeps its place and drawn size (the
// child's size takes the group's former scale, or, where the size does not set the drawing, its
// scale factors do). A group without visible bounds is left alone.
void seedFixedGroupBounds(TweenScene& scene, const OrderedSet<Uuid>& selected, double playhead);

// The anchor the origin cell (col, row) stands for on this layer: the cell of the crop rectangle
// for a manually cropped image or video, else (col / 2, row / 2).
std::pair<double, double> originCellAnchor(const Layer& layer, int col, int row);

// Sets the zoom type; from full screen to picture in picture appends the "PIP" child, back to full
// screen removes every child.
void applyZoomType(Layer& layer, ZoomType type);

// Every selected layer takes the variant (cursor layers that follow it take its label as their
// name); keyed where animated.
void applyCursorVariant(TweenScene& scene, const OrderedSet<Uuid>& selected, CursorVariant variant, double playhead);

// A font picked in the font chooser: every selected layer takes the face's name, and the size when
// the size was picked (each layer keeps its own otherwise); keyed at the playhead where already
// animated.
void applyFontPick(TweenScene& scene, const OrderedSet<Uuid>& selected, const std::string& fontName,
                   std::optional<double> size, double playhead);

} // namespace knt::inspector
