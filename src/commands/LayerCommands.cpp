/*
 * Layer commands on the active scene: duplicate, delete, select all, group and ungroup, stacking
 * order, hide and lock, timeline reset, inserting, and the properties clipboard. Most of them read
 * the selection from the context and make one mutateScene call with the change as a lambda. The
 * ids gathered inside that lambda then become the new selection after the step. Tree walks go
 * through the sibling helpers, and the group nesting limit is checked on a trial copy before the
 * real edit runs.
 */
#include "commands/LayerCommands.h"

#include "commands/LayerStyleClipboard.h"
#include "model/Interpolation.h"
#include "model/LayerLookup.h"
#include "model/LayerNaming.h"
#include "render/eval/GroupLayout.h"
#include "render/text/FontResolver.h"

#include <QMetaType>

#include <algorithm>
#include <cctype>
#include <iterator>

namespace knt {

namespace {

std::string pluralName(std::size_t count, const char* singular, const char* plural)
{
    // Counts of 0 and 1 both get the singular name.
    return count < 2 ? singular : plural;
}

} // namespace

// ---- duplicate, delete, select all -----------------------------------------------------------

void duplicateInTree(std::vector<Layer>& layers, const IdSet& ids, bool offset, OrderedSet<Uuid>& newIDs)
{
    // Each selected layer is followed directly by its copy: siblings [A, B, C] with B selected
    // become [A, B, B Copy, C]. A selected layer's children are not searched, so a selected child
    // of a selected parent gets no copy of its own. The x and y keyframes of the copy are shifted
    // by the same 20 as its transform, so an animated copy stays offset throughout.
    const double d = offset ? 20 : 0;
    // Rebuilt rather than inserted into, so copying many siblings stays linear.
    std::vector<Layer> result;
    bool copied = false;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (!ids.count(layers[i].id)) {
            if (!layers[i].children.empty())
                duplicateInTree(layers[i].children, ids, offset, newIDs);
            // Before the first match nothing is pushed. The layers before it are moved over in one
            // go when a match appears.
            if (copied)
                result.push_back(std::move(layers[i]));
            continue;
        }
        if (!copied) {
            result.reserve(layers.size() * 2);
            std::move(layers.begin(), layers.begin() + static_cast<std::ptrdiff_t>(i), std::back_inserter(result));
            copied = true;
        }
        Layer copy = regenerateIDs(layers[i]);
        copy.name += " Copy";
        copy.transform.x += d;
        copy.transform.y += d;
        if (d != 0) {
            for (Keyframe& k : copy.keyframes) {
                if (k.property != AnimatableProperty::x && k.property != AnimatableProperty::y)
                    continue;
                if (const double* v = k.value.asNumber())
                    k.value = KeyValue::number(*v + d);
            }
        }
        newIDs.insert(copy.id);
        result.push_back(std::move(layers[i]));
        result.push_back(std::move(copy));
    }
    // When nothing at this level matched, the list stays as it was; only nested children may have
    // changed in place.
    if (copied)
        layers = std::move(result);
}

void duplicateSelected(EditContext& ctx, bool offset)
{
    const OrderedSet<Uuid> selection = ctx.selectedLayerIDs();
    if (selection.empty())
        return;
    const IdSet ids = idSet(selection);
    OrderedSet<Uuid> newIDs;
    ctx.mutateScene(pluralName(selection.size(), "Duplicate Layer", "Duplicate Layers"),
                    [&](TweenScene& scene) { duplicateInTree(scene.layers, ids, offset, newIDs); });
    if (!newIDs.empty())
        ctx.setSelectedLayerIDs(newIDs);
}

void deleteSelected(EditContext& ctx)
{
    const OrderedSet<Uuid> selection = ctx.selectedLayerIDs();
    if (selection.empty())
        return;
    const std::vector<Layer>& layers = activeScene(ctx).layers;
    for (const Uuid& id : selection) {
        const Layer* layer = findLayerPtr(layers, id);
        // A single selected layer with a pipRendition blocks the whole delete with a beep, and
        // nothing is removed.
        if (layer && layer->pipRendition) {
            ctx.beep();
            return;
        }
    }
    const IdSet ids = idSet(selection);
    ctx.mutateScene(pluralName(selection.size(), "Delete Layer", "Delete Layers"),
                    [&](TweenScene& scene) { removeFromTree(scene.layers, ids); });
    ctx.setSelectedLayerIDs({});
}

void selectAllLayers(EditContext& ctx)
{
    OrderedSet<Uuid> all;
    // Only top-level layers are collected; nested layers are not selected.
    for (const Layer& layer : activeScene(ctx).layers)
        all.insert(layer.id);
    ctx.setSelectedLayerIDs(all);
}

// ---- group and ungroup -----------------------------------------------------------------------

void groupSelection(EditContext& ctx)
{
    const OrderedSet<Uuid> selection = ctx.selectedLayerIDs();
    if (selection.empty())
        return;
    const IdSet ids = idSet(selection);
    std::optional<Uuid> groupID;
    const auto group = [&](std::vector<Layer>& layers) {
        withSiblingsArray(ids, layers, [&](std::vector<Layer>& list) {
            // f is the index of the last selected layer in this list, and k counts every selected
            // id. The group goes where that last layer lands once the others are taken out. For
            // [A, B, C, D] with B and D selected, f is 3 and rest is [A, C], so the group goes in
            // at 2, giving [A, C, Group(B, D)]. The min keeps the position within rest.
            const std::size_t k = ids.size();
            std::size_t f = 0;
            for (std::size_t i = list.size(); i-- > 0;) {
                if (ids.count(list[i].id)) {
                    f = i;
                    break;
                }
            }
            Layer group;
            group.kind = LayerKind::group;
            group.name = "Group";
            group.fill = ColorRGBA{0, 0, 0, 0};
            std::vector<Layer> rest;
            rest.reserve(list.size() - k);
            for (Layer& layer : list) {
                if (ids.count(layer.id))
                    group.children.push_back(std::move(layer));
                else
                    rest.push_back(std::move(layer));
            }
            const std::size_t at = std::min(f + 1 - k, rest.size());
            groupID = group.id;
            rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), std::move(group));
            list = std::move(rest);
        });
    };
    // A group one level deeper than the file format holds could never be saved: refuse it.
    std::vector<Layer> trial = activeScene(ctx).layers;
    group(trial);
    if (nestsTooDeep(trial)) {
        ctx.beep();
        return;
    }
    groupID.reset();
    ctx.mutateScene("Group", [&](TweenScene& scene) { group(scene.layers); });
    if (groupID)
        ctx.setSelectedLayerIDs({*groupID});
}

// The loop runs backwards, so children spliced in at i never shift the indices still to be
// visited, and the freed children are not searched again. Each child takes the group's scale,
// rotation and position as resolved at time t, around the centre of the laid-out children's bounds
// (the origin when there are none). Only the child's static transform and size change; its
// keyframes stay as they were.
void ungroupHelper(std::vector<Layer>& layers, const IdSet& ids, double t, OrderedSet<Uuid>& freed)
{
    for (std::size_t i = layers.size(); i-- > 0;) {
        Layer& l = layers[i];
        if (ids.count(l.id) && l.kind == LayerKind::group) {
            const Layer r = Interpolation::resolve(l, t);
            const std::vector<Layer> laidOut =
                layoutChildren(r.children, r.groupLayout, r.groupGap, r.groupAlignment, t);
            const NullableRect bounds = aabb(laidOut, t);
            const Point anchor = bounds ? Point{midX(*bounds), midY(*bounds)} : Point{0, 0};
            std::vector<Layer> children = std::move(l.children);
            for (Layer& c : children) {
                auto placed =
                    std::find_if(laidOut.begin(), laidOut.end(), [&](const Layer& p) { return p.id == c.id; });
                const Layer& p = placed != laidOut.end() ? *placed : c;
                const Layer m = applyGroupTransform(p, Size{r.transform.scaleX, r.transform.scaleY},
                                                    r.transform.rotation, anchor, Point{r.transform.x, r.transform.y});
                c.transform.x = m.transform.x;
                c.transform.y = m.transform.y;
                c.transform.rotation = m.transform.rotation;
                c.transform.scaleX = m.transform.scaleX;
                c.transform.scaleY = m.transform.scaleY;
                c.size = m.size;
                freed.insert(c.id);
            }
            layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(i));
            layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(i), std::make_move_iterator(children.begin()),
                          std::make_move_iterator(children.end()));
        } else if (!l.children.empty()) {
            ungroupHelper(l.children, ids, t, freed);
        }
    }
}

void ungroupSelection(EditContext& ctx)
{
    const OrderedSet<Uuid> selection = ctx.selectedLayerIDs();
    if (selection.empty())
        return;
    const IdSet ids = idSet(selection);
    // Ungrouping bakes in the group's transform at the playhead, so the result depends on the
    // current time.
    const double t = ctx.playhead();
    OrderedSet<Uuid> freed;
    ctx.mutateScene("Ungroup", [&](TweenScene& scene) { ungroupHelper(scene.layers, ids, t, freed); });
    if (!freed.empty())
        ctx.setSelectedLayerIDs(freed);
}

// ---- stacking order --------------------------------------------------------------------------

namespace {

void moveSelectedBy(EditContext& ctx, int step, const char* name)
{
    if (ctx.selectedLayerIDs().empty())
        return;
    // Only the first selected layer moves. Later positions in a list are further to the front,
    // which is why +1 is Bring Forward.
    const Uuid id = ctx.selectedLayerIDs().first();
    ctx.mutateScene(name, [&](TweenScene& scene) { swapInTree(scene.layers, id, step); });
}

// Only top-level layers are found, so Bring to Front and Send to Back do nothing for a nested
// layer.
std::optional<std::size_t> topLevelIndex(const EditContext& ctx, const Uuid& id)
{
    const std::vector<Layer>& layers = activeScene(ctx).layers;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].id == id)
            return i;
    }
    return std::nullopt;
}

} // namespace

void bringForward(EditContext& ctx)
{
    moveSelectedBy(ctx, +1, "Bring Forward");
}

void sendBackward(EditContext& ctx)
{
    moveSelectedBy(ctx, -1, "Send Backward");
}

void bringToFront(EditContext& ctx)
{
    if (ctx.selectedLayerIDs().empty())
        return;
    const Uuid id = ctx.selectedLayerIDs().first();
    const auto i = topLevelIndex(ctx, id);
    // A layer already at the front returns early, because mutate records a step even when nothing
    // changes.
    if (!i || *i + 1 == activeScene(ctx).layers.size())
        return;
    ctx.mutateScene("Bring to Front", [&](TweenScene& scene) {
        // The layer is looked up again inside the edit, which runs on the document that mutate
        // hands it.
        auto it = std::find_if(scene.layers.begin(), scene.layers.end(), [&](const Layer& l) { return l.id == id; });
        if (it != scene.layers.end())
            std::rotate(it, it + 1, scene.layers.end());
    });
}

void sendToBack(EditContext& ctx)
{
    if (ctx.selectedLayerIDs().empty())
        return;
    const Uuid id = ctx.selectedLayerIDs().first();
    const auto i = topLevelIndex(ctx, id);
    if (!i || *i == 0)
        return;
    ctx.mutateScene("Send to Back", [&](TweenScene& scene) {
        auto it = std::find_if(scene.layers.begin(), scene.layers.end(), [&](const Layer& l) { return l.id == id; });
        // [A, B, C] with C gives [C, A, B].
        if (it != scene.layers.end())
            std::rotate(scene.layers.begin(), it, it + 1);
    });
}

// ---- hide, lock, reset timeline --------------------------------------------------------------

namespace {

void toggleFlag(EditContext& ctx, bool Layer::*flag, const char* onName, const char* offName)
{
    const OrderedSet<Uuid> selection = ctx.selectedLayerIDs();
    if (selection.empty())
        return;
    const Layer* first = findLayerPtr(activeScene(ctx).layers, selection.first());
    if (!first)
        return;
    // The new value and the step name both come from the first selected layer. If it is hidden and
    // the others are shown, all of them are shown, under "Show Layers".
    const bool value = !(first->*flag);
    ctx.mutateScene(first->*flag ? offName : onName, [&](TweenScene& scene) {
        for (const Uuid& id : selection)
            mutateLayerInScene(scene.layers, id, [&](Layer& layer) { layer.*flag = value; });
    });
}

} // namespace

void toggleHideForSelection(EditContext& ctx)
{
    toggleFlag(ctx, &Layer::isHidden, "Hide Layers", "Show Layers");
}

void toggleLockForSelection(EditContext& ctx)
{
    toggleFlag(ctx, &Layer::isLocked, "Lock Layers", "Unlock Layers");
}

void resetTimelineForSelection(EditContext& ctx)
{
    const OrderedSet<Uuid> selection = ctx.selectedLayerIDs();
    if (selection.empty())
        return;
    ctx.mutateScene(pluralName(selection.size(), "Reset Timeline", "Reset Timelines"), [&](TweenScene& scene) {
        for (const Uuid& id : selection) {
            mutateLayerInScene(scene.layers, id, [](Layer& layer) {
                layer.spans.clear();
                layer.pulses.clear();
                layer.keyframes.clear();
                if (layer.kind == LayerKind::video) {
                    // The clip is restored to the full movie: videoDuration when it is positive,
                    // otherwise the clip's current sceneEnd.
                    const double d = layer.videoDuration > 0 ? layer.videoDuration : layer.videoClip.sceneEnd;
                    layer.videoClip.sceneStart = 0;
                    layer.videoClip.sceneEnd = d;
                    layer.videoClip.sourceStart = 0;
                    layer.videoClip.endBehavior = VideoEndBehavior::end;
                }
            });
        }
    });
}

// ---- insert ------------------------------------------------------------------------------------

std::string capitalisedKindName(LayerKind kind)
{
    // The first character is upper-cased and the rest lower-cased, for the step name "Add …" and
    // the default layer name.
    std::string name(toRaw(kind));
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        name[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return name;
}

std::optional<Layer> makeInsertedLayer(LayerKind kind, Point at, const std::vector<Layer>& sceneLayers,
                                       const std::string& defaultFont)
{
    // Image and video layers need a file or a movie, so insertLayer hands them to the context's
    // services instead.
    if (kind == LayerKind::image || kind == LayerKind::video)
        return std::nullopt;
    Layer layer;
    // The size defaults to 200 × 200 for any kind without its own case.
    Size size{200, 200};
    switch (kind) {
    case LayerKind::rectangle:
        layer.cornerRadius = 12;
        break;
    case LayerKind::text:
        seedTextLayer(layer, sceneLayers, defaultFont);
        size = {200, 60};
        break;
    case LayerKind::cursor:
        size = {32, 32};
        break;
    case LayerKind::line:
        size = {200, 80};
        // The line runs horizontally through the middle of its 200 × 80 box.
        layer.linePoints = {Point{0, 40}, Point{200, 40}};
        layer.fill = ColorRGBA{0, 0, 0, 0};
        layer.stroke = ColorRGBA{0.1, 0.1, 0.15, 1.0};
        layer.strokeWidth = 3;
        layer.lineArrowStart = false;
        layer.lineArrowEnd = true;
        layer.lineCurved = false;
        break;
    case LayerKind::hotspot:
        size = {160, 100};
        break;
    case LayerKind::zoom:
        size = {320, 200};
        break;
    default:
        break;
    }
    layer.kind = kind;
    layer.size = size;
    const std::string word = capitalisedKindName(kind);
    layer.name = word + " " + std::to_string(nextLayerNumber(word, sceneLayers));
    // The layer is centred on at: a 200 × 60 text layer at (500, 300) gets x 400 and y 270.
    layer.transform.x = at.x - size.width / 2;
    layer.transform.y = at.y - size.height / 2;
    return layer;
}

namespace {

void appendAndSelect(EditContext& ctx, Layer layer, const std::string& name)
{
    const Uuid id = layer.id;
    ctx.mutateScene(name, [&](TweenScene& scene) { scene.layers.push_back(std::move(layer)); });
    ctx.setSelectedLayerIDs({id});
}

std::string defaultFontName(EditContext& ctx)
{
    // A font counts as available only when the resolver finds it by PostScript name or by family.
    return resolvedDefaultFont(ctx.preferences(), 32, [](const std::string& name, double) {
        const FontSource source = FontResolver::shared().resolve(name).source;
        return source == FontSource::postScriptName || source == FontSource::family;
    });
}

} // namespace

void insertLayer(EditContext& ctx, LayerKind kind, Point at)
{
    if (kind == LayerKind::image) {
        const QStringList files = ctx.chooseImageFiles(QStringLiteral("Choose images to add to the scene."));
        // A cancelled file dialog returns no files, and then nothing is imported.
        if (!files.isEmpty())
            ctx.importMediaFiles(files, at, 0);
        return;
    }
    if (kind == LayerKind::video) {
        ctx.insertVideoLayer(at);
        return;
    }
    // The default font is resolved only for text layers.
    const std::string font = kind == LayerKind::text ? defaultFontName(ctx) : std::string();
    std::optional<Layer> layer = makeInsertedLayer(kind, at, activeScene(ctx).layers, font);
    if (!layer)
        return;
    appendAndSelect(ctx, std::move(*layer), "Add " + capitalisedKindName(kind));
}

void insertCursorLayer(EditContext& ctx, CursorVariant variant, Point at)
{
    Layer layer;
    layer.kind = LayerKind::cursor;
    layer.cursorVariant = variant;
    layer.nameFollowsCursorVariant = true;
    layer.name = std::string(label(variant));
    layer.size = {32, 32};
    layer.transform.x = at.x - 16;
    layer.transform.y = at.y - 16;
    appendAndSelect(ctx, std::move(layer), "Add Cursor");
}

void handleInsertLayerOfKind(EditContext& ctx, const QVariantMap& userInfo)
{
    const QVariant kindValue = userInfo.value(QStringLiteral("kind"));
    // A "kind" that is not a LayerKind value does nothing. The layer is placed at the scene's
    // centre.
    if (kindValue.metaType() != QMetaType::fromType<LayerKind>())
        return;
    const LayerKind kind = kindValue.value<LayerKind>();
    const TweenScene& scene = activeScene(ctx);
    const Point centre{scene.width * 0.5, scene.height * 0.5};
    const QVariant variantValue = userInfo.value(QStringLiteral("cursorVariant"));
    // Without a typed cursorVariant, a cursor goes through insertLayer as a plain cursor layer.
    if (kind == LayerKind::cursor && variantValue.metaType() == QMetaType::fromType<CursorVariant>()) {
        insertCursorLayer(ctx, variantValue.value<CursorVariant>(), centre);
        return;
    }
    insertLayer(ctx, kind, centre);
}

// ---- properties clipboard --------------------------------------------------------------------

void copyProperties(EditContext& ctx)
{
    const std::vector<Layer>& layers = activeScene(ctx).layers;
    for (const Uuid& id : ctx.selectedLayerIDs()) {
        // The first selected id that resolves to a layer is the one copied; when none resolves,
        // the clipboard is left unchanged.
        if (const Layer* layer = findLayerPtr(layers, id)) {
            LayerStyleClipboard::shared().setSnapshot(LayerStyleSnapshot(*layer));
            return;
        }
    }
}

void pasteProperties(EditContext& ctx, bool includePositionAndSize)
{
    // Without a snapshot or a selection, no step is recorded.
    const std::optional<LayerStyleSnapshot> snapshot = LayerStyleClipboard::shared().snapshot();
    if (!snapshot)
        return;
    const OrderedSet<Uuid> selection = ctx.selectedLayerIDs();
    if (selection.empty())
        return;
    ctx.mutateScene(includePositionAndSize ? "Paste Properties + Position & Size" : "Paste Properties",
                    [&](TweenScene& scene) {
                        for (const Uuid& id : selection)
                            mutateLayerInScene(scene.layers, id,
                                               [&](Layer& layer) { snapshot->apply(layer, includePositionAndSize); });
                    });
}

} // namespace knt
