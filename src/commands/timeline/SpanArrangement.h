#pragma once

// Distribute and stagger the selected visibility spans: planners that compute new starts and ends
// (lengths kept, nothing written), and the commands that write a plan as one undo step.

#include "model/Enums.h"
#include "model/OrderedSet.h"
#include "model/Scene.h"
#include "model/TimedItems.h"

#include <random>
#include <unordered_map>
#include <vector>

namespace knt {

class EditContext;

// One selected span found in the scene: the layer that holds it and a copy of it.
struct ResolvedSpanRef {
    Uuid layerID;
    Uuid spanID;
    TimeSpan span;
};

// One planned span, in the order the planner placed it.
struct SpanPlanEntry {
    Uuid layerID;
    Uuid span;
    double start = 0;
    double end = 0;
    friend bool operator==(const SpanPlanEntry&, const SpanPlanEntry&) = default;
};
using SpanPlan = std::vector<SpanPlanEntry>;

// The order of a stagger cascade. Kept in the editor's state, never saved.
enum class StaggerOrder { layerTopDown, layerBottomUp, earliestFirst, random };

template <>
struct EnumTraits<StaggerOrder> {
    static constexpr std::string_view name = "StaggerOrder";
    static constexpr std::array<EnumEntry<StaggerOrder>, 4> entries{{
        {StaggerOrder::layerTopDown, "layerTopDown", "Layer top \u2192 bottom", ""},
        {StaggerOrder::layerBottomUp, "layerBottomUp", "Layer bottom \u2192 top", ""},
        {StaggerOrder::earliestFirst, "earliestFirst", "By start time", ""},
        {StaggerOrder::random, "random", "Random", ""},
    }};
};

// The spans named by span items of the selection, in pre-order over the tree (a layer's own spans,
// then its children), then stably sorted by start.
std::vector<ResolvedSpanRef> resolveSelectedSpans(const TweenScene& scene,
                                                  const OrderedSet<TimelineItemRef>& selection);
std::vector<ResolvedSpanRef> resolveSelectedSpans(const EditContext& ctx);

// Each layer's row in the layer list with every group expanded (0 at the top, front-most first).
std::unordered_map<Uuid, int> layerPanelOrderIndex(const TweenScene& scene);

// Chains the spans in the given order, `gap` apart (negative or non-finite: 0), from the first
// span's start (floored at 0). Not clamped to the scene.
SpanPlan previewDistributeSpans(double gap, const std::vector<ResolvedSpanRef>& resolved);

// Cascades the spans in `order` from the first one's start: the first step is `amount`, each
// later step the previous one × (1 + curve) (ratio at least 0.05). Non-finite amount or curve
// count as 0. `random` draws a new order from `rng` on every call.
SpanPlan previewStaggerSpans(double amount, double curve, StaggerOrder order,
                             const std::vector<ResolvedSpanRef>& resolved,
                             const std::unordered_map<Uuid, int>& layerOrder, std::mt19937_64& rng);
// The same, with the layer order of the context's scene and its random engine.
SpanPlan previewStaggerSpans(EditContext& ctx, double amount, double curve, StaggerOrder order,
                             const std::vector<ResolvedSpanRef>& resolved);

// "Distribute Spans" / "Stagger Spans": resolve the selection again; with two or more spans, write
// the plan as one step (the scene's duration never changes). False when fewer than two spans.
bool distributeSelectedSpans(EditContext& ctx, double gap);
bool staggerSelectedSpans(EditContext& ctx, double amount, double curve, StaggerOrder order);

} // namespace knt
