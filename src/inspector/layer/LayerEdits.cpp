/*
 * Applies inspector edits to layers in place, on a TweenScene or on a single Layer. The
 * selection-based edits write each selected layer's stored value through writeToSelected and then
 * key the same property at the playhead through upsertHelper. Fixing a group's bounds measures it
 * as if its size followed its children and bakes that box into its transform, size and children.
 */
#include "inspector/layer/LayerEdits.h"

#include "inspector/shared/InspectorEdits.h"
#include "model/Enums.h"
#include "model/LayerLookup.h"
#include "render/eval/GroupLayout.h"

#include <algorithm>
#include <cmath>

namespace knt::inspector {

namespace {

// Whether the stored size decides how big the layer is drawn.
bool sizeSetsDrawing(const Layer& l)
{
    // An auto-fitting text, a dynamic group or a freeform line with points takes its drawn size
    // from elsewhere.
    if (l.kind == LayerKind::text && l.textAutoFit)
        return false;
    if (l.kind == LayerKind::group && l.groupSizeMode == GroupSizeMode::dynamic)
        return false;
    if (l.kind == LayerKind::line && l.lineShape == LineShape::freeform && !l.linePoints.empty())
        return false;
    return true;
}

} // namespace

void seedFixedGroupBounds(TweenScene& scene, const OrderedSet<Uuid>& selected, double playhead)
{
    for (const Uuid& id : selected) {
        Layer* group = findLayerPtr(scene.layers, id);
        if (!group || group->kind != LayerKind::group)
            continue;
        // The bounds it had while its size followed its children.
        Layer dynamic = *group;
        dynamic.groupSizeMode = GroupSizeMode::dynamic;
        const NullableRect r = groupVisualAABB(dynamic, playhead);
        // Skips groups with no bounds or a width or height that is not positive, NaN included.
        if (!r || !(r->width > 0) || !(r->height > 0))
            continue;
        const double x0 = group->transform.x, y0 = group->transform.y;
        const double sx = group->transform.scaleX, sy = group->transform.scaleY;
        group->transform.x = r->x;
        group->transform.y = r->y;
        group->transform.scaleX = 1;
        group->transform.scaleY = 1;
        group->size = {r->width, r->height};
        for (Layer& child : group->children) {
            // Keeps each child where it was drawn. Example: x0 = 100, sx = 2, r.x = 90, child at
            // 10 gives 2·10 − (90 − 100) = 30, and 90 + 30 = 120 = 100 + 2·10.
            child.transform.x = sx * child.transform.x - (r->x - x0);
            child.transform.y = sy * child.transform.y - (r->y - y0);
            // The drawn size grows by the former scale once: on the size where it draws the
            // layer, else on its scale factors.
            if (sizeSetsDrawing(child)) {
                child.size.width *= sx;
                child.size.height *= sy;
            } else {
                child.transform.scaleX *= sx;
                child.transform.scaleY *= sy;
            }
        }
    }
}

std::pair<double, double> originCellAnchor(const Layer& layer, int col, int row)
{
    if (layer.cropMode == CropMode::manual && (layer.kind == LayerKind::image || layer.kind == LayerKind::video)) {
        const Rect& r = layer.cropRect;
        // The crop is clamped into 0 to 1, with right never left of left and bottom never above
        // top. Example: x 0.2, width 0.5, column 2 gives 0.7.
        const double left = std::max(std::min(r.x, 1.0), 0.0);
        const double top = std::max(std::min(r.y, 1.0), 0.0);
        const double right = std::max(std::min(r.x + r.width, 1.0), left);
        const double bottom = std::max(std::min(r.y + r.height, 1.0), top);
        const double x = col == 0 ? left : col == 1 ? (left + right) * 0.5 : right;
        const double y = row == 0 ? top : row == 1 ? (top + bottom) * 0.5 : bottom;
        return {x, y};
    }
    // Otherwise cells map to 0, 0.5 and 1 along each axis.
    return {col / 2.0, row / 2.0};
}

void applyZoomType(Layer& layer, ZoomType type)
{
    const ZoomType old = layer.zoomType;
    layer.zoomType = type;
    // The type is stored first, so an unchanged type returns with nothing else done.
    if (old == type)
        return;
    if (old == ZoomType::fullScreen && type == ZoomType::pictureInPicture) {
        Layer pip;
        pip.kind = LayerKind::rectangle;
        pip.name = "PIP";
        pip.pipRendition = true;
        // About 60% of the width, at least 240; the height keeps the aspect, at least 135.
        // Example: 1920×1080 gives 1152×648.
        const double w = std::max(240.0, std::round(0.6 * layer.size.width));
        const double h = std::max(135.0, std::round(w * layer.size.height / std::max(layer.size.width, 1.0)));
        pip.size = {w, h};
        pip.transform = Transform{};
        // Placed 24 points right of the layer's right edge.
        pip.transform.x = layer.transform.x + layer.size.width + 24;
        pip.transform.y = layer.transform.y;
        pip.fill = {0.08, 0.08, 0.1, 1};
        pip.stroke = {1, 1, 1, 0.6};
        pip.strokeWidth = 1;
        pip.cornerRadius = 6;
        layer.children.push_back(std::move(pip));
    } else if (type == ZoomType::fullScreen) {
        // Any change to full screen drops every child.
        layer.children.clear();
    }
}

void applyCursorVariant(TweenScene& scene, const OrderedSet<Uuid>& selected, CursorVariant variant, double playhead)
{
    writeToSelected(scene.layers, selected, [&](Layer& l) {
        // Only cursor layers whose name follows the variant are renamed; every selected layer gets
        // the variant.
        if (l.kind == LayerKind::cursor && l.nameFollowsCursorVariant)
            l.name = std::string(label(variant));
        l.cursorVariant = variant;
    });
    upsertHelper(scene.layers, selected, AnimatableProperty::cursorVariant,
                 KeyValue(KeyValue::Variant(std::in_place_index<5>, variant)), playhead);
}

void applyFontPick(TweenScene& scene, const OrderedSet<Uuid>& selected, const std::string& fontName,
                   std::optional<double> size, double playhead)
{
    writeToSelected(scene.layers, selected, [&](Layer& l) {
        l.fontName = fontName;
        if (size)
            l.fontSize = *size;
    });
    upsertHelper(scene.layers, selected, AnimatableProperty::fontName, KeyValue::fontName(fontName), playhead);
    // A pick without a size keys only the font name.
    if (size)
        upsertHelper(scene.layers, selected, AnimatableProperty::fontSize, KeyValue::number(*size), playhead);
}

} // namespace knt::inspector
