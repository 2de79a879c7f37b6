#pragma once

// The rings of every radiating layer of a layer list, drawn at once: a self-contained way to show
// radiate pulses over a view, apart from the scene painter (which draws each layer's rings behind
// its own content). The walk reads layers as stored and resolved by their keyframes only: no span
// effects, hover override, pulse scale or group offset; it descends into groups only and checks
// neither hidden flags nor visibility.

#include "model/Color.h"
#include "model/Geometry.h"
#include "model/Layer.h"
#include "model/Uuid.h"
#include "render/eval/Resolver.h"
#include "render/paint/SceneFit.h"

#include <QSizeF>

#include <vector>

class QPainter;

namespace knt {

class RadiatePulseOverlay {
public:
    // One radiating layer.
    struct Hit {
        Uuid id;             // new for each walk
        Uuid layerID;        // the radiating layer
        Point center;        // ring centre, view coordinates
        double progress = 0; // seconds since the pulse's time, 0…1
        ColorRGBA color;
    };

    // `layers` must outlive the overlay.
    RadiatePulseOverlay(const std::vector<Layer>& layers, double playhead, SceneFit fit,
                        LayerResolver resolve = pureResolver());

    // The radiating layers in walk order: each layer of the list in order, a group followed by its
    // children walked the same way.
    std::vector<Hit> flattened() const;

    // The rings of every hit, in view coordinates (a painter over a view of `viewSize`).
    void paint(QPainter& painter, const QSizeF& viewSize) const;

private:
    void walk(const std::vector<Layer>& layers, std::vector<Hit>& out) const;

    const std::vector<Layer>& m_layers;
    double m_playhead = 0;
    SceneFit m_fit;
    LayerResolver m_resolve;
};

} // namespace knt
