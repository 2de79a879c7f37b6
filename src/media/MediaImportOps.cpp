/*
 * Edit operations that bring media into the active scene and reconnect videos whose files have
 * moved. `importMediaFiles` builds layers through `MediaImport`, places or cascades them, and
 * reports image failures. It then adds all built layers in one undoable scene mutation and selects
 * them. `insertVideoLayer` and `insertImageLayers` first ask through the prompts.
 * `refreshMovedVideos` rewrites layers without an undo step, and only when bookmarks actually
 * relinked something. `reconnectMissingVideos` runs that silent refresh first, asks about each
 * video still missing, then applies every accepted file in one "Reconnect Video" step.
 */
#include "media/MediaImportOps.h"

#include "commands/EditContext.h"
#include "media/MediaImport.h"
#include "media/MediaPrompts.h"
#include "model/LayerLookup.h"
#include "render/media/FileBookmark.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace knt {

using MediaImport::roundHalfAway;

std::vector<Uuid> importMediaFiles(EditContext& ctx, MediaPrompts& prompts, const QStringList& paths,
                                   std::optional<Point> at, int cascadeOffset)
{
    if (paths.isEmpty())
        return {};
    // Only the scene's width, height and duration are used from this copy.
    const TweenScene scene = ctx.document().scene();
    const double W = scene.width, H = scene.height, D = scene.duration;

    std::vector<Layer> built;
    QStringList failures;
    bool anyVideo = false;
    for (int i = 0; i < paths.size(); ++i) {
        const std::string path = paths[i].toStdString();
        std::optional<Layer> layer;
        // Files of unknown kind are skipped without any message; only image failures are reported.
        switch (MediaImport::classify(path)) {
        case MediaImport::MediaKind::image: {
            auto result = MediaImport::imageLayer(path, W, H, D);
            if (!result.layer)
                failures << QString::fromStdString(result.error);
            layer = std::move(result.layer);
            break;
        }
        case MediaImport::MediaKind::video:
            layer = MediaImport::videoLayer(path, W, H, D);
            anyVideo = true;
            break;
        case MediaImport::MediaKind::none:
            break;
        }
        if (!layer)
            continue;
        // The cascade index combines the file's place in this list with the caller's offset.
        const int k = i + cascadeOffset;
        if (at) {
            // Centres the layer on the point plus the cascade, e.g. point (500, 300), a 200 × 100
            // layer and k = 1 give x = 500 − 100 + 20 = 420 and y = 300 − 50 + 20 = 270.
            layer->transform.x = roundHalfAway(at->x - layer->size.width / 2 + 20.0 * k);
            layer->transform.y = roundHalfAway(at->y - layer->size.height / 2 + 20.0 * k);
        } else if (k >= 1) {
            layer->transform.x = roundHalfAway(layer->transform.x + 20.0 * k);
            layer->transform.y = roundHalfAway(layer->transform.y + 20.0 * k);
        }
        built.push_back(std::move(*layer));
    }
    // Failures are reported one per line, even when other files imported. The title is singular
    // for exactly one failure.
    if (!failures.isEmpty())
        prompts.inform(failures.size() == 1 ? QStringLiteral("Couldn't Import Image")
                                            : QStringLiteral("Couldn't Import Images"),
                       failures.join('\n'));
    if (built.empty())
        return {};
    // The linked-video notice is offered only when at least one layer was actually built.
    if (anyVideo)
        prompts.showVideoLinkedNoticeIfNeeded();

    // The undo name counts what was built, e.g. one video gives "Add Video" and three files give
    // "Add 3 Items".
    std::string name;
    if (built.size() == 1)
        name = built.front().kind == LayerKind::video ? "Add Video" : "Add Image";
    else
        name = "Add " + std::to_string(built.size()) + " Items";
    // The ids are gathered here because the layers are moved into the scene below.
    std::vector<Uuid> ids;
    OrderedSet<Uuid> selection;
    for (const Layer& layer : built) {
        ids.push_back(layer.id);
        selection.insert(layer.id);
    }
    // One mutation for all layers makes the whole import a single undo step; the new layers are
    // appended on top of the existing ones.
    ctx.mutateScene(name, [&](TweenScene& s) {
        for (Layer& layer : built)
            s.layers.push_back(std::move(layer));
    });
    ctx.setSelectedLayerIDs(selection);
    return ids;
}

QStringList localFilesFromDrop(const QList<QUrl>& urls)
{
    QStringList files;
    for (const QUrl& url : urls) {
        // Non-local URLs and local URLs with an empty path are left out.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files << url.toLocalFile();
    }
    return files;
}

void insertVideoLayer(EditContext& ctx, MediaPrompts& prompts, Point at)
{
    // Only one file may be chosen; a cancelled dialog adds nothing.
    const QStringList chosen =
        prompts.chooseFiles(QStringLiteral("Choose a video to add to the scene."), videoFileFilter(), false);
    if (chosen.isEmpty())
        return;
    const TweenScene scene = ctx.document().scene();
    Layer layer = MediaImport::videoLayer(chosen.front().toStdString(), scene.width, scene.height, scene.duration);
    // The layer is centred on the point with no cascade.
    layer.transform.x = roundHalfAway(at.x - layer.size.width / 2);
    layer.transform.y = roundHalfAway(at.y - layer.size.height / 2);
    const Uuid id = layer.id;
    ctx.mutateScene("Add Video", [&](TweenScene& s) { s.layers.push_back(std::move(layer)); });
    ctx.setSelectedLayerIDs(OrderedSet<Uuid>{id});
}

void insertImageLayers(EditContext& ctx, MediaPrompts& prompts, Point at)
{
    const QStringList chosen =
        prompts.chooseFiles(QStringLiteral("Choose images to add to the scene."), imageFileFilter(), true);
    // An empty choice returns at once inside `importMediaFiles`.
    importMediaFiles(ctx, prompts, chosen, at, 0);
}

namespace {

// The walk is depth-first, listing a parent before its children.
void collectMissing(const std::vector<Layer>& layers, std::vector<MissingVideoEntry>& out)
{
    for (const Layer& layer : layers) {
        if (media::isMissingVideo(layer))
            out.push_back({layer.id, layer.name, layer.videoURL});
        collectMissing(layer.children, out);
    }
}

} // namespace

std::vector<MissingVideoEntry> collectMissingVideos(const std::vector<Layer>& layers)
{
    std::vector<MissingVideoEntry> out;
    collectMissing(layers, out);
    return out;
}

// Worked example: duration 3, a clip with source start 5 and scene span 2–8. The source start is
// past 3, so it resets to 0, and the scene end becomes 2 + max(0.05, min(3 − 0, 6)) = 5.
void relinkLayerToFile(Layer& layer, const std::string& path, double duration)
{
    layer.videoURL = path;
    layer.videoBookmark = media::makeBookmark(path);
    layer.videoDuration = std::isfinite(duration) ? duration : 0; // the document holds finite numbers only
    // Clip arithmetic uses at least 0.05 s, so a NaN or tiny duration still leaves a clip 0.05 s
    // long.
    const double d = (std::isfinite(duration) && duration >= 0.05) ? duration : 0.05;
    VideoClip& clip = layer.videoClip;
    if (clip.sourceStart > d)
        clip.sourceStart = 0;
    clip.sceneEnd = clip.sceneStart + std::max(0.05, std::min(d - clip.sourceStart, clip.sceneEnd - clip.sceneStart));
}

namespace {

// The layers of the scene TweenDocument::scene() gives, without copying them.
const std::vector<Layer>& activeSceneLayers(const TweenDocument& doc)
{
    static const std::vector<Layer> none;
    // With no scenes, a shared static empty list is returned, so the reference stays valid.
    return doc.scenes.empty() ? none : doc.scenes[doc.clampedActiveIndex()].layers;
}

} // namespace

bool refreshMovedVideos(EditContext& ctx, const std::string& documentFolder)
{
    // Only a real change is written, so merely looking (every activation) never marks the document
    // modified.
    // Looked at in place: copying the scene on every activation costs a copy of every layer.
    const std::vector<Layer>& current = activeSceneLayers(ctx.document());
    bool anyVideo = false;
    // When no visited layer is a video, the function returns before copying anything.
    forEachLayer(current, [&](const Layer& l, int) { anyVideo = anyVideo || l.kind == LayerKind::video; });
    if (!anyVideo)
        return false;
    // The relink works on a copy, and the document is written only when that copy changed.
    std::vector<Layer> layers = current;
    if (!media::relinkVideosViaBookmarks(layers, documentFolder))
        return false;
    // The change is written without an undo step.
    ctx.writeWithoutUndo(
        [&](TweenDocument& doc) { doc.modifyScene([&](TweenScene& s) { s.layers = std::move(layers); }); });
    return true;
}

void reconnectMissingVideos(EditContext& ctx, MediaPrompts& prompts, const std::string& documentFolder)
{
    // The silent refresh runs first, so files the bookmarks can find again are never asked about.
    refreshMovedVideos(ctx, documentFolder);
    const auto missing = collectMissingVideos(activeSceneLayers(ctx.document()));
    struct Choice {
        Uuid layerID;
        std::string path;
        double duration;
    };
    std::vector<Choice> choices;
    for (const MissingVideoEntry& entry : missing) {
        const QString name = QString::fromStdString(entry.layerName);
        const QString text = QStringLiteral("Kinetrope can't find the video for “") + name +
            QStringLiteral("”. The last known location was:\n") + QString::fromStdString(entry.path) +
            QStringLiteral("\nWould you like to point Kinetrope at the file now? You can also do "
                           "this later from the layer's right-click menu.");
        // Only the first button, Locate…, continues; any other answer skips this layer.
        if (prompts.alert(QStringLiteral("Can't Find Video File"), text,
                          {QStringLiteral("Locate\u2026"), QStringLiteral("Skip")}) != 0)
            continue;
        const QStringList chosen = prompts.chooseFiles(
            QStringLiteral("Locate the video file for “") + name + QStringLiteral("”."), videoFileFilter(), false);
        if (chosen.isEmpty())
            continue;
        const std::string path = chosen.front().toStdString();
        const double duration = MediaImport::probeVideo(path).duration;
        // NaN means the file could not be opened as a movie. A readable file that reports no
        // length (duration 0) is still accepted.
        if (std::isnan(duration)) {
            prompts.inform(QStringLiteral("Can't Use Video File"),
                           QStringLiteral("“%1” is not a video Kinetrope can read. “%2” stays missing; you can "
                                          "choose another file later with Replace Video… in the layer's "
                                          "right-click menu.")
                               .arg(QFileInfo(chosen.front()).fileName(), name));
            continue;
        }
        choices.push_back({entry.layerID, path, duration});
    }
    // When nothing was chosen, no undo step is created.
    if (choices.empty())
        return;
    // All chosen files are applied in one undo step, each layer found by its id.
    ctx.mutateScene("Reconnect Video", [&](TweenScene& scene) {
        for (const Choice& c : choices)
            mutateLayer(scene.layers, c.layerID, [&](Layer& layer) { relinkLayerToFile(layer, c.path, c.duration); });
    });
}

} // namespace knt
