#include "commands/LayerClipboard.h"

#include "commands/LayerCommands.h"
#include "commands/LayerTree.h"
#include "model/DocumentFile.h"
#include "model/Json.h"
#include "render/media/BlackKey.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <string_view>

namespace knt {

namespace {

// The last payload this process wrote, with the layers it was written from. Reading a large
// payload back takes far longer than comparing its bytes, and a paste usually follows a copy in
// the same process: it gets the layers themselves, which are what reading the payload gives (the
// document's layers always pass the writer's checks, and the writer and reader round-trip them).
struct CopiedPayload {
    QByteArray payload;
    std::vector<Layer> layers;
};
std::optional<CopiedPayload>& lastCopied()
{
    static std::optional<CopiedPayload> copied; // main thread
    return copied;
}

void collectTopmostSelected(const std::vector<Layer>& layers, const IdSet& ids, std::vector<Layer>& out)
{
    for (const Layer& layer : layers) {
        if (ids.count(layer.id))
            out.push_back(layer);
        else if (!layer.children.empty())
            collectTopmostSelected(layer.children, ids, out);
    }
}

} // namespace

std::vector<Layer> layersToCopy(const EditContext& ctx)
{
    std::vector<Layer> out;
    const IdSet ids = idSet(ctx.selectedLayerIDs());
    if (!ids.empty())
        collectTopmostSelected(activeScene(ctx).layers, ids, out);
    return out;
}

std::optional<Layer> layerFromClipboardImage(const QMimeData& mime, double sceneWidth, double sceneHeight)
{
    QByteArray data;
    for (const char* type : {"image/png", "image/jpeg", "image/tiff"}) {
        if (mime.hasFormat(QString::fromLatin1(type))) {
            data = mime.data(QString::fromLatin1(type));
            break;
        }
    }
    if (data.isEmpty()) {
        if (!mime.hasImage())
            return std::nullopt;
        const QImage image = qvariant_cast<QImage>(mime.imageData());
        if (image.isNull())
            return std::nullopt;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return std::nullopt;
    }
    if (data.isEmpty() || data.size() > kMaxClipboardPayload)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    const QImage decoded = media::decodeImageBytes(bytes);
    if (decoded.isNull())
        return std::nullopt;

    Layer layer;
    layer.kind = LayerKind::image;
    layer.name = "Pasted Image";
    layer.imageData = makeSharedBytes(std::move(bytes));
    layer.fill = ColorRGBA{0, 0, 0, 0};
    layer.cornerRadius = 0;
    const double w = decoded.width();
    const double h = decoded.height();
    if (w <= sceneWidth) {
        layer.size = {std::max(w, 1.0), std::max(h, 1.0)};
    } else {
        const double s = sceneWidth / w;
        layer.size = {std::max(w * s, 1.0), std::max(h * s, 1.0)};
    }
    layer.transform.x = (sceneWidth - layer.size.width) / 2;
    layer.transform.y = (sceneHeight - layer.size.height) / 2;
    return layer;
}

void copySelection(EditContext& ctx)
{
    QClipboard* clipboard = ctx.clipboard();
    if (!clipboard)
        return;
    std::vector<Layer> layers = layersToCopy(ctx);
    if (layers.empty())
        return;
    std::optional<QByteArray> payload = encodeClipboardLayers(layers);
    if (!payload)
        return;
    lastCopied() = CopiedPayload{*payload, std::move(layers)};
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kLayersMimeType), *payload);
    clipboard->setMimeData(mime);
}

void cutSelection(EditContext& ctx)
{
    copySelection(ctx);
    deleteSelected(ctx);
}

void pasteSelection(EditContext& ctx)
{
    QClipboard* clipboard = ctx.clipboard();
    if (!clipboard)
        return;
    const QMimeData* mime = clipboard->mimeData();
    if (!mime)
        return;
    // The layers to paste: those this process copied last when the clipboard still holds what it
    // wrote (copied once more, straight into the scene), else the payload read anew (moved).
    const std::vector<Layer>* copied = nullptr;
    std::optional<std::vector<Layer>> read;
    if (mime->hasFormat(QString::fromLatin1(kLayersMimeType))) {
        const QByteArray payload = mime->data(QString::fromLatin1(kLayersMimeType));
        const std::optional<CopiedPayload>& last = lastCopied();
        // The clipboard usually hands back the very bytes it was given: no need to compare them.
        if (last && last->payload.size() == payload.size() &&
            (last->payload.constData() == payload.constData() || last->payload == payload))
            copied = &last->layers;
        else
            read = decodeClipboardLayers(payload);
    }
    const std::vector<Layer>* source = copied ? copied : read ? &*read : nullptr;
    if (source && !source->empty()) {
        // The pasted layers land at the top level; layers nested deeper than a file holds are refused.
        if (nestsTooDeep(*source)) {
            ctx.beep();
            return;
        }
        OrderedSet<Uuid> newIDs;
        newIDs.reserve(source->size());
        ctx.mutateScene("Paste", [&](TweenScene& scene) {
            // One block for the scene's layers and the pasted ones (thousands of layers at a time).
            reserveLarge(scene.layers, scene.layers.size() + source->size());
            for (std::size_t i = 0; i < source->size(); ++i) {
                Layer& layer =
                    read ? scene.layers.emplace_back(std::move((*read)[i])) : scene.layers.emplace_back((*source)[i]);
                regenerateIDsInPlace(layer);
                layer.transform.x += 20;
                layer.transform.y += 20;
                newIDs.insert(layer.id);
            }
        });
        ctx.setSelectedLayerIDs(newIDs);
        return;
    }
    const TweenScene& scene = activeScene(ctx);
    std::optional<Layer> image = layerFromClipboardImage(*mime, scene.width, scene.height);
    if (!image)
        return;
    const Uuid id = image->id;
    ctx.mutateScene("Paste Image", [&](TweenScene& s) { s.layers.push_back(std::move(*image)); });
    ctx.setSelectedLayerIDs({id});
}

} // namespace knt
