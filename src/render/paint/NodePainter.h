#pragma once

// The node painter: draws the nodes of a draw list onto one QPainter (plain bodies with their badges
// and halos, groups, picture-in-picture viewports, radiate rings) for the canvas, the CPU export and
// the OpenGL export alike. Its planning part (where each node of a list draws) is defined in
// PicturePlan.cpp, the halo images it shares between threads in HaloCache.cpp.

#include "model/Layer.h"
#include "render/eval/DrawList.h"
#include "render/paint/PicturePlan.h"
#include "render/paint/ScenePainter.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace knt::painting {

inline double linearScale(const QTransform& t)
{
    const double det = std::abs(t.m11() * t.m22() - t.m12() * t.m21());
    return det > 0 && std::isfinite(det) ? std::sqrt(det) : 0.0;
}

inline double clamp01(double v)
{
    return v > 0 ? (v < 1 ? v : 1) : 0;
}

inline bool finiteTransform(const QTransform& t)
{
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) && std::isfinite(t.m22()) &&
        std::isfinite(t.dx()) && std::isfinite(t.dy()) && t.isInvertible();
}

// A soft copy of the content's alpha: a shadow or a glow halo. Sigma and offset in device pixels.
struct Halo {
    QColor color;
    double sigma = 0;
    QPointF offset;
};

struct Effects {
    std::vector<Halo> glow;     // drawn first, outermost
    std::optional<Halo> shadow; // under the content, inside its opacity
    double opacity = 1;
    bool group = false; // the opacity must apply to the finished content at once
    // Device pixels the content covers opaquely: halos drawn under it need not be drawn there.
    QRectF opaqueCore;

    bool hasHalos() const { return shadow.has_value() || !glow.empty(); }
    double reach() const
    {
        double m = 0;
        auto add = [&m](const Halo& h) {
            m = std::max(m, 3 * h.sigma + std::max(std::abs(h.offset.x()), std::abs(h.offset.y())) + 2);
        };
        for (const Halo& h : glow)
            add(h);
        if (shadow)
            add(*shadow);
        return m;
    }
    double blurMargin() const
    {
        double m = 0;
        for (const Halo& h : glow)
            m = std::max(m, 3 * h.sigma + 2);
        if (shadow)
            m = std::max(m, 3 * shadow->sigma + 2);
        return m;
    }
    double smallestSigma() const
    {
        double s = 1e9;
        for (const Halo& h : glow)
            s = std::min(s, h.sigma);
        if (shadow)
            s = std::min(s, shadow->sigma);
        return s;
    }
};

class NodePainter {
public:
    NodePainter(QPainter& painter, const QTransform& base, const QTransform& hidpi, const QRectF& deviceArea,
                const QRect& paintedPixels, const PaintOptions& options)
        : p_(painter), base_(base), hidpi_(hidpi), area_(deviceArea), paint_(paintedPixels), o_(options)
    { }

    // `visible`: the painter's clip (painter coordinates), when it is a rectangle besides the
    // painted pixels' (options.paintedPixels); otherwise the painter's clip is read.
    static NodePainter onPainter(QPainter& painter, const PaintOptions& options,
                                 const std::optional<QRectF>& visible = std::nullopt);

    // All nodes composited together at `opacity`.
    void nodesAsOneLayer(const std::vector<DrawNode>& list, const QTransform& sceneToView, double opacity);

    void nodes(const std::vector<DrawNode>& list, const QTransform& sceneToView, double inherited);

    void node(const DrawNode& n, const QTransform& sceneToView, double inherited);

    void placedLayer(const Layer& layer, const QTransform& sceneToView);

    void ringsOf(const RadiateRingsDraw& r, const QTransform& sceneToView, double inherited);

private:
    QTransform toDevice(const QTransform& viewLocal) const { return viewLocal * base_ * hidpi_; }

    // Where a layer's box draws: its opacity under `inherited` and the box's mappings to view and to
    // device pixels. None when the layer draws nothing there (no opacity, or a mapping that is not
    // finite).
    struct BoxPlacement {
        double opacity;
        QTransform boxToView;
        QTransform boxToDevice;
    };
    std::optional<BoxPlacement> placeBox(const Layer& layer, const QTransform& sceneToView, double inherited) const;

    // --- planning (defined in PicturePlan.cpp) -----------------------------------------------

    // What a plain node's body draws with its badges and halos: the device pixels it may reach (as
    // withEffects reaches them, or more: a layer with keyframes is given room for a wait badge
    // without asking whether it waits), its opacity and its box's mapping to device pixels. None
    // when it draws nothing. `sceneToDevice` is toDevice(sceneToView).
    struct PlainReach {
        double opacity;
        QTransform boxToDevice;
        QRectF reached;
        bool bare = false; // the body alone: no badges, no halos
    };
    std::optional<PlainReach> plainReach(const DrawNode& n, const QTransform& sceneToView,
                                         const QTransform& sceneToDevice, double inherited, bool withGlow) const;

    // A layer's box to scene coordinates (layerTransform), written out for an unturned layer.
    static QTransform boxToScene(const Layer& layer);

    // What reachOf finds of one node on its own, the covers over it aside.
    struct Seen {
        QRect visible;          // the device pixels it reaches in the visible area
        QRectF shape;           // shapeBox
        bool candidate = false; // it may draw: whether the covers over it hide it decides
        bool text = false;
        bool rectangle = false; // what it covers evenly counts for the nodes under it
    };

    // Where the nodes of a list draw on this painter, walked from the top node down: nowhere when
    // a node draws nothing in the picture's visible area, or when all it draws lies under
    // translucent covers that hide it (CoverStack); otherwise within the device pixels it reaches.
    // What is hidden is decided on the whole picture's visible area, never on the part painted
    // here, so that the parts of a picture painted apart are the pixels of the whole. Nodes other
    // than plain bodies without rings draw everywhere.
    // `helped`: a long list's nodes are looked at by helper threads too (the covers are still
    // walked in order, on this thread), for a plan the workers of a picture wait for.
    ListReach reachOf(const std::vector<DrawNode>& list, const QTransform& sceneToView, double inherited,
                      bool helped = false) const;

    // The whole device pixels inside `r`.
    static QRect alignedInside(const QRectF& r);

    // What a rectangle body drawn unturned under `boxToDevice` covers with its fill colour alone:
    // the whole pixels inside its rounded corners and any inside stroke (inset a pixel from where
    // the antialiased edges reach), and, with square corners and no stroke inside, the box it
    // fills (edge pixels partly). Only the fill is composited there, over whatever else the layer
    // draws under it (shadow, glow), so what shows through is at most 1 - fill alpha times the
    // layer's opacity. None for other kinds, four-width strokes and turned boxes.
    struct EvenCover {
        QRect pixels;
        QRectF box;
    };
    static std::optional<EvenCover> evenCover(const Layer& layer, const QTransform& boxToDevice);

    // A rectangle holding a plain node's shape (device coordinates), one that covers each pixel by
    // no less than the node does: the box of a rectangle or ellipse body with its outside stroke,
    // otherwise all the node reaches.
    static QRectF shapeBox(const Layer& layer, const PlainReach& r);

    // --- drawing ---------------------------------------------------------------------------------

    // Device pixels a node's body replaces with opaque pixels of its own, drawn straight onto this
    // painter at full strength (an unturned rectangle with an opaque interior); empty otherwise.
    QRectF opaqueCover(const DrawNode& n, const QTransform& sceneToView) const;

    void rings(const DrawNode& n, const QTransform& sceneToView, double inherited)
    {
        if (n.rings)
            ringsOf(*n.rings, sceneToView, inherited);
    }

    // --- plain bodies --------------------------------------------------------------------------

    void placedBody(const DrawNode& n, const QTransform& sceneToView, double inherited, bool withGlow);

    // Badges of a layer itself (hover cursor, wait), shown with the editor aids.
    struct BodyBadges {
        std::optional<CursorVariant> hover;
        bool waiting = false;
        bool any = false;
    };
    BodyBadges badgesOf(const Layer& layer, const QTransform& sceneToView) const;

    // What a layer's body draws with its badges, box units (`viewScale`: BodyContext::viewScale).
    static QRectF bodyBounds(const Layer& layer, const BodyBadges& badges, const QTransform& sceneToView,
                             double viewScale);

    // The shadow and glow halos of a plain node's body.
    Effects halosOf(const DrawNode& n, const QTransform& boxToDevice, bool withGlow) const;

    Halo shadowHalo(ShadowPreset preset, const QTransform& boxToDevice) const;

    std::vector<Halo> glowHalos(double glow, const ColorRGBA& color) const;

    // --- groups, viewports ----------------------------------------------------------------------

    void group(const DrawNode& n, const QTransform& sceneToView, double inherited);

    void groupAids(const DrawNode& n, const QTransform& sceneToView, double inherited);

    void viewport(const DrawNode& n, const QTransform& sceneToView, double inherited);

public:
    // What a node may cover, device pixels (rings, halos and children included).
    QRectF nodeDeviceBounds(const DrawNode& n, const QTransform& sceneToView) const;

private:
    // --- effects ---------------------------------------------------------------------------------

    // Draws `draw` (which paints through the NodePainter it is given) with the effects: glow halos,
    // then the shadow, then the content, all at fx.opacity.
    void withEffects(const QRectF& deviceBounds, const Effects& fx, const std::function<void(NodePainter&)>& draw);

    // A painter for an image of the device `pixels` at 1/k of their resolution; `area` in the image's
    // pixels.
    NodePainter child(QPainter& q, const QRect& pixels, int k, const QRectF& area) const;

    QImage renderLayer(const QRect& pixels, int k, const std::function<void(NodePainter&)>& draw) const;

    // Draws `img` over `deviceRect` (device pixels); with a `hidden` rectangle, only around it (the
    // pixels drawn are exactly those the whole image would draw there).
    void drawDeviceImage(const QImage& img, const QRectF& deviceRect, double opacity, const QRectF& hidden = {});

    QPainter& p_;
    QTransform base_;  // view coordinates to this painter's world coordinates
    QTransform hidpi_; // world coordinates to device pixels
    QRectF area_;      // device pixels that can be seen, as the whole picture has them
    QRect paint_;      // device pixels painted here (the device's; a band of the picture's)
    const PaintOptions& o_;
    QRectF hiddenBelow_; // while a node of a list is drawn: what the next one covers opaquely (device)

public:
    // The painter of a whole scene: its layers' list may be planned with the options' plan.
    bool sharedPlan_ = false;
};

} // namespace knt::painting
