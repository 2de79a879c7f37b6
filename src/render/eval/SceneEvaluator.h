#pragma once

// Scene evaluation: a scene at a time becomes the draw list that the canvas and both exports paint.
// Pure and thread-safe with the default (uncached) resolver.

#include "model/Layer.h"
#include "model/Scene.h"
#include "render/eval/DrawList.h"
#include "render/eval/GroupLayout.h"
#include "render/eval/Resolver.h"

#include <memory>
#include <optional>
#include <vector>

namespace knt {

// Shared, immutable copies of a scene's top-level layers, in the scene's order and equal to them in
// every field (the undo history keeps its layers so). A draw list evaluated with them holds these
// copies, or parts of them, wherever evaluation leaves a layer as stored, instead of copies of its
// own.
using SharedLayers = std::vector<std::shared_ptr<const Layer>>;

// SharedLayers standing for `layers` themselves, not copies: for a scene that `owner` keeps alive
// and that no one changes while any of them lives (an export's own copy of its scenes). Each layer
// gets a count of its own, so threads evaluating frames at once do not all wait on one count.
SharedLayers shareStoredLayers(const std::vector<Layer>& layers, const std::shared_ptr<const void>& owner);

// Every visible layer of `scene` at `time`, back to front: hidden layers and layers outside their
// spans are left out (with their children); the others are resolved, get their span effects, hover
// override (cursors) and pulse scale, and are placed in scene coordinates through their groups.
DrawList evaluateScene(const TweenScene& scene, double time, const EvaluateOptions& options);

// The same with a resolver of the caller's (the canvas passes its cached one on the main thread).
DrawList evaluateScene(const TweenScene& scene, double time, const EvaluateOptions& options,
                       const LayerResolver& resolve);

// The same, sharing `shared` (the scene's layers as SharedLayers describes them: read instead of
// the scene's own; ignored unless it holds an element for each top-level layer, and a null element
// stands for the scene's layer).
// `room`: storage the list's nodes are put in (its nodes let go first), for a caller that
// evaluates again and again: a list of a million nodes in memory the process has already touched
// is built several times faster than in fresh memory.
DrawList evaluateScene(const TweenScene& scene, double time, const EvaluateOptions& options,
                       const LayerResolver& resolve, const SharedLayers& shared, std::vector<DrawNode> room = {});

// One stored layer of `scene` evaluated under the group context `context` (identity for top-level
// layers); none when it is hidden or outside its spans.
std::optional<DrawNode> evaluateLayer(const Layer& layer, const GroupContext& context, const TweenScene& scene,
                                      double time, const EvaluateOptions& options,
                                      const LayerResolver& resolve = pureResolver());

} // namespace knt
