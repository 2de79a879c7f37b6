#include "render/eval/SceneEvaluator.h"

#include "model/LayerQueries.h"
#include "model/Threads.h"
#include "render/eval/HoverOverride.h"
#include "render/eval/PipViewport.h"
#include "render/eval/Pulses.h"
#include "render/eval/Radiate.h"
#include "render/eval/SpanEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace knt {

namespace {

constexpr double kUnscaledTolerance = 0.001;

// Whether placing a layer through `context` leaves it where it is (applyGroupTransformInPlace's
// own test).
bool placesNothing(const GroupContext& context)
{
    return context.scale.width == 1 && context.scale.height == 1 && context.rotation == 0 && context.offset.x == 0 &&
        context.offset.y == 0;
}

// A copy of `layer` for a draw node that does not read its children.
DrawnLayer drawnCopy(Layer layer)
{
    std::vector<Layer>().swap(layer.children);
    return DrawnLayer(std::move(layer));
}

class Evaluator {
public:
    Evaluator(const TweenScene& scene, double t, const EvaluateOptions& options, const LayerResolver& resolve)
        : scene_(scene), t_(t), options_(options), resolve_(resolve)
    { }

    // `holder`, when set, is a shared copy of the layer whose children `layers` are: a child drawn as
    // stored is drawn from there.
    void evaluateList(const std::vector<Layer>& layers, const std::shared_ptr<const Layer>* holder,
                      const GroupContext& context, bool inViewport, std::vector<DrawNode>& out)
    {
        out.reserve(out.size() + layers.size());
        for (const Layer& layer : layers) {
            if (!shown(layer))
                continue;
            // Filled where it stands (`out` is not added to meanwhile).
            fill(out.emplace_back(), layer,
                 holder ? std::shared_ptr<const Layer>(*holder, &layer) : std::shared_ptr<const Layer>(), context,
                 inViewport);
        }
    }

    // The scene's top-level layers, drawn from `shared` where it holds them.
    void evaluateTop(const SharedLayers* shared, std::vector<DrawNode>& out)
    {
        const std::vector<Layer>& layers = scene_.layers;
        if (!shared || shared->size() != layers.size())
            shared = nullptr;
        const int threads = std::min<int>(options_.threads, int(layers.size() / kLayersPerThread));
        if (threads > 1) {
            evaluateTopOn(threads, shared, out);
            return;
        }
        out.reserve(out.size() + layers.size());
        for (std::size_t i = 0; i < layers.size(); ++i)
            evaluateTopLayer(shared, i, [&]() -> DrawNode& { return out.emplace_back(); });
    }

    std::optional<DrawNode> evaluate(const Layer& stored, const GroupContext& context, bool inViewport)
    {
        if (!shown(stored))
            return std::nullopt;
        std::optional<DrawNode> node(DrawNode{});
        fill(*node, stored, nullptr, context, inViewport);
        return node;
    }

private:
    // Fewer top-level layers than this per thread are not worth one.
    static constexpr std::size_t kLayersPerThread = 2048;

    // Top-level layer i, into the node `node()` gives, when it is shown. (The scene's own layer is
    // not read where the shared copy stands for it: with a million layers, reading both costs more
    // than all the rest.)
    template <class NodeFor>
    bool evaluateTopLayer(const SharedLayers* shared, std::size_t i, NodeFor&& node)
    {
        static const std::shared_ptr<const Layer> none;
        const std::shared_ptr<const Layer>& copy = shared ? (*shared)[i] : none;
        const Layer& layer = copy ? *copy : scene_.layers[i];
        if (!shown(layer))
            return false;
        fill(node(), layer, copy, GroupContext::identity(), false);
        return true;
    }

    // The top-level layers in `threads` runs of consecutive layers, each on a thread of its own with
    // an evaluator of its own, every layer into a node at its own place; the places of layers not
    // shown are closed up afterwards.
    void evaluateTopOn(int threads, const SharedLayers* shared, std::vector<DrawNode>& out)
    {
        const std::size_t count = scene_.layers.size();
        const std::size_t base = out.size();
        out.resize(base + count);
        std::vector<unsigned char> placed(count, 0);
        std::vector<std::uint32_t> kinds(std::size_t(threads), 0);
        const std::size_t per = (count + std::size_t(threads) - 1) / std::size_t(threads);
        runOnThreads(std::size_t(threads), [&](std::size_t k) {
            Evaluator own(scene_, t_, options_, resolve_);
            const std::size_t end = std::min(count, (k + 1) * per);
            for (std::size_t i = k * per; i < end; ++i)
                placed[i] = own.evaluateTopLayer(shared, i, [&]() -> DrawNode& { return out[base + i]; }) ? 1 : 0;
            kinds[k] = own.kinds_;
        });
        for (const std::uint32_t k : kinds)
            kinds_ |= k;
        std::size_t kept = base;
        for (std::size_t i = 0; i < count; ++i) {
            if (!placed[i])
                continue;
            if (kept != base + i)
                out[kept] = std::move(out[base + i]);
            ++kept;
        }
        out.erase(out.begin() + std::ptrdiff_t(kept), out.end());
    }

    bool shown(const Layer& stored) const { return !stored.isHidden && isVisible(stored, t_); }

    // Completes `node` for the stored layer `stored`. `shared`, when set, points at `stored` itself,
    // held in a shared copy that nobody changes.
    void fill(DrawNode& node, const Layer& stored, const std::shared_ptr<const Layer>& shared,
              const GroupContext& context, bool inViewport)
    {
        const PulseEnvelope envelope = pulseEnvelope(t_, stored.pulses);
        const bool isGroup = stored.kind == LayerKind::group;
        const bool pipZoom = isPipZoom(stored);

        // A layer without keys, span, hover override or pulse scale at the time, placed where it is,
        // is drawn as stored: from the shared copy when there is one.
        const bool asStored = stored.keyframes.empty() && stored.kind != LayerKind::cursor && envelope.scale == 1 &&
            placesNothing(context) && !activeSpan(stored, t_);

        // What the group composition reads of the evaluated group before it is placed.
        Transform groupTransform = stored.transform;
        Size groupSize = stored.size;
        GroupLayout layout = stored.groupLayout;
        double gap = stored.groupGap;
        GroupAlignment alignment = stored.groupAlignment;
        GroupSizeMode sizeMode = stored.groupSizeMode;

        if (asStored) {
            node.layer = shared ? DrawnLayer(shared) : drawnCopy(stored);
        } else {
            Layer e = resolve_(stored, t_);
            applySpanEffectsInPlace(e, stored, t_);
            if (e.kind == LayerKind::cursor)
                e = applyHoverOverride(std::move(e), context.offset, scene_, t_, resolve_);
            applyPulseScaleInPlace(e, envelope.scale);
            groupTransform = e.transform;
            groupSize = e.size;
            layout = e.groupLayout;
            gap = e.groupGap;
            alignment = e.groupAlignment;
            sizeMode = e.groupSizeMode;
            applyGroupTransformInPlace(e, context);
            node.layer = drawnCopy(std::move(e));
        }
        const Layer& placed = node.layer;
        kinds_ |= std::uint32_t(1) << unsigned(placed.kind);

        const std::optional<double> radiate = activeRadiateProgress(stored.pulses, t_);
        if (envelope.glow > 0 || radiate)
            node.glowColor = pulseGlowColorRGBA(isGroup || pipZoom ? stored : placed);
        node.glow = envelope.glow > 0 ? envelope.glow : 0;
        if (radiate)
            node.rings =
                RadiateRingsDraw{radiateCenter(stored, placed, context.offset, t_, resolve_), *radiate, node.glowColor};

        // Children drawn as stored come from the shared copy of their parent.
        const std::shared_ptr<const Layer>* holder = shared ? &shared : nullptr;
        if (pipZoom) {
            node.composition = Composition::PipZoom;
            node.glow = 0; // the zoom layer's own body does not glow
            evaluateList(stored.children, holder, GroupContext::identity(), inViewport, node.children);
            return;
        }

        if (isGroup) {
            node.composition = Composition::Group;
            // A freeform group's children are used as stored (no copy).
            std::vector<Layer> laidOutStorage;
            if (layout != GroupLayout::freeform)
                laidOutStorage = layoutChildren(stored.children, layout, gap, alignment, t_, resolve_);
            const bool freeform = layout == GroupLayout::freeform;
            const std::vector<Layer>& laidOut = freeform ? stored.children : laidOutStorage;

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
            evaluateList(laidOut, freeform ? holder : nullptr, inner, inViewport, node.children);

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
        node.viewport = std::make_shared<const PipViewportDraw>(std::move(viewport));
    }

    // The scene as a viewport shows it: the same for every rendition of one evaluation.
    const std::vector<DrawNode>& viewportContent()
    {
        if (!viewportContent_) {
            std::vector<DrawNode> content;
            evaluateList(filteredLayers(scene_.layers), nullptr, GroupContext::identity(), true, content);
            viewportContent_ = std::move(content);
        }
        return *viewportContent_;
    }

public:
    // The kinds of every layer evaluated so far (DrawList::kinds).
    std::uint32_t kinds() const { return kinds_; }

private:
    const TweenScene& scene_;
    std::uint32_t kinds_ = 0;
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
    evaluator.evaluateTop(nullptr, list.nodes);
    list.kinds = evaluator.kinds();
    return list;
}

DrawList evaluateScene(const TweenScene& scene, double time, const EvaluateOptions& options,
                       const LayerResolver& resolve, const SharedLayers& shared, std::vector<DrawNode> room)
{
    DrawList list;
    room.clear();
    list.nodes = std::move(room);
    list.width = scene.width;
    list.height = scene.height;
    list.background = scene.background;
    Evaluator evaluator(scene, time, options, resolve);
    evaluator.evaluateTop(&shared, list.nodes);
    list.kinds = evaluator.kinds();
    return list;
}

SharedLayers shareStoredLayers(const std::vector<Layer>& layers, const std::shared_ptr<const void>& owner)
{
    SharedLayers shared;
    shared.reserve(layers.size());
    for (const Layer& layer : layers)
        shared.emplace_back(&layer, [owner](const Layer*) {});
    return shared;
}

const Layer& DrawnLayer::defaultLayer()
{
    static const Layer layer;
    return layer;
}

std::optional<DrawNode> evaluateLayer(const Layer& layer, const GroupContext& context, const TweenScene& scene,
                                      double time, const EvaluateOptions& options, const LayerResolver& resolve)
{
    Evaluator evaluator(scene, time, options, resolve);
    return evaluator.evaluate(layer, context, false);
}

} // namespace knt
