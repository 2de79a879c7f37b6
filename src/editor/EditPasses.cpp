/*
 * Fits full-screen zoom frames to the scene's aspect ratio and bounds, finds the layer that owns a
 * keyframe, and decides which text layers must be measured again after an edit. TextRefitPass
 * keeps, per layer id, the inputs and size a layer was last fitted with. run compares each text
 * layer against that record before calling the supplied refit, then rewrites the record from the
 * refitted layer. The record map is dropped whole past its cap, which costs only one extra
 * measurement of each layer.
 */
#include "editor/EditPasses.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace knt {

namespace {

// The upper bound is applied first, so a frame larger than the scene lands at 0: value 30 with
// upper −20 gives −20, then 0.
double clampInside(double value, double upper)
{
    value = std::min(value, upper);
    return value < 0 ? 0.0 : value;
}

} // namespace

bool normalizeZoomLayers(TweenScene& scene)
{
    const double W = scene.width;
    const double H = scene.height;
    if (!(W > 0) || !(H > 0))
        return false;
    bool changed = false;
    // Writes only on a real difference, so changed stays false when every frame already fits.
    auto assign = [&changed](double& field, double value) {
        if (field != value) {
            field = value;
            changed = true;
        }
    };
    for (Layer& layer : scene.layers) {
        if (layer.kind != LayerKind::zoom || layer.zoomType != ZoomType::fullScreen)
            continue;
        const double w = std::max(layer.size.width, 1.0);
        // A 1920×1080 scene and width 640 give h = round(0.5625 × 640) = 360.
        const double h = std::max(std::round(H / W * w), 1.0); // halves away from zero
        assign(layer.size.width, w);
        assign(layer.size.height, h);
        assign(layer.transform.x, clampInside(layer.transform.x, W - w));
        assign(layer.transform.y, clampInside(layer.transform.y, H - h));
        for (Keyframe& key : layer.keyframes) {
            if (key.property != AnimatableProperty::x && key.property != AnimatableProperty::y)
                continue;
            // Only keyframes whose value holds the variant's first alternative are clamped; any
            // other alternative is skipped.
            auto* number = std::get_if<0>(&key.value.value);
            if (!number)
                continue;
            // Each keyframe is clamped against the bound of its own axis, using the frame size
            // just computed.
            const double upper = key.property == AnimatableProperty::x ? W - w : H - h;
            assign(*number, clampInside(*number, upper));
        }
    }
    return changed;
}

std::optional<Layer> ownerLayer(const std::vector<Layer>& layers, const Uuid& keyframeID)
{
    for (const Layer& layer : layers) {
        for (const Keyframe& key : layer.keyframes) {
            if (key.id == keyframeID)
                return layer;
        }
        // Children are searched after the layer's own keyframes, so a parent is found before its
        // descendants, and the whole layer is copied with its children.
        if (auto found = ownerLayer(layer.children, keyframeID))
            return found;
    }
    return std::nullopt;
}

namespace {

bool showsCaret(const Layer& layer)
{
    if (layer.textCursorBlinks)
        return true;
    for (const TimeSpan& span : layer.spans) {
        if (!span.cursorBlinkRanges.empty())
            return true;
    }
    return false;
}

bool fitsItsText(const Layer& layer)
{
    return layer.kind == LayerKind::text && (layer.textAutoFit || !layer.textUserResized);
}

// Entries kept for layers long gone are dropped wholesale past this many.
constexpr std::size_t kMaxRememberedFits = 1 << 20;

} // namespace

bool TextRefitPass::reads(const Fit& fit, const Layer& layer, bool caret)
{
    // The size takes part too, so a layer resized by anything but the refit is measured again.
    return fit.autoFit == layer.textAutoFit && fit.caret == caret && fit.fontSize == layer.fontSize &&
        fit.padX == layer.textPadX && fit.padY == layer.textPadY && fit.size == layer.size &&
        fit.fontName == layer.fontName && fit.text == layer.text;
}

void TextRefitPass::run(std::vector<Layer>& layers, const Refit& refit)
{
    // Checked only at the start of a run, so the map may exceed the cap during one walk.
    if (m_fits.size() > kMaxRememberedFits)
        m_fits.clear();
    runOn(layers, refit);
}

void TextRefitPass::runOn(std::vector<Layer>& layers, const Refit& refit)
{
    for (Layer& layer : layers) {
        if (fitsItsText(layer)) {
            const bool caret = showsCaret(layer);
            const auto it = m_fits.find(layer.id);
            if (it == m_fits.end() || !reads(it->second, layer, caret)) {
                if (refit)
                    refit(layer);
                // The record is written after the refit, so it holds the fitted size, and the next
                // run matches unless something changed.
                Fit& fit = m_fits[layer.id];
                fit.text = layer.text;
                fit.fontName = layer.fontName;
                fit.fontSize = layer.fontSize;
                fit.padX = layer.textPadX;
                fit.padY = layer.textPadY;
                fit.autoFit = layer.textAutoFit;
                fit.caret = caret;
                fit.size = layer.size;
            }
        }
        // Children are walked whether or not the parent is a fitting text layer.
        if (!layer.children.empty())
            runOn(layer.children, refit);
    }
}

} // namespace knt
