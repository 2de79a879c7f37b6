/*
 * Opens, commits and cancels a crop editing session on one layer, and derives an automatic crop
 * from a preview. openCropEditor reads the layer id and the freshToggle flag from userInfo and
 * records the active scene in the session. For a fresh toggle it also writes a full manual crop
 * live. commitCropEditor writes the chosen rectangle live and commits against that snapshot.
 * cancelCropEditor restores the snapshot only for a session opened from a fresh toggle. Crop
 * rectangles are fractions of the layer's box.
 */
#include "commands/CropEdit.h"

#include "commands/CropRules.h"
#include "commands/LayerTree.h"
#include "model/LayerLookup.h"
#include "render/media/BlackKey.h"

#include <algorithm>

#include <QMetaType>

namespace knt {

bool layerExistsInTree(const Uuid& id, const std::vector<Layer>& layers)
{
    return findLayerPtr(layers, id) != nullptr;
}

void enableManualCropInTree(std::vector<Layer>& layers, const Uuid& id)
{
    // Manual mode turns the black key off, and the full unit rectangle shows the whole layer at
    // first.
    mutateAnyLayer(layers, id, [](Layer& layer) {
        layer.cropMode = CropMode::manual;
        layer.blackKey = false;
        layer.cropRect = {0, 0, 1, 1};
    });
}

void applyCropRectInTree(std::vector<Layer>& layers, const Uuid& id, const Rect& rect)
{
    mutateAnyLayer(layers, id, [&](Layer& layer) {
        layer.cropMode = CropMode::manual;
        layer.blackKey = false;
        layer.cropRect = rect;
    });
}

std::optional<CropEditorSession> openCropEditor(EditContext& ctx, const QVariantMap& userInfo)
{
    const QVariant idValue = userInfo.value(QStringLiteral("layerID"));
    // A missing key or a value of another type opens nothing.
    if (idValue.metaType() != QMetaType::fromType<Uuid>())
        return std::nullopt;
    const Uuid id = idValue.value<Uuid>();
    const TweenScene& scene = activeScene(ctx);
    if (!layerExistsInTree(id, scene.layers))
        return std::nullopt;
    const QVariant freshValue = userInfo.value(QStringLiteral("freshToggle"));
    // An absent or non-bool freshToggle counts as false.
    const bool fresh = freshValue.metaType() == QMetaType::fromType<bool>() && freshValue.toBool();
    // The session is built before the live write, so openSnapshot comes from the scene as it was
    // before the toggle.
    CropEditorSession session{id, scene, fresh};
    if (fresh)
        ctx.liveWrite(
            [&](TweenDocument& doc) { doc.modifyScene([&](TweenScene& s) { enableManualCropInTree(s.layers, id); }); });
    return session;
}

void commitCropEditor(EditContext& ctx, const CropEditorSession& session, const Rect& rect)
{
    ctx.liveWrite([&](TweenDocument& doc) {
        // If no scene has the snapshot's id, nothing is written, but the commit below still runs.
        if (TweenScene* scene = doc.findScene(session.openSnapshot.id))
            applyCropRectInTree(scene->layers, session.layerID, rect);
    });
    ctx.commit("Edit Crop", session.openSnapshot);
}

void cancelCropEditor(EditContext& ctx, const CropEditorSession& session)
{
    // Only a fresh toggle wrote to the scene when the session opened, so other sessions have
    // nothing to undo.
    if (!session.openedFromFreshToggle)
        return;
    ctx.liveWrite([&](TweenDocument& doc) {
        if (TweenScene* scene = doc.findScene(session.openSnapshot.id))
            *scene = session.openSnapshot;
    });
}

std::optional<Rect> autoCropRect(const QImage& preview)
{
    if (preview.isNull())
        return std::nullopt;
    const std::optional<QRectF> box = media::detectWindowBBox(preview);
    if (!box)
        return std::nullopt;
    const double w = std::max(preview.width(), 1);
    const double h = std::max(preview.height(), 1);
    // Example: a 200×100 preview with box (20, 10, 100, 50) gives (0.1, 0.1, 0.5, 0.5). The origin
    // is kept at 0 or above and the sides at 1 or below before sanitizedCrop.
    return sanitizedCrop({std::max(box->left() / w, 0.0), std::max(box->top() / h, 0.0),
                          std::min(box->width() / w, 1.0), std::min(box->height() / h, 1.0)});
}

} // namespace knt
