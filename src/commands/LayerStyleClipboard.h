#pragma once

// The properties clipboard: the look of one layer (position and size, transform, opacity, colours,
// stroke, corner radius, shadow, black key and the settings of its kind), held in memory for the
// whole process and shared by every document window. Never on the system clipboard; empty at start.
// Main thread only.

#include "model/Layer.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace knt {

struct LayerStyleSnapshot {
    LayerKind kind = LayerKind::rectangle;
    double x = 0;
    double y = 0;
    Size size{200, 200};
    double rotation = 0;
    double scaleX = 1;
    double scaleY = 1;
    double anchorX = 0.5;
    double anchorY = 0.5;
    double opacity = 1;
    ColorRGBA fill;
    ColorRGBA stroke;
    double strokeWidth = 0;
    double cornerRadius = 0;
    ShadowPreset shadow = ShadowPreset::none;
    bool blackKey = false;
    double blackKeyInsetX = 0;
    double blackKeyInsetY = 0;
    double fontSize = 32;
    std::string fontName;
    ColorRGBA textColor;
    bool textCursorBlinks = false;
    CursorVariant cursorVariant = CursorVariant::arrow;
    std::optional<CursorVariant> cursorHoverOverride;
    LineShape lineShape = LineShape::freeform;
    double lineArcBend = 0.5;
    bool lineArcReversed = false;
    bool lineArrowStart = false;
    bool lineArrowEnd = false;
    bool lineCurved = false;
    GroupLayout groupLayout = GroupLayout::freeform;
    double groupGap = 8;
    GroupAlignment groupAlignment = GroupAlignment::start;

    LayerStyleSnapshot() = default;
    // The 33 stored values of `layer` (keyframes are not evaluated), whatever its kind.
    explicit LayerStyleSnapshot(const Layer& layer);

    // Writes the snapshot onto `layer`: position and size only when asked; always the transform
    // (rotation, scale, anchor), opacity, fill, stroke, stroke width, corner radius, shadow, black
    // key and insets and the cursor hover override; the font settings text onto text, the cursor
    // variant cursor onto cursor (the name stops following it), the line settings line onto line
    // and the layout settings group onto group. Kind, name, content, children and timed items stay.
    void apply(Layer& layer, bool includePositionAndSize) const;

    friend bool operator==(const LayerStyleSnapshot&, const LayerStyleSnapshot&) = default;
};

class LayerStyleClipboard {
public:
    // The one clipboard of the process.
    static LayerStyleClipboard& shared();

    const std::optional<LayerStyleSnapshot>& snapshot() const { return m_snapshot; }
    bool hasSnapshot() const { return m_snapshot.has_value(); }
    // Replaces the snapshot and tells every listener.
    void setSnapshot(std::optional<LayerStyleSnapshot> snapshot);

    // Called after every setSnapshot (menus recompute their state). Returns a token for removal.
    int addChangeListener(std::function<void()> listener);
    void removeChangeListener(int token);

private:
    std::optional<LayerStyleSnapshot> m_snapshot;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextToken = 1;
};

} // namespace knt
