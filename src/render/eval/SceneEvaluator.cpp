#include "render/eval/SceneEvaluator.h"

#include "model/LayerQueries.h"
#include "render/eval/HoverOverride.h"
#include "render/eval/PipViewport.h"
#include "render/eval/Pulses.h"
#include "render/eval/Radiate.h"
#include "render/eval/SpanEffects.h"

#include <cmath>

namespace knt {

namespace {

constexpr double kUnscaledTolerance = 0.001;

class Evaluator {
public:
    Evaluator(const TweenScene& scene, double t, const EvaluateOptions& options, const LayerResolver& resolve)
        : scene_(scene), t_(t), options_(options), resolve_(resolve)
    { }

    void evaluateList(const std::vector<Layer>& layers, const GroupContext& context, bool inViewport,
                      std::vector<DrawNode>& out)
    {
        out.reserve(out.size() + layers.size());
        for (const Layer& layer : layers) {
            if (!shown(layer))
                continue;
            DrawNode node{.layer = resolve_(layer, t_)};
            fill(node, layer, context, inViewport);
            out.push_back(std::move(node));
        }
    }

    std::optional<DrawNode> evaluate(const Layer& stored, const GroupContext& context, bool inViewport)
    {
        if (!shown(stored))
            return std::nullopt;
        std::optional<DrawNode> node(DrawNode{.layer = resolve_(stored, t_)});
        fill(*node, stored, context, inViewport);
        return node;
    }

private:
    bool shown(const Layer& stored) const { return !stored.isHidden && isVisible(stored, t_); }

    // Completes `node`, whose layer is the stored layer resolved at the time, in place.
    void fill(DrawNode& node, const Layer& stored, const GroupContext& context, bool inViewport)
    {
        Layer& e = node.layer;
        applySpanEffectsInPlace(e, stored, t_);
        if (e.kind == LayerKind::cursor)
            e = applyHoverOverride(std::move(e), context.offset, scene_, t_, resolve_);
        const PulseEnvelope envelope = pulseEnvelope(t_, stored.pulses);
        applyPulseScaleInPlace(e, envelope.scale);

        const bool isGroup = stored.kind == LayerKind::group;
        const bool pipZoom = isPipZoom(stored);

        // What the group composition reads of the evaluated group before it is placed.
        const Transform groupTransform = e.transform;
        const Size groupSize = e.size;
        const GroupLayout layout = e.groupLayout;
        const double gap = e.groupGap;
        const GroupAlignment alignment = e.groupAlignment;
        const GroupSizeMode sizeMode = e.groupSizeMode;

        applyGroupTransformInPlace(e, context);
        const Layer& placed = node.layer;

        const std::optional<double> radiate = activeRadiateProgress(stored.pulses, t_);
        if (envelope.glow > 0 || radiate)
            node.glowColor = pulseGlowColorRGBA(isGroup || pipZoom ? stored : placed);
        node.glow = envelope.glow > 0 ? envelope.glow : 0;
        if (radiate)
            node.rings =
                RadiateRingsDraw{radiateCenter(stored, placed, context.offset, t_, resolve_), *radiate, node.glowColor};

        if (pipZoom) {
            node.composition = Composition::PipZoom;
            node.glow = 0; // the zoom layer's own body does not glow
            evaluateList(stored.children, GroupContext::identity(), inViewport, node.children);
            return;
        }

        if (isGroup) {
            node.composition = Composition::Group;
            // A freeform group's children are used as stored (no copy).
            std::vector<Layer> laidOutStorage;
            if (layout != GroupLayout::freeform)
                laidOutStorage = layoutChildren(stored.children, layout, gap, alignment, t_, resolve_);
            const std::vector<Layer>& laidOut = layout == GroupLayout::freeform ? stored.children : laidOutStorage;

            GroupContext inner;
            inner.scale = {context.scale.width * groupTransform.scaleX, context.scale.height * groupTransform.scaleY};
            inner.rotation = context.rotation + groupTransform.rotation;
            inner.offset = {context.offset.x + groupTransform.x, context.offset.y + groupTransform.y};
            const bool unscaled = std::abs(groupTransform.scaleX - 1) <= kUnscaledTolerance &&
                std::abs(groupTransform.scaleY - 1) <= kUnscaledTolerance &&
                std::abs(groupTransform.rotation) <= kUnscaledTolerance;
            if (unscaled) {
                // Keeps the pivot of the enclosing groups.
                inner.anchor = {context.anchor.x - groupTransform.x, context.anchor.y - groupTransform.y};
            } else if (const NullableRect u = laidOutDescendantsAABBFree(laidOut, t_, resolve_)) {
                inner.anchor = {u->x + groupTransform.anchorX * u->width, u->y + groupTransform.anchorY * u->height};
            }
            evaluateList(laidOut, inner, inViewport, node.children);

            if (!options_.playing) {
                if (sizeMode == GroupSizeMode::fixed)
                    node.fixedFrame = Rect{context.offset.x + groupTransform.x, context.offset.y + groupTransform.y,
                                           groupSize.width, groupSize.height};
                const bool waiting = isInWait(stored, t_);
                if (stored.cursorHoverOverride || waiting) {
                    if (const NullableRect b = groupVisualAABB(stored, t_, resolve_)) {
                        node.badgeBounds = offsetBy(*b, context.offset.x, context.offset.y);
                        node.hoverBadge = stored.cursorHoverOverride;
                        node.waitBadge = waiting;
                    }
                }
            }
            return;
        }

        // Inside a viewport a rendition draws as a plain layer: a viewport never nests another
        // (which, with duplicated layer ids, could otherwise recurse without end).
        const Layer* parentZoom =
            placed.pipRendition && !inViewport ? findPIPParentZoom(placed.id, scene_.layers) : nullptr;
        if (!parentZoom) {
            node.composition = Composition::Plain;
            return;
        }

        node.composition = Composition::PipRendition;
        const Layer parent = resolve_(*parentZoom, t_);
        const PipInnerFit fit = pipInnerFit(parent, placed.size);
        PipViewportDraw viewport;
        viewport.originX = fit.originX;
        viewport.originY = fit.originY;
        viewport.scale = fit.scale;
        viewport.size = fit.size;
        viewport.cornerRadius = placed.cornerRadius;
        viewport.background = scene_.background;
        viewport.content = viewportContent();
        viewport.source = Rect{parent.transform.x, parent.transform.y, parent.size.width, parent.size.height};
        node.viewport = std::move(viewport);
    }

    // The scene as a viewport shows it: the same for every rendition of one evaluation.
    const std::vector<DrawNode>& viewportContent()
    {
        if (!viewportContent_) {
            std::vector<DrawNode> content;
            evaluateList(filteredLayers(scene_.layers), GroupContext::identity(), true, content);
            viewportContent_ = std::move(content);
        }
        return *viewportContent_;
    }

    const TweenScene& scene_;
    double t_;
    const EvaluateOptions& options_;
    const LayerResolver& resolve_;
    std::optional<std::vector<DrawNode>> viewportContent_;
};

} // namespace

DrawList evaluateScene(const TweenScene& scene, double time, const EvaluateOptions& options)
{
    return evaluateScene(scene, time, options, pureResolver());
}

DrawList evaluateScene(const TweenScene& scene, double time, const EvaluateOptions& options,
                       const LayerResolver& resolve)
{
    DrawList list;
    list.width = scene.width;
    list.height = scene.height;
    list.background = scene.background;
    Evaluator evaluator(scene, time, options, resolve);
    evaluator.evaluateList(scene.layers, GroupContext::identity(), false, list.nodes);
    return list;
}

std::optional<DrawNode> evaluateLayer(const Layer& layer, const GroupContext& context, const TweenScene& scene,
                                      double time, const EvaluateOptions& options, const LayerResolver& resolve)
{
    Evaluator evaluator(scene, time, options, resolve);
    return evaluator.evaluate(layer, context, false);
}

} // namespace knt
