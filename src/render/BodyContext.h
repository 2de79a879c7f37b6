#pragma once

namespace knt {

// What a layer-body painter may know about the frame it draws into.
//
// Body painters draw one resolved layer (keyframes, span effects and pulses already applied) in the
// layer's own box: (0, 0) is the top-left corner of its unrotated box and (width, height) the
// bottom-right, in scene units. The caller has already set the QPainter's transform (scene fit,
// group context and the layer's own transform) and its opacity; bodies never touch either.
struct BodyContext {
    // Device pixels per scene unit (the canvas fit's scale times the export's output scale).
    // Bodies use it only where a size is fixed in device pixels (hairlines, badges, blur radii).
    double deviceScale = 1.0;
    // View points per scene unit, before the layer's own scale and the screen's pixel ratio: the
    // canvas fit's scale on the canvas, 1 in a movie. A line's thinnest width and smallest
    // arrowheads are fixed in these units, so the layer's scale (and a group's) still scales them.
    double viewScale = 1.0;
    // Scene time of the frame, seconds.
    double time = 0.0;
    // True while the editor plays the scene, and always in an export: editor aids are hidden.
    bool playing = false;
    // True when drawing a movie frame rather than the canvas (export timing and tolerances).
    bool exporting = false;
};

} // namespace knt
