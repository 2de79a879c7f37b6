#pragma once

// The scene painter: draws an evaluated scene (a DrawList) with QPainter. The canvas, the CPU
// export and the GPU export's body rasteriser all draw through it; what differs between them is
// an option here, never a second copy.

#include "render/BodyContext.h"
#include "render/eval/DrawList.h"
#include "render/paint/SceneFit.h"

#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace knt {

namespace media {
class VideoFrameSource;
} // namespace media

// Where drop shadows live.
enum class ShadowSpace {
    // The canvas: the shadow belongs to the layer; its radius and offset are scene units of the
    // layer's box and turn and scale with the layer.
    layer,
    // The movie: offset straight down and blur in device units (PaintOptions::deviceShadowScale
    // painter units per preset point), whatever the layer's transform.
    device,
};

// How a pulse glow is drawn.
enum class GlowStyle {
    // The canvas: three halos of the glow colour, opacity min(g, 1), 0.7 g, 0.4 g and radius 10 g,
    // 24 g, 48 g view points.
    halos,
    // The movie: one halo of opacity min(0.85 g, 1) and radius 24 g device units.
    single,
};

// The work the parts of one picture painted apart share (where each of the scene's layers draws),
// done once by the first part that needs it; parts may be painted on several threads at once.
class PicturePlan;
std::shared_ptr<PicturePlan> newPicturePlan();

struct PaintOptions {
    // Scene to painter coordinates (view points on the canvas, output pixels in a movie).
    SceneFit fit;
    // The painter's visible area, painter coordinates (the canvas view; the movie frame).
    QSizeF viewSize;
    // Scene time of the frame, seconds (gradient fields, the movie's spinner, wait badges).
    double time = 0;
    // The editor is playing: editor aids are hidden.
    bool playing = false;
    // Editor aids (badges, fixed-size group frames): drawn only when on and not playing.
    bool editorAids = true;
    // A movie frame: hotspot and zoom guides are not drawn; bodies use export timing.
    bool exporting = false;

    // Scene-level pieces of paintScene.
    bool background = true;     // the scene's background over the scene rectangle
    bool offCanvasShade = true; // black at 0.35 outside the scene rectangle (not with hideOffCanvas)
    bool hideOffCanvas = false; // clip the layers to the scene rectangle
    bool border = true;         // a thin outline around the scene rectangle

    ShadowSpace shadowSpace = ShadowSpace::layer;
    double deviceShadowScale = 1; // painter units per preset point, ShadowSpace::device only
    GlowStyle glowStyle = GlowStyle::halos;
    // Radiate rings never thinner than 1 scene unit (the movie) instead of 1 painter unit (canvas).
    bool ringMinWidthInScene = false;

    // The movie's card: the rendition's border is stroked again over the scene it shows (on the
    // canvas the viewport covers an inside border).
    bool pipBorderOverContent = false;
    // Opacity of all layers together over the background (a fading zoom framing in the movie).
    double layersOpacity = 1;
    // Glows and shadows drawn. Off for a quick first picture of a scene whose many halos are painted
    // in a second one.
    bool halos = true;
    // Set by another thread when the picture is no longer wanted: painting stops at the next layer.
    const std::atomic<bool>* abandon = nullptr;

    // Painting part of the picture (a band of rows painted by one of several threads): the device
    // pixels of the part, clipped to by the caller. Halos, blurs and layers are sized and placed as
    // for the whole picture, and only what reaches the part is drawn, so the part comes out as the
    // same pixels of the whole. Empty: the whole picture.
    QRect paintedPixels;
    // With paintedPixels: the painter's device is an image of the part alone (its top left pixel the
    // part's top left), the painter's world transform shifting the picture onto it. Shapes are then
    // rasterised only where they reach the part, instead of whole and clipped.
    bool partDevice = false;

    // Painting one of the parts of a picture (paintedPixels): the plan all its parts share, made by
    // newPicturePlan for that picture and no other. None: each part finds its own.
    std::shared_ptr<PicturePlan> plan;

    // Frames of video layers (the canvas's background decoding, an export thread's decoders);
    // none draws video layers without a picture.
    media::VideoFrameSource* videoFrames = nullptr;

    // The canvas for a fit and view size; a movie frame (no aids, no shade, no border, shadows in
    // device space, one-halo glow) for a fit and frame size.
    static PaintOptions canvas(const SceneFit& fit, const QSizeF& viewSize, double time, bool playing);
    static PaintOptions movie(const SceneFit& fit, const QSizeF& frameSize, double time);

    bool showEditorAids() const { return editorAids && !playing; }
};

// The scene rectangle in painter coordinates.
QRectF sceneRect(const DrawList& list, const SceneFit& fit);

// An editor badge as the canvas paints it: where (view coordinates) and its help text.
struct EditorBadge {
    QRectF rect;
    std::string help;
    Uuid layerID;
};

// The badges paintScene draws for `list` with `options` (none when the editor aids are off), in
// painting order: the hover-cursor and wait badges of layers and of groups.
std::vector<EditorBadge> editorBadges(const DrawList& list, const PaintOptions& options);

// Draws a whole scene: background, layers (clipped to the scene with hideOffCanvas), off-canvas
// shade and border, as the options say.
void paintScene(QPainter& painter, const DrawList& list, const PaintOptions& options);

// Draws nodes back to front. `sceneToView` maps scene points to the painter's current coordinates
// (normally options.fit.transform()).
void paintNodes(QPainter& painter, const std::vector<DrawNode>& nodes, const QTransform& sceneToView,
                const PaintOptions& options);

// Draws one node: its rings, its composition (body, children, viewport), its shadow, glow, opacity
// and editor aids.
void paintNode(QPainter& painter, const DrawNode& node, const QTransform& sceneToView, const PaintOptions& options);

// Whether painting `node` at full strength replaces every pixel of `deviceArea` (device pixels of a
// painter whose world-to-device mapping is `viewToDevice`) with opaque pixels of its own: an
// unturned opaque gradient field or opaque-filled rectangle covering it, without halos or rings.
// What lies under such a node need not be drawn.
bool nodeCoversOpaquely(const DrawNode& node, const QTransform& sceneToView, const QTransform& viewToDevice,
                        const QRectF& deviceArea);

// Draws one layer's body with its drop shadow, transform and opacity (no glow, rings or children):
// the piece the GPU export rasterises into a texture.
void paintPlacedLayer(QPainter& painter, const Layer& layer, const QTransform& sceneToView,
                      const PaintOptions& options);

// The rings of a radiate pulse.
void paintRadiateRings(QPainter& painter, const RadiateRingsDraw& rings, const QTransform& sceneToView,
                       const PaintOptions& options);

// Black at 0.35 over the view outside the scene rectangle (odd-even fill of the two rectangles).
void paintOffCanvasShade(QPainter& painter, const QSizeF& viewSize, const QRectF& sceneRect);

// View points per scene unit in which bodies fix their smallest sizes (BodyContext::viewScale):
// the scale of `sceneToView` on the canvas, 1 in a movie.
double bodyViewScale(const PaintOptions& options, const QTransform& sceneToView);

// The body context the painter hands to body painters of a layer placed by `sceneToView` whose box
// maps to device pixels by `boxToDevice`.
BodyContext bodyContextFor(const PaintOptions& options, const QTransform& sceneToView, const QTransform& boxToDevice);

} // namespace knt
