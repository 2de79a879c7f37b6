#pragma once

// Bringing media into the active scene as undoable edits, and finding linked videos again.

#include "model/Geometry.h"
#include "model/Layer.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

namespace knt {

class EditContext;
class MediaPrompts;

// Turns files into image and video layers, appended in front of the active scene as one undo step
// ("Add Image", "Add Video", "Add <n> Items") and selected. With a point, the layers' centres go
// there; file k of the list (k = index + cascadeOffset) is shifted 20·k points on both axes.
// Unknown kinds are skipped; images that cannot be imported are named in one message; the rest of
// the list still comes in. Nothing built: nothing changes. Returns the ids of the new layers.
std::vector<Uuid> importMediaFiles(EditContext& ctx, MediaPrompts& prompts, const QStringList& paths,
                                   std::optional<Point> at, int cascadeOffset);

// Local files among dropped URLs ("file:" URLs and plain absolute paths); anything else is ignored.
QStringList localFilesFromDrop(const QList<QUrl>& urls);

// Asks for one movie and adds it centred on `at` as "Add Video".
void insertVideoLayer(EditContext& ctx, MediaPrompts& prompts, Point at);
// Asks for images ("Choose images to add to the scene.") and imports them at `at`.
void insertImageLayers(EditContext& ctx, MediaPrompts& prompts, Point at);

// A video layer whose linked file is missing.
struct MissingVideoEntry {
    Uuid layerID;
    std::string layerName;
    std::string path;
};

// Missing videos in depth-first pre-order.
std::vector<MissingVideoEntry> collectMissingVideos(const std::vector<Layer>& layers);
// The relink edit of one layer for a chosen file of duration `duration` seconds.
void relinkLayerToFile(Layer& layer, const std::string& path, double duration);

// The silent pass over the active scene: writes the document only when a path changed, without an
// undo step. Returns whether it wrote.
bool refreshMovedVideos(EditContext& ctx, const std::string& documentFolder);
// The silent pass, then one alert per missing video ("Locate…" / "Skip") and an open dialog; the
// files chosen are relinked as one undo step "Reconnect Video". A chosen file that cannot be opened
// as a movie is refused with a message and its layer stays missing.
void reconnectMissingVideos(EditContext& ctx, MediaPrompts& prompts, const std::string& documentFolder);

} // namespace knt
