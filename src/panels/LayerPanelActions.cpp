// The layer panel's add actions (toolbar, palette, hub) and the replacement of a layer's image or video.
#include "panels/LayerPanel.h"

#include "commands/LayerCommands.h"
#include "commands/LayerStyleClipboard.h"
#include "commands/LayerTree.h"
#include "core/CommandHub.h"
#include "core/CommandNames.h"
#include "editor/EditorState.h"
#include "media/MediaImport.h"
#include "media/MediaPrompts.h"
#include "model/LayerLookup.h"
#include "model/LayerNaming.h"
#include "panels/LayerPanelHelpers.h"
#include "panels/LayerTree.h"
#include "panels/MediaReplace.h"
#include "render/media/FileBookmark.h"
#include "render/text/TextLayout.h"
#include "widgets/SymbolIcons.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace knt {

using namespace layerlist;
using namespace layerpanel;

// ---- toolbar and add actions ----

void LayerPanel::deleteSelection()
{
    // With nothing selected this returns before calling deleteSelected.
    if (m_state.selectedLayerIDs().empty())
        return;
    knt::deleteSelected(m_state);
}

// Centre of the active scene in scene coordinates, where new layers are placed. For example, a
// 1920 by 1080 scene gives (960, 540).
QPointF LayerPanel::placementCentre() const
{
    const TweenScene& scene = m_state.activeScene();
    return QPointF(scene.width / 2, scene.height / 2);
}

// The id is read before the mutation so the new layer can be selected afterwards, and it becomes
// the only selected layer. Appending to the end of the top-level vector makes it the front layer,
// which the list shows as its first row.
void LayerPanel::addBuiltLayer(const std::string& actionName, Layer layer)
{
    const Uuid id = layer.id;
    m_state.mutate(actionName, [&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& scene) { scene.layers.push_back(layer); });
    });
    m_state.setSelectedLayerIDs(OrderedSet<Uuid>{id});
}

namespace {

// Sets the top-left corner so the layer's box is centred on c, so the size must already be set.
// For example, 200 by 200 centred on (960, 540) gives x = 860 and y = 440.
void centreOn(Layer& layer, QPointF c)
{
    layer.transform.x = c.x() - layer.size.width / 2;
    layer.transform.y = c.y() - layer.size.height / 2;
}

} // namespace

// Rectangles get a corner radius of 12 and ellipses 0. Any kind other than rectangle is named and
// labelled as an ellipse. The follow flag starts true, and applyRename clears it once the user
// types a name.
void LayerPanel::addShapeLayer(LayerKind kind)
{
    Layer layer;
    layer.kind = kind;
    layer.nameFollowsShape = true;
    layer.cornerRadius = kind == LayerKind::rectangle ? 12 : 0;
    layer.size = {200, 200};
    layer.name = colorBucketName(layer.fill) + (kind == LayerKind::rectangle ? " Rectangle" : " Ellipse");
    centreOn(layer, placementCentre());
    addBuiltLayer(kind == LayerKind::rectangle ? "Add Rectangle" : "Add Ellipse", std::move(layer));
}

// The two points run horizontally across the middle of the 400 by 80 box, at y = 40. The line has
// no fill and an arrow only at its end.
void LayerPanel::addLineLayer()
{
    Layer layer;
    layer.kind = LayerKind::line;
    layer.fill = ColorRGBA::clear();
    layer.stroke = {0.2, 0.5, 1.0, 1.0};
    layer.strokeWidth = 5;
    layer.linePoints = {Point{0, 40}, Point{400, 40}};
    layer.lineArrowStart = false;
    layer.lineArrowEnd = true;
    layer.lineCurved = false;
    layer.nameFollowsLineShape = true;
    layer.size = {400, 80};
    // Derived only after the points, arrows and curve flag are set, because the name is computed
    // from the layer.
    layer.name = derivedLineLayerName(layer);
    centreOn(layer, placementCentre());
    addBuiltLayer("Add Line", std::move(layer));
}

void LayerPanel::addCursorLayer(CursorVariant variant)
{
    Layer layer;
    layer.kind = LayerKind::cursor;
    layer.cursorVariant = variant;
    layer.nameFollowsCursorVariant = true;
    layer.fill = ColorRGBA::clear();
    layer.cornerRadius = 0;
    layer.size = {64, 64};
    layer.name = std::string(label(variant));
    centreOn(layer, placementCentre());
    addBuiltLayer("Add Cursor", std::move(layer));
}

void LayerPanel::addTextLayer()
{
    Layer layer;
    layer.name = "Text";
    // Font probe passed to resolvedDefaultFont: a family counts as available only when QFont
    // matches it exactly. The size argument is ignored.
    const auto fontAvailable = [](const std::string& name, double) {
        return QFont(QString::fromStdString(name)).exactMatch();
    };
    seedTextLayer(layer, sceneLayers(m_state),
                  resolvedDefaultFont(m_state.preferences(), layer.fontSize, fontAvailable));
    const QSizeF measured = text::measureText(layer.text, layer.fontName, layer.fontSize);
    layer.size = {std::max(8.0, std::ceil(measured.width()) + 4), std::max(8.0, std::ceil(measured.height()) + 4)};
    centreOn(layer, placementCentre());
    addBuiltLayer("Add Text", std::move(layer));
}

// Covers half the scene in each direction, so centred it frames the middle. For example, a 1920 by
// 1080 scene gives a 960 by 540 layer at (480, 270). The number comes from nextLayerNumber over
// the top-level layers.
void LayerPanel::addZoomLayer()
{
    const TweenScene& scene = m_state.activeScene();
    Layer layer;
    layer.kind = LayerKind::zoom;
    layer.fill = ColorRGBA::clear();
    layer.cornerRadius = 0;
    layer.size = {scene.width / 2, scene.height / 2};
    layer.name = "Zoom " + std::to_string(nextLayerNumber("Zoom", scene.layers));
    centreOn(layer, placementCentre());
    addBuiltLayer("Add Zoom", std::move(layer));
}

void LayerPanel::addHotspotLayer()
{
    Layer layer;
    layer.kind = LayerKind::hotspot;
    layer.size = {200, 200};
    layer.name = "Hot Spot " + std::to_string(nextLayerNumber("Hot Spot", sceneLayers(m_state)));
    centreOn(layer, placementCentre());
    addBuiltLayer("Add Hot Spot", std::move(layer));
}

// Fills the whole scene from the origin, so it is placed at (0, 0) instead of being centred.
void LayerPanel::addGradientFieldLayer()
{
    const TweenScene& scene = m_state.activeScene();
    Layer layer;
    layer.kind = LayerKind::gradientField;
    layer.fill = {0.96, 0.38, 0.62, 1.0};
    layer.stroke = {0.18, 0.62, 0.78, 1.0};
    layer.cornerRadius = 0;
    layer.size = {scene.width, scene.height};
    layer.transform.x = 0;
    layer.transform.y = 0;
    layer.name = "Gradient Field " + std::to_string(nextLayerNumber("Gradient Field", scene.layers));
    addBuiltLayer("Add Gradient Field", std::move(layer));
}

// For images, several files can be chosen and all readable ones are added in one mutation, so one
// undo step, then selected together. For videos, only the first chosen file is used. Any other
// kind does nothing.
void LayerPanel::addMediaLayer(LayerKind kind)
{
    const TweenScene& scene = m_state.activeScene();
    const double w = scene.width, h = scene.height, duration = scene.duration;
    if (kind == LayerKind::image) {
        const QStringList files =
            m_prompts->chooseFiles(tr("Choose images to add to the scene."), imageFileFilter(), true);
        std::vector<Layer> built;
        for (const QString& file : files) {
            auto result = MediaImport::imageLayer(file.toStdString(), w, h, duration);
            if (!result.layer)
                continue; // unreadable or not an image: skipped
            Layer layer = std::move(*result.layer);
            // k counts only layers already built, so skipped files leave no gap. For example, the
            // third readable image is shifted 40 right and 40 down from where MediaImport placed
            // it.
            const double k = static_cast<double>(built.size());
            layer.transform.x = MediaImport::roundHalfAway(layer.transform.x + 20 * k);
            layer.transform.y = MediaImport::roundHalfAway(layer.transform.y + 20 * k);
            built.push_back(std::move(layer));
        }
        if (built.empty())
            return;
        OrderedSet<Uuid> ids;
        for (const Layer& layer : built)
            ids.insert(layer.id);
        // For example, one image gives "Add Image" and three give "Add 3 Images".
        const std::string name = built.size() == 1 ? "Add Image" : "Add " + std::to_string(built.size()) + " Images";
        m_state.mutate(name, [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) { s.layers.insert(s.layers.end(), built.begin(), built.end()); });
        });
        m_state.setSelectedLayerIDs(ids);
    } else if (kind == LayerKind::video) {
        const QStringList files =
            m_prompts->chooseFiles(tr("Choose a video to add to the scene."), videoFileFilter(), false);
        if (files.isEmpty())
            return;
        // Shown only once a file has actually been chosen, before the layer is added.
        m_prompts->showVideoLinkedNoticeIfNeeded();
        addBuiltLayer("Add Video", MediaImport::videoLayer(files.first().toStdString(), w, h, duration));
    }
}

// Each command holds a QPointer, so a palette command arriving after the panel is destroyed does
// nothing. The call helper wraps the member functions that take no argument. The commands that
// need a kind or variant are written out.
LayerPaletteCommands LayerPanel::paletteCommands()
{
    QPointer<LayerPanel> self(this);
    auto call = [self](void (LayerPanel::*f)()) {
        return [self, f] {
            if (self)
                (self.data()->*f)();
        };
    };
    LayerPaletteCommands c;
    c.addRectangle = [self] {
        if (self)
            self->addShapeLayer(LayerKind::rectangle);
    };
    c.addEllipse = [self] {
        if (self)
            self->addShapeLayer(LayerKind::ellipse);
    };
    c.addLine = call(&LayerPanel::addLineLayer);
    c.addCursor = [self](CursorVariant v) {
        if (self)
            self->addCursorLayer(v);
    };
    c.addText = call(&LayerPanel::addTextLayer);
    c.addImage = [self] {
        if (self)
            self->addMediaLayer(LayerKind::image);
    };
    c.addVideo = [self] {
        if (self)
            self->addMediaLayer(LayerKind::video);
    };
    c.addZoom = call(&LayerPanel::addZoomLayer);
    c.addHotspot = call(&LayerPanel::addHotspotLayer);
    return c;
}

// On every show the shared palette window is handed fresh commands bound to this panel, and
// restores itself if wanted.
void LayerPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    LayerPaletteWindow::shared().restoreIfWanted(paletteCommands());
}

// ---- media replacement ----

void LayerPanel::replaceImageMedia(const Uuid& layerID)
{
    using namespace mediareplace;
    // Order of steps: choose a file, read it, report a failure, find the layer, ask how to fit the
    // aspect ratio, then apply it as one undo step. Cancelling at any step leaves the document
    // untouched.
    const QStringList files = m_prompts->chooseFiles(tr("Choose a replacement image."), imageFileFilter(), false);
    if (files.isEmpty())
        return;
    const ImageFile image = readImageFile(files.first());
    if (!image.bytes) {
        // Said out loud rather than ignored; the layer stays as it was.
        m_prompts->inform(tr("The image could not be used"), image.error);
        return;
    }
    // The layer is looked up by id after the dialogs and used only for its size. mutateLayer finds
    // it again by id inside the mutation.
    const Layer* layer = findLayerPtr(sceneLayers(m_state), layerID);
    if (!layer)
        return;
    const AspectChoice choice = askAspectChoice(*m_prompts, layer->size, image.size);
    if (choice == AspectChoice::cancel)
        return;
    m_state.mutate(std::string("Replace Image"), [&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& scene) {
            mutateLayer(scene.layers, layerID,
                        [&](Layer& l) { applyImageReplacement(l, image.bytes, image.size, choice); });
        });
    });
}

void LayerPanel::replaceVideoMedia(const Uuid& layerID)
{
    using namespace mediareplace;
    const QStringList files = m_prompts->chooseFiles(tr("Choose a replacement video."), videoFileFilter(), false);
    if (files.isEmpty())
        return;
    const std::string path = files.first().toStdString();
    const MediaImport::VideoProbe probe = MediaImport::probeVideo(path);
    // When the probe reports no positive size, 1280 by 720 is assumed for the aspect question and
    // the replacement.
    const Size natural = probe.width > 0 && probe.height > 0 ? Size{probe.width, probe.height} : Size{1280, 720};
    const Layer* layer = findLayerPtr(sceneLayers(m_state), layerID);
    if (!layer)
        return;
    const AspectChoice choice = askAspectChoice(*m_prompts, layer->size, natural);
    if (choice == AspectChoice::cancel)
        return;
    // The bookmark is made once, outside the mutation, and is then captured into the replacement.
    const SharedBytes bookmark = media::makeBookmark(path);
    m_state.mutate(std::string("Replace Video"), [&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& scene) {
            mutateLayer(scene.layers, layerID,
                        [&](Layer& l) { applyVideoReplacement(l, path, bookmark, probe.duration, natural, choice); });
        });
    });
}

} // namespace knt
