#pragma once

// The "+" menu of a layer's section: a pulse or a keyframe of one property added at the playhead,
// each one undo step through the editor's mutate (so the interpolation cache is invalidated and
// the canvas shows the new value at once).

#include "model/Keyframe.h"
#include "model/Layer.h"
#include "model/Uuid.h"

#include <vector>

class QMenu;
class QWidget;

namespace knt {

class EditContext;

// The properties the menu offers for a layer kind, in menu order.
std::vector<AnimatableProperty> addTrackMenuProperties(LayerKind kind);

// The value the resolved layer has for `property`, as a keyframe value.
KeyValue keyValueOf(const Layer& resolved, AnimatableProperty property);

// Appends a pulse at the playhead (clamped to 0 … duration) and selects it alone; "Add Pulse".
// A layer id found nowhere changes nothing and records no step; returns whether it added.
bool addPulseAtPlayhead(EditContext& edit, const Uuid& layerID);
// Replaces the property's keyframes within 0.001 s of the playhead by one holding the value the
// layer has there; "Add <Property> Keyframe". A missing layer changes nothing.
bool addKeyframeAtPlayhead(EditContext& edit, const Uuid& layerID, AnimatableProperty property);

// The menu: "Pulse" and a separator unless a hotspot, then one entry per property.
QMenu* buildAddTrackMenu(EditContext& edit, const Layer& layer, QWidget* parent);

} // namespace knt
