#pragma once

// One class per canvas gesture. The controller (InteractionOverlay) picks one at the press; the
// gesture then applies every pointer position from the values kept at the press, so each event
// recomputes the result from the start and a move back to the start restores the press state.

#include "canvas/InteractionOverlay.h"

#include <memory>
#include <string>

namespace knt::canvas {

// Pointer travel (view points) before a body drag starts moving, and the hold guard looks.
inline constexpr double kBodyArmDistance = 4;
// Snapping reach in view points.
inline constexpr double kSnapDistance = 6;

// Rounds to the nearest whole number, halves away from zero.
double nearest(double v);

class CanvasGesture {
public:
    virtual ~CanvasGesture();
    // One pointer position of the running gesture (view points) with the modifiers held now.
    virtual void apply(InteractionOverlay& overlay, Point view, const Modifiers& modifiers) = 0;
    // The undo step's name when the gesture changed the document.
    virtual std::string undoName() const = 0;
};

// The canvas follows the pointer (view points, not divided by the zoom).
class PanGesture final : public CanvasGesture {
public:
    void apply(InteractionOverlay& overlay, Point view, const Modifiers& modifiers) override;
    std::string undoName() const override { return "Canvas Edit"; }
};

// Rubber band: the base selection plus every shown top-level layer the band touches.
class MarqueeGesture final : public CanvasGesture {
public:
    void apply(InteractionOverlay& overlay, Point view, const Modifiers& modifiers) override;
    std::string undoName() const override { return "Canvas Edit"; }
};

// Moves the selection by one delta, the dragged layer snapping to the cached lines.
class BodyMoveGesture final : public CanvasGesture {
public:
    void apply(InteractionOverlay& overlay, Point view, const Modifiers& modifiers) override;
    std::string undoName() const override { return "Move"; }
};

// Resizes the dragged layer from one of its eight handles.
class ResizeGesture final : public CanvasGesture {
public:
    explicit ResizeGesture(Handle handle) : m_handle(handle) { }
    void apply(InteractionOverlay& overlay, Point view, const Modifiers& modifiers) override;
    std::string undoName() const override { return "Resize"; }

private:
    Handle m_handle;
};

// Turns the dragged layer about its drawn pivot, snapping near multiples of 15° (45° with Shift).
class RotateGesture final : public CanvasGesture {
public:
    void apply(InteractionOverlay& overlay, Point view, const Modifiers& modifiers) override;
    std::string undoName() const override { return "Rotate"; }
};

// Drags one point of a freeform line (Shift: 45° steps from its neighbour) or one end of an arc or
// wave (the other end stays), with no keyframes.
class LinePointGesture final : public CanvasGesture {
public:
    void apply(InteractionOverlay& overlay, Point view, const Modifiers& modifiers) override;
    std::string undoName() const override { return "Move Line Point"; }
};

std::unique_ptr<CanvasGesture> makeGesture(const DragMode& mode);

// The size and position a resize gives (pure; exposed for tests). `start` is the layer as shown at
// the press (resolved at the playhead), `delta` the pointer's scene delta, `scene` the active
// scene's size, `fitScale` the zoom's scale, `ratioSource` the size a fixed-ratio layer keeps the
// proportions of (none otherwise).
struct ResizeResult {
    double x = 0, y = 0, width = 0, height = 0;
};
ResizeResult computeResize(const Layer& start, Handle handle, Point delta, const Modifiers& modifiers,
                           bool aspectLockedDefault, Size scene, double fitScale,
                           const std::optional<Size>& ratioSource, bool fullScreenZoom);

// The angle (degrees) a rotation gives, with the soft snap.
double snappedAngle(double raw, const Modifiers& modifiers);

} // namespace knt::canvas
