#pragma once

// Tidy passes and small walks the edit core runs over the model. Qt-free.

#include "model/Layer.h"
#include "model/Scene.h"
#include "model/Uuid.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace knt {

// Full-screen zoom frames at the top level of `scene` take the scene's aspect ratio and stay inside
// it: size (w, h) with w = max(width, 1), h = max(round(H / W × w), 1); x and y (and the x and y
// keyframes with number values) clamped to [0, W − w] and [0, H − h], the upper bound first.
// Picture-in-picture zooms, zooms inside groups and width/height keyframes are left alone; nothing
// happens when the scene's width or height is not positive. True when something changed.
bool normalizeZoomLayers(TweenScene& scene);

// A copy of the first layer (pre-order) that holds a keyframe with this id, or nullopt.
std::optional<Layer> ownerLayer(const std::vector<Layer>& layers, const Uuid& keyframeID);

// The text refit run after every edit, at the cost of what the edit changed: a text layer is
// measured again only when what its box is measured from (text, caret, font, font size, fit mode,
// pads) or its size differs from when the pass last fitted it. Layers that are no text layers fitting
// their text are passed over.
class TextRefitPass {
public:
    // Fits one text layer's size to its text.
    using Refit = std::function<void(Layer& layer)>;

    // Refits what changed in `layers` and their children.
    void run(std::vector<Layer>& layers, const Refit& refit);
    // Forgets every fit (the next run measures every text layer).
    void forget() { m_fits.clear(); }

private:
    struct Fit {
        std::string text;
        std::string fontName;
        double fontSize = 0;
        double padX = 0;
        double padY = 0;
        bool autoFit = false;
        bool caret = false;
        Size size;
    };
    static bool reads(const Fit& fit, const Layer& layer, bool caret);
    void runOn(std::vector<Layer>& layers, const Refit& refit);

    std::unordered_map<Uuid, Fit> m_fits;
};

} // namespace knt
