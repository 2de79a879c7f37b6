/*
 * Backs the inspector panel's model. It decides what the panel edits from the layer and timeline
 * selection, and it edits scene settings such as duration, name and canvas presets. It also finds
 * the selected layers and tells whether their values differ, applies width, height and scale edits
 * with aspect locking, and lists the rows each layer kind shows. Lookups walk the layer tree
 * recursively by id. Edits write through writeToSelected and key animated properties at the
 * playhead with upsertHelper.
 */
#include "inspector/shared/InspectorModel.h"

#include "inspector/shared/InspectorEdits.h"
#include "model/LayerLookup.h"
#include "model/LayerPath.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace knt::inspector {

namespace {

using Ref = TimelineItemRef;

// These names only serve to count distinct item kinds in resolveInspectorTarget; a value outside
// the enum maps to "".
const char* kindName(Ref::Kind k)
{
    switch (k) {
    case Ref::Kind::keyframe:
        return "keyframe";
    case Ref::Kind::pulse:
        return "pulse";
    case Ref::Kind::span:
        return "span";
    case Ref::Kind::videoClip:
        return "videoClip";
    case Ref::Kind::waitTail:
        return "waitTail";
    }
    return "";
}

// Linear scan returning the first matching position, or none.
template <class Items>
std::optional<std::size_t> indexOfID(const Items& items, const Uuid& id)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id)
            return i;
    return std::nullopt;
}

double roundAway(double x)
{
    return std::round(x); // std::round rounds halves away from zero
}

} // namespace

// Depth-first: a layer's own spans are checked before its children, and the first owner found is
// returned.
const Layer* ownerOfSpan(const std::vector<Layer>& layers, const Uuid& spanID)
{
    for (const Layer& l : layers) {
        if (indexOfID(l.spans, spanID))
            return &l;
        if (const Layer* c = ownerOfSpan(l.children, spanID))
            return c;
    }
    return nullptr;
}

const TimeSpan* findSpanInTree(const std::vector<Layer>& layers, const Uuid& spanID)
{
    const Layer* owner = ownerOfSpan(layers, spanID);
    if (!owner)
        return nullptr;
    // The dereference holds because ownerOfSpan only returns a layer whose spans contain the id.
    return &owner->spans[*indexOfID(owner->spans, spanID)];
}

const Layer* ownerOfKeyframe(const std::vector<Layer>& layers, const Uuid& keyframeID)
{
    for (const Layer& l : layers) {
        if (indexOfID(l.keyframes, keyframeID))
            return &l;
        if (const Layer* c = ownerOfKeyframe(l.children, keyframeID))
            return c;
    }
    return nullptr;
}

// Targets are tried in a fixed order: mixed, keyframe, span, video clip, then pulse or layer, and
// finally the scene. Each later case is reached only when the earlier ones found nothing in the
// scene.
InspectorTarget resolveInspectorTarget(const TweenScene& scene, const OrderedSet<Uuid>& selectedLayerIDs,
                                       const OrderedSet<TimelineItemRef>& timeline,
                                       std::optional<Uuid> selectedKeyframeID, std::optional<Uuid> selectedSpanID,
                                       std::vector<std::uint32_t>* primaryPath)
{
    InspectorTarget t;
    std::set<std::string> kinds;
    for (const Ref& r : timeline)
        kinds.insert(kindName(r.kind));
    // Keyframes and wait tails together still count as one kind. For example, a keyframe plus a
    // wait tail edits the keyframe, while a keyframe plus a span is mixed with a count of 2.
    if (kinds.size() >= 2 && std::any_of(kinds.begin(), kinds.end(), [](const std::string& k) {
            return k != "keyframe" && k != "waitTail";
        })) {
        t.kind = InspectorTarget::Kind::mixed;
        t.mixedKindCount = static_cast<int>(kinds.size());
        return t;
    }

    // Keyframe: the explicit one, else the first keyframe item, else the first wait tail.
    std::optional<Uuid> kf = selectedKeyframeID;
    // The outer loop over kinds lets any keyframe item win over every wait tail, whatever their
    // order in the timeline. An explicit selectedKeyframeID is never replaced, and an id missing
    // from the scene falls through to the span case.
    for (Ref::Kind k : {Ref::Kind::keyframe, Ref::Kind::waitTail}) {
        for (const Ref& r : timeline) {
            if (!kf && r.kind == k)
                kf = r.itemID;
        }
    }
    if (kf) {
        if (const Layer* owner = ownerOfKeyframe(scene.layers, *kf)) {
            t.kind = InspectorTarget::Kind::keyframe;
            t.layerID = owner->id;
            t.index = *indexOfID(owner->keyframes, *kf);
            return t;
        }
    }

    // Same for spans: the explicit id wins, else the first span item in the timeline.
    std::optional<Uuid> span = selectedSpanID;
    for (const Ref& r : timeline) {
        if (!span && r.kind == Ref::Kind::span)
            span = r.itemID;
    }
    if (span) {
        if (const Layer* owner = ownerOfSpan(scene.layers, *span)) {
            t.kind = InspectorTarget::Kind::span;
            t.layerID = owner->id;
            t.index = *indexOfID(owner->spans, *span);
            return t;
        }
    }

    // A video clip is the target only when it is the sole timeline item and its layer exists and
    // is a video layer.
    if (timeline.size() == 1 && timeline.first().kind == Ref::Kind::videoClip) {
        const Layer* l = findLayerPtr(scene.layers, timeline.first().layerID);
        if (l && l->kind == LayerKind::video) {
            t.kind = InspectorTarget::Kind::videoClip;
            t.layerID = l->id;
            return t;
        }
    }

    // The primary (first) selected layer must still be in the scene; with primaryPath given, the
    // lookup goes through findLayerRemembering with that path.
    const auto primaryListed = [&] {
        const Uuid& id = selectedLayerIDs.first();
        return primaryPath ? findLayerRemembering(scene.layers, id, *primaryPath) != nullptr
                           : findLayerPtr(scene.layers, id) != nullptr;
    };
    if (!selectedLayerIDs.empty() && primaryListed()) {
        // A single pulse item makes the pulse the target, looked up on the pulse's own layer; an
        // unknown pulse id falls back to the layer target.
        if (timeline.size() == 1 && timeline.first().kind == Ref::Kind::pulse) {
            const Ref& r = timeline.first();
            if (const Layer* l = findLayerPtr(scene.layers, r.layerID)) {
                if (auto i = indexOfID(l->pulses, r.itemID)) {
                    t.kind = InspectorTarget::Kind::pulse;
                    t.layerID = l->id;
                    t.index = *i;
                    return t;
                }
            }
        }
        t.kind = InspectorTarget::Kind::layer;
        t.layerID = selectedLayerIDs.first();
        return t;
    }
    return t; // scene
}

std::string mixedSelectionMessage(int kindCount)
{
    return "Selection mixes " + std::to_string(kindCount) +
        " kinds of timeline items. Narrow to a single kind to edit its properties.";
}

std::string multiLayerNote(std::size_t count)
{
    // Joins the count and the note with a middle dot.
    return std::to_string(count) + " layers selected \u00B7 edits apply to all";
}

// ---- scene ----

const std::vector<CanvasPreset>& canvasPresets()
{
    // Function-local static: built once on first call, and the same vector is returned after that.
    static const std::vector<CanvasPreset> presets = {
        {"HD 1080 \u2014 1920\u00D71080", 1920, 1080},    {"HD 720 \u2014 1280\u00D7720", 1280, 720},
        {"4K UHD \u2014 3840\u00D72160", 3840, 2160},     {"Square \u2014 1080\u00D71080", 1080, 1080},
        {"Story 9:16 \u2014 1080\u00D71920", 1080, 1920}, {"Portrait 4:5 \u2014 1080\u00D71350", 1080, 1350},
        {"iPhone \u2014 1170\u00D72532", 1170, 2532},     {"iPad \u2014 2048\u00D72732", 2048, 2732},
    };
    return presets;
}

std::string currentPresetLabel(double width, double height)
{
    // Exact comparison, so 1920×1080 gets the HD 1080 label while 1921×1080 reads "Custom".
    for (const CanvasPreset& p : canvasPresets())
        if (p.width == width && p.height == height)
            return p.label;
    return "Custom";
}

// Any span at any depth whose end lies within epsilon of `from` is moved to end at `to`; span
// starts are left alone.
void stretchTrailingSpans(std::vector<Layer>& layers, double from, double to, double epsilon)
{
    for (Layer& l : layers) {
        for (TimeSpan& s : l.spans)
            if (std::abs(s.end - from) < epsilon)
                s.end = to;
        stretchTrailingSpans(l.children, from, to, epsilon);
    }
}

void setSceneDuration(TweenScene& scene, double seconds)
{
    // NaN and values below 0.1 become 0.1. Spans are stretched only when the scene grows by more
    // than 0.0001 s. For example, going from 5 to 8 moves span ends near 5 (within 0.001) to 8,
    // while shrinking leaves spans as they are.
    const double next = std::isnan(seconds) ? 0.1 : std::max(seconds, 0.1);
    const double old = scene.duration;
    if (std::abs(next - old) > 0.0001 && old < next)
        stretchTrailingSpans(scene.layers, old, next, 0.001);
    scene.duration = next;
}

std::optional<double> latestContentEndTime(const TweenScene& scene)
{
    // Only values above the running maximum count, starting from 0. Content that is all at time 0
    // or earlier therefore yields none.
    double latest = 0;
    bool found = false;
    auto consider = [&](double v) {
        if (v > latest) {
            latest = v;
            found = true;
        }
    };
    forEachLayer(scene.layers, [&](const Layer& l, int) {
        for (const TimeSpan& s : l.spans)
            consider(s.end);
        if (l.kind == LayerKind::video)
            consider(l.videoClip.sceneEnd);
        for (const Keyframe& k : l.keyframes)
            consider(k.time);
        for (const Pulse& p : l.pulses)
            consider(p.time);
    });
    return found ? std::optional<double>(latest) : std::nullopt;
}

double roundThousandth(double x)
{
    // Compares times at millisecond precision; for example, 2.0004 and 2.0 both round to 2.0.
    return roundAway(x * 1000) / 1000;
}

bool contentFitAvailable(const TweenScene& scene)
{
    const auto latest = latestContentEndTime(scene);
    // Fitting to content is offered only when there is content past 0 and its end differs from the
    // duration at millisecond precision.
    return latest && *latest > 0 && roundThousandth(*latest) != roundThousandth(scene.duration);
}

bool playheadFitAvailable(const TweenScene& scene, double playhead)
{
    return playhead > 0 && roundThousandth(playhead) != roundThousandth(scene.duration);
}

std::optional<std::string> sceneNameFromField(const std::string& text)
{
    // The six ASCII whitespace characters are trimmed from both ends; empty or all-blank text
    // gives none, so the caller keeps the old name.
    const auto blank = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    std::size_t b = 0, e = text.size();
    while (b < e && blank(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && blank(static_cast<unsigned char>(text[e - 1])))
        --e;
    if (b == e)
        return std::nullopt;
    return text.substr(b, e - b);
}

// ---- layers ----

bool isMixedAcrossSelection(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selected,
                            const std::function<double(const Layer&)>& read)
{
    // Fewer than two selected layers can never differ.
    if (selected.size() < 2)
        return false;
    return fieldsMixedAcross(selectedLayersInTree(layers, selected), {read}).front();
}

bool layersAllShareName(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selected)
{
    if (selected.size() < 2)
        return true;
    return layersShareName(selectedLayersInTree(layers, selected));
}

namespace {

// Up to this many ids are looked up one by one; more are found in one walk of the tree.
constexpr std::size_t kLookUpSelection = 64;

// Pre-order; false once every id is found.
bool collectSelected(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selected, std::vector<const Layer*>& out)
{
    for (const Layer& layer : layers) {
        if (selected.contains(layer.id)) {
            out.push_back(&layer);
            if (out.size() == selected.size())
                return false;
        }
        if (!layer.children.empty() && !collectSelected(layer.children, selected, out))
            return false;
    }
    return true;
}

} // namespace

std::vector<const Layer*> selectedLayersInTree(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selected)
{
    std::vector<const Layer*> out;
    if (selected.empty())
        return out;
    // Ids that are not found are skipped, so the result can be shorter than the selection.
    if (selected.size() <= kLookUpSelection) {
        for (const Uuid& id : selected)
            if (const Layer* layer = findLayerPtr(layers, id))
                out.push_back(layer);
        return out;
    }
    // Large selections try the top-level match first; the tree walk that follows gives tree order,
    // not selection order.
    if (auto inOrder = selectionInTopLevelOrder(layers, selected))
        return std::move(*inOrder);
    out.reserve(selected.size());
    collectSelected(layers, selected, out);
    return out;
}

std::optional<std::vector<const Layer*>> selectionInTopLevelOrder(const std::vector<Layer>& layers,
                                                                  const OrderedSet<Uuid>& selected)
{
    // The selected ids must appear among the top-level layers either in selection order or in
    // reverse. With layers A, B, C and the selection [C, A], the forward match fails, while
    // backward expects A and then C and returns [A, C]. Both results are in layer order. A
    // selection with any child layer, or one larger than the top level, gives none.
    const std::vector<Uuid>& ids = selected.items();
    const std::size_t k = ids.size();
    if (k == 0 || k > layers.size())
        return std::nullopt;
    // Both directions at once, in one pass (each layer is read once): `forward` holds the layers
    // matched from the first id on, `backward` those matched from the last id back.
    std::vector<const Layer*> forward, backward;
    forward.reserve(k);
    backward.reserve(k);
    for (const Layer& layer : layers) {
        if (forward.size() < k && layer.id == ids[forward.size()])
            forward.push_back(&layer);
        if (backward.size() < k && layer.id == ids[k - 1 - backward.size()])
            backward.push_back(&layer);
    }
    if (forward.size() == k)
        return forward;
    if (backward.size() == k)
        return backward;
    return std::nullopt;
}

std::vector<bool> fieldsMixedAcross(const std::vector<const Layer*>& layers,
                                    const std::vector<std::function<double(const Layer&)>>& fields)
{
    // Each field is compared with the first layer's value. `open` drops a field by swapping it
    // with the last entry as soon as it differs, so it is not read again, and the loop ends early
    // once every field is mixed. For example, x of 10, 10, 20 and y of 5, 5, 5 give {true, false}.
    // A NaN never equals itself, so it marks its field mixed.
    std::vector<bool> mixed(fields.size(), false);
    if (layers.size() < 2 || fields.empty())
        return mixed;
    std::vector<double> first(fields.size());
    std::vector<std::size_t> open(fields.size()); // fields still equal so far
    for (std::size_t f = 0; f < fields.size(); ++f) {
        first[f] = fields[f](*layers.front());
        open[f] = f;
    }
    for (std::size_t i = 1; i < layers.size() && !open.empty(); ++i) {
        const Layer& layer = *layers[i];
        for (std::size_t k = 0; k < open.size();) {
            const std::size_t f = open[k];
            if (!(fields[f](layer) == first[f])) {
                mixed[f] = true;
                open[k] = open.back();
                open.pop_back();
            } else {
                ++k;
            }
        }
    }
    return mixed;
}

bool layersShareName(const std::vector<const Layer*>& layers)
{
    // An empty list or a single layer counts as sharing its name.
    for (std::size_t i = 1; i < layers.size(); ++i)
        if (layers[i]->name != layers.front()->name)
            return false;
    return true;
}

// Clears the auto-naming flag that belongs to the layer's kind, so an explicit name is no longer
// replaced; other kinds have no flag here.
void renameLayer(Layer& layer, const std::string& name)
{
    layer.name = name;
    switch (layer.kind) {
    case LayerKind::cursor:
        layer.nameFollowsCursorVariant = false;
        break;
    case LayerKind::text:
        layer.nameFollowsText = false;
        break;
    case LayerKind::line:
        layer.nameFollowsLineShape = false;
        break;
    case LayerKind::rectangle:
    case LayerKind::ellipse:
        layer.nameFollowsShape = false;
        break;
    default:
        break;
    }
}

// Percent to a 0–1 fraction, so 150 gives 1.0, 50 gives 0.5, and −5 or NaN give 0. NaN fails the
// first test and is caught by the second.
double percentClamp(double percent)
{
    if (percent >= 100)
        return 1.0;
    if (std::isnan(percent))
        return 0;
    return std::max(percent, 0.0) / 100.0;
}

// These are the same cases in which applySizeEdit always keeps the aspect, whatever the lock or
// Shift.
bool sizeLockForced(const Layer& layer)
{
    return layer.kind == LayerKind::cursor || layer.pipRendition ||
        (layer.kind == LayerKind::zoom && layer.zoomType == ZoomType::fullScreen);
}

namespace {

// Looks only at top-level picture-in-picture zooms and their direct children.
const Layer* findPIPParentZoom(const TweenScene& scene, const Uuid& childID)
{
    for (const Layer& l : scene.layers) {
        if (l.kind == LayerKind::zoom && l.zoomType == ZoomType::pictureInPicture &&
            std::any_of(l.children.begin(), l.children.end(), [&](const Layer& c) { return c.id == childID; }))
            return &l;
    }
    return nullptr;
}

} // namespace

void applySizeEdit(TweenScene& scene, const OrderedSet<Uuid>& selected, const SizeEditInput& in)
{
    const AnimatableProperty prop = in.isWidth ? AnimatableProperty::width : AnimatableProperty::height;
    const AnimatableProperty otherProp = in.isWidth ? AnimatableProperty::height : AnimatableProperty::width;
    auto edited = [&](Layer& l) -> double& { return in.isWidth ? l.size.width : l.size.height; };
    auto other = [&](Layer& l) -> double& { return in.isWidth ? l.size.height : l.size.width; };

    // 1. A text layer resized here leaves auto-fit (the row's layer alone).
    mutateLayer(scene.layers, in.layerID, [](Layer& l) {
        if (l.kind == LayerKind::text) {
            l.textAutoFit = false;
            l.textUserResized = true;
        }
    });
    const Layer* found = findLayerPtr(scene.layers, in.layerID);
    // A copy taken after that change; a missing layer is read as a default Layer.
    const Layer layer = found ? *found : Layer();
    const Layer* parent = layer.pipRendition ? findPIPParentZoom(scene, layer.id) : nullptr;
    const std::optional<Layer> parentCopy = parent ? std::optional<Layer>(*parent) : std::nullopt;

    // The ratio is other side over edited side. For example, on a 1920×1080 canvas, a full-screen
    // zoom's width set to 960 gives a height of round(960 × 0.5625) = 540.
    std::optional<double> ratio;
    const bool fullScreenZoom = layer.kind == LayerKind::zoom && layer.zoomType == ZoomType::fullScreen;
    // A full-screen zoom takes the canvas's aspect; both sides must be above 0 (a height of 0 would
    // store an infinite or NaN size).
    if (fullScreenZoom && scene.width > 0 && scene.height > 0)
        ratio = in.isWidth ? scene.height / scene.width : scene.width / scene.height;

    // Shift inverts the lock, so the edit is free when Shift and the lock agree (both on or both
    // off), unless the layer's aspect is forced. The value is at least 1.
    if (!ratio && !fullScreenZoom && layer.kind != LayerKind::cursor && !layer.pipRendition &&
        in.shiftHeld == in.aspectLocked) {
        const double v = std::max(in.newValue, 1.0);
        writeToSelected(scene.layers, selected, [&](Layer& l) { edited(l) = v; });
        upsertHelper(scene.layers, selected, prop, KeyValue::number(v), in.playhead);
    } else {
        // The ratio comes from the picture-in-picture parent's size, then the override, then the
        // gate baseline's layer or the current one. For example, 200×100 with the width set to 300
        // gives a ratio of 0.5 and a height of 150. A zero edited side gives a ratio of 1.
        if (!ratio) {
            if (parentCopy && parentCopy->size.width > 0 && parentCopy->size.height > 0) {
                ratio = in.isWidth ? parentCopy->size.height / parentCopy->size.width
                                   : parentCopy->size.width / parentCopy->size.height;
            } else if (in.ratioOverride) {
                ratio = *in.ratioOverride;
            } else {
                const Layer* base = in.gateBaseline ? findLayerPtr(in.gateBaseline->layers, in.layerID) : nullptr;
                Layer source = base ? *base : layer;
                const double e = edited(source);
                ratio = e > 0 ? other(source) / e : 1.0;
            }
        }
        const double otherValue = std::max(1.0, roundAway(in.newValue * *ratio));
        const double thisValue = std::max(in.newValue, 1.0);
        // A non-finite product (from an infinite override, say) is stored as 1.
        const double safeOther = std::isfinite(otherValue) ? otherValue : 1.0;
        writeToSelected(scene.layers, selected, [&](Layer& l) {
            edited(l) = thisValue;
            other(l) = safeOther;
        });
        upsertHelper(scene.layers, selected, prop, KeyValue::number(thisValue), in.playhead);
        upsertHelper(scene.layers, selected, otherProp, KeyValue::number(safeOther), in.playhead);
    }

    // A picture-in-picture zoom's children follow its aspect.
    if (layer.kind == LayerKind::zoom && layer.zoomType == ZoomType::pictureInPicture) {
        for (Layer& top : scene.layers) {
            if (top.id != in.layerID)
                continue;
            const double r = std::max(top.size.height, 1.0) / std::max(top.size.width, 1.0);
            for (Layer& c : top.children)
                if (c.pipRendition)
                    c.size.height = std::max(1.0, roundAway(r * std::max(c.size.width, 1.0)));
            break;
        }
    }
}

void applyScaleEdit(TweenScene& scene, const OrderedSet<Uuid>& selected, const ScaleEditInput& in)
{
    const AnimatableProperty prop = in.isX ? AnimatableProperty::scaleX : AnimatableProperty::scaleY;
    const AnimatableProperty otherProp = in.isX ? AnimatableProperty::scaleY : AnimatableProperty::scaleX;
    auto edited = [&](Layer& l) -> double& { return in.isX ? l.transform.scaleX : l.transform.scaleY; };
    auto other = [&](Layer& l) -> double& { return in.isX ? l.transform.scaleY : l.transform.scaleX; };
    // NaN and negative scales become 0.
    const double v = std::isnan(in.newValue) ? 0.0 : std::max(in.newValue, 0.0);
    // Unlocked, only the edited axis changes and is keyed.
    if (!in.locked) {
        writeToSelected(scene.layers, selected, [&](Layer& l) { edited(l) = v; });
        upsertHelper(scene.layers, selected, prop, KeyValue::number(v), in.playhead);
        return;
    }
    // Locked, the other axis keeps its ratio to the edited one. For example, scales 2 and 1 with X
    // set to 3 give Y = 3 × 1 / 2 = 1.5. When the edited axis was 0 and there is no override, both
    // axes take the new value.
    double otherValue = v;
    if (in.ratioOverride) {
        otherValue = std::max(v * *in.ratioOverride, 0.0);
    } else {
        const Layer* base = in.gateBaseline ? findLayerPtr(in.gateBaseline->layers, in.layerID) : nullptr;
        if (!base)
            base = findLayerPtr(scene.layers, in.layerID);
        Layer source = base ? *base : Layer();
        const double t = edited(source);
        if (t > 0)
            otherValue = std::max(v * other(source) / t, 0.0);
    }
    writeToSelected(scene.layers, selected, [&](Layer& l) {
        edited(l) = v;
        other(l) = otherValue;
    });
    upsertHelper(scene.layers, selected, prop, KeyValue::number(v), in.playhead);
    upsertHelper(scene.layers, selected, otherProp, KeyValue::number(otherValue), in.playhead);
}

// ---- sections ----

std::vector<LayoutSection> layerEditorLayout(const Layer& layer)
{
    using K = LayerKind;
    std::vector<LayoutSection> out;
    // Every layout starts with the name row; a hotspot returns right after its four sections.
    out.push_back({"", {{"name", "Name"}}});
    if (layer.kind == K::hotspot) {
        out.push_back({"Transform", {{"x", "X"}, {"y", "Y"}}});
        out.push_back({"Size", {{"size", "Width"}}});
        out.push_back({"Cursor", {{"cursorOverride", "Cursor"}}});
        return out;
    }
    const bool zoom = layer.kind == K::zoom;
    if (zoom)
        out.push_back({"Zoom", {{"zoomType", "Type"}, {"zoomHelp", ""}}});

    LayoutSection transform{"Transform", {}};
    const bool cropped = (layer.kind == K::image || layer.kind == K::video) && layer.cropMode == CropMode::manual;
    // Image and video layers under manual crop show cropped-region coordinates in the X and Y
    // rows.
    transform.rows.push_back({cropped ? "croppedX" : "x", "X"});
    transform.rows.push_back({cropped ? "croppedY" : "y", "Y"});
    if (!zoom)
        transform.rows.push_back({"rotation", "Rotation"});
    if (layer.kind == K::group)
        transform.rows.push_back({"scale", "Scale"});
    out.push_back(transform);

    // Freeform and wave lines get no Size section; groups get a Layout section instead of Size.
    const bool freeLine =
        layer.kind == K::line && (layer.lineShape == LineShape::freeform || layer.lineShape == LineShape::wave);
    if (layer.kind == K::group) {
        LayoutSection s{"Layout", {{"groupLayout", "Layout"}}};
        if (layer.groupLayout != GroupLayout::freeform) {
            // The alignment row works across the layout axis, so a horizontal layout aligns
            // vertically.
            s.rows.push_back(
                {"groupAlignment", layer.groupLayout == GroupLayout::horizontal ? "Vert. Align" : "Horiz. Align"});
            s.rows.push_back({"groupGap", "Gap"});
        }
        s.rows.push_back({"groupSizeMode", "Size Mode"});
        // Width and height rows appear only for a fixed-size group.
        if (layer.groupSizeMode == GroupSizeMode::fixed) {
            s.rows.push_back({"groupWidth", "Width"});
            s.rows.push_back({"groupHeight", "Height"});
        }
        out.push_back(s);
    } else if (!freeLine) {
        LayoutSection s{"Size", {{"size", "Width"}}};
        if (layer.kind == K::rectangle || layer.kind == K::text || layer.kind == K::image || layer.kind == K::video)
            s.rows.push_back({"corner", "Corner"});
        if (layer.kind == K::image)
            s.rows.push_back({"resetImageSize", "Reset"});
        out.push_back(s);
    }
    if (layer.kind == K::line) {
        LayoutSection s{"Line", {{"lineShape", "Shape"}}};
        const LineShape sh = layer.lineShape;
        // Arrows and direction appear only for the shapes listed as bendable; each shape adds its
        // own parameter rows.
        const bool bendable = sh == LineShape::freeform || sh == LineShape::arc || sh == LineShape::wave;
        if (bendable)
            s.rows.push_back({"lineArrows", "Arrows"});
        if (sh == LineShape::arc)
            s.rows.push_back({"lineArcBend", "Bend"});
        if (sh == LineShape::wave) {
            s.rows.push_back({"lineWaveFrequency", "Frequency"});
            s.rows.push_back({"lineWaveAmplitude", "Amplitude"});
        }
        if (sh == LineShape::freeform)
            s.rows.push_back({"linePointCount", "Points"});
        if (bendable)
            s.rows.push_back({"lineReverse", "Direction"});
        out.push_back(s);
    }
    if (layer.kind == K::text) {
        out.push_back({"Text",
                       {{"text", "Text"},
                        {"font", "Font"},
                        {"fontSize", "Size"},
                        {"textColor", "Color"},
                        {"textAlignment", "Align"},
                        {"textVerticalAlignment", "V-Align"},
                        {"trim", "Trim"}}});
    }
    // Zoom layers get neither Appearance nor Animation. Kinds not named in the switch still get an
    // Appearance section, but with no rows.
    if (!zoom) {
        LayoutSection a{"Appearance", {}};
        switch (layer.kind) {
        case K::rectangle:
        case K::ellipse:
        case K::path:
        case K::text:
            a.rows = {{"fill", "Fill"}, {"stroke", "Stroke"}, {"opacity", "Opacity"}, {"shadow", "Shadow"}};
            break;
        case K::image:
        case K::video:
            a.rows = {{"stroke", "Stroke"}, {"opacity", "Opacity"}, {"shadow", "Shadow"}, {"crop", "Crop"}};
            if (layer.cropMode == CropMode::automatic)
                a.rows.push_back({"inset", "Inset"});
            else if (layer.cropMode == CropMode::manual)
                a.rows.push_back({"region", "Region"});
            break;
        case K::group:
            a.rows = {{"opacity", "Opacity"}};
            break;
        case K::cursor:
            a.rows = {{"cursorVariant", "Cursor"}, {"opacity", "Opacity"}, {"shadow", "Shadow"}};
            break;
        case K::line:
            a.rows = {{"stroke", "Stroke"}, {"opacity", "Opacity"}, {"shadow", "Shadow"}};
            break;
        case K::gradientField:
            a.rows = {{"colorA", "Color A"},
                      {"colorB", "Color B"},
                      {"warp", "Warp"},
                      {"pulse", "Pulse"},
                      {"opacity", "Opacity"}};
            break;
        default:
            break;
        }
        // The stroke row's "Sides" line, while per-side widths are on.
        const bool perSide = layer.perSideStroke && layer.kind != K::line && layer.kind != K::ellipse;
        for (std::size_t i = 0; i < a.rows.size(); ++i) {
            if (perSide && a.rows[i].id == "stroke") {
                a.rows.insert(a.rows.begin() + std::ptrdiff_t(i) + 1, LayoutRow{"strokeSides", "Sides"});
                break;
            }
        }
        out.push_back(a);
        LayoutSection anim{"Animation", {{"origin", "Origin"}}};
        // Cursor layers get no cursor-override row; only text layers get the blink row.
        if (layer.kind != K::cursor)
            anim.rows.push_back({"cursorOverride", "Cursor"});
        if (layer.kind == K::text)
            anim.rows.push_back({"textCursorBlinks", "Cursor Blink"});
        out.push_back(anim);
    }
    return out;
}

} // namespace knt::inspector
