#pragma once

// What the inspector shows and the scene and layer edits its rows run, as plain functions over the
// model: the target the selection resolves to, the scene's size presets, duration and fit, the
// layer rename and size edit, the opacity percent rule and the layer editor's section table.

#include "model/Document.h"
#include "model/Layer.h"
#include "model/OrderedSet.h"
#include "model/Scene.h"
#include "model/TimedItems.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace knt::inspector {

// ---- dispatch ----

struct InspectorTarget {
    enum class Kind { mixed, keyframe, span, videoClip, pulse, layer, scene };
    Kind kind = Kind::scene;
    Uuid layerID;          // keyframe, span, videoClip, pulse, layer
    std::size_t index = 0; // position in the layer's keyframes, spans or pulses
    int mixedKindCount = 0;
    friend bool operator==(const InspectorTarget&, const InspectorTarget&) = default;
};

// The one item the inspector edits for these selections (first rule that resolves wins).
// `primaryPath`, when given, holds where the first selected layer was found last (child indices from
// the top, kept up to date here): a layer still in place is confirmed without a walk of the tree.
InspectorTarget resolveInspectorTarget(const TweenScene& scene, const OrderedSet<Uuid>& selectedLayerIDs,
                                       const OrderedSet<TimelineItemRef>& timelineSelection,
                                       std::optional<Uuid> selectedKeyframeID, std::optional<Uuid> selectedSpanID,
                                       std::vector<std::uint32_t>* primaryPath = nullptr);

// The layer holding the span (pre-order, a layer's own spans before its children's).
const Layer* ownerOfSpan(const std::vector<Layer>& layers, const Uuid& spanID);
const TimeSpan* findSpanInTree(const std::vector<Layer>& layers, const Uuid& spanID);
const Layer* ownerOfKeyframe(const std::vector<Layer>& layers, const Uuid& keyframeID);

std::string mixedSelectionMessage(int kindCount);
std::string multiLayerNote(std::size_t count);

// ---- scene ----

struct CanvasPreset {
    const char* label;
    double width;
    double height;
};
const std::vector<CanvasPreset>& canvasPresets();
// The preset of exactly this size, else "Custom".
std::string currentPresetLabel(double width, double height);

// Sets every span end lying within `epsilon` of `from` to `to` (all layers, depth first).
void stretchTrailingSpans(std::vector<Layer>& layers, double from, double to, double epsilon);
// At least 0.1 s; a longer duration takes the spans that ended at the old one along.
void setSceneDuration(TweenScene& scene, double seconds);
// The latest span end, video clip end, keyframe or pulse time above 0, or none.
std::optional<double> latestContentEndTime(const TweenScene& scene);
// x to the nearest thousandth (halves away from zero).
double roundThousandth(double x);
bool contentFitAvailable(const TweenScene& scene);
bool playheadFitAvailable(const TweenScene& scene, double playhead);
// A name as typed into the scene name field: trimmed, empty → none.
std::optional<std::string> sceneNameFromField(const std::string& text);

// ---- layers ----

// Whether two or more selected layers found in the layers hold different values of the field.
bool isMixedAcrossSelection(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selected,
                            const std::function<double(const Layer&)>& read);
bool layersAllShareName(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selected);

// The selected layers found in the tree. A small selection is looked up by id; a
// large one is found in one walk of the tree (pre-order) that ends once every id is found, so
// reading a selection of every layer costs one pass, not a lookup per layer.
std::vector<const Layer*> selectedLayersInTree(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selected);
// The selected layers, in tree order, when every one of them lies in the top level in the order of
// the selection or its reverse (a select all, a pasted run, a range of rows): one pass comparing ids
// in step, no lookup per layer. nullopt when the selection lies otherwise.
std::optional<std::vector<const Layer*>> selectionInTopLevelOrder(const std::vector<Layer>& layers,
                                                                  const OrderedSet<Uuid>& selected);
// For each field, whether the layers hold different values of it (NaN differs from everything):
// one pass over the layers reading only the fields still equal so far, ended as soon as every
// field is known to differ.
std::vector<bool> fieldsMixedAcross(const std::vector<const Layer*>& layers,
                                    const std::vector<std::function<double(const Layer&)>>& fields);
// Whether the layers all have the same name (true for fewer than two).
bool layersShareName(const std::vector<const Layer*>& layers);
// Sets the name and clears the name-follow flag of the layer's kind.
void renameLayer(Layer& layer, const std::string& name);

// Percent typed or scrubbed into the opacity row → stored fraction.
double percentClamp(double percent);

struct SizeEditInput {
    double newValue = 0;
    bool isWidth = true;
    Uuid layerID;
    std::optional<double> ratioOverride; // other ÷ edited (scrubs)
    bool shiftHeld = false;
    bool aspectLocked = false; // "kntSizeAspectLocked"
    double playhead = 0;
    const TweenScene* gateBaseline = nullptr; // the scene held by an open field gate
};
// The size rows' edit on the active scene (every selected layer; keyed where animated).
void applySizeEdit(TweenScene& scene, const OrderedSet<Uuid>& selected, const SizeEditInput& in);
// Whether the size rows' lock is forced on for this layer.
bool sizeLockForced(const Layer& layer);

struct ScaleEditInput {
    double newValue = 0;
    bool isX = true;
    Uuid layerID;
    bool locked = false;                 // "kntScaleAspectLocked" (inverted by Shift while scrubbing)
    std::optional<double> ratioOverride; // other ÷ edited (scrubs)
    double playhead = 0;
    const TweenScene* gateBaseline = nullptr; // the scene held by an open field gate
};
// The scale rows' edit: at least 0, unrounded; under the lock the other factor keeps the ratio of
// the scrub's start or of the scene held at focus (else the current one).
void applyScaleEdit(TweenScene& scene, const OrderedSet<Uuid>& selected, const ScaleEditInput& in);

// ---- layer editor sections ----

struct LayoutRow {
    std::string id; // stable key of the row ("x", "width", "opacity", ...)
    std::string label;
};
struct LayoutSection {
    std::string title; // "" for the name row outside the sections
    std::vector<LayoutRow> rows;
};
// The sections and rows the layer editor shows for this stored layer.
std::vector<LayoutSection> layerEditorLayout(const Layer& layer);

} // namespace knt::inspector
