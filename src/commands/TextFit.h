#pragma once

// Text boxes that fit their text. An auto-fit text layer gets a box that fits its text on
// unbounded lines plus its pads; a text layer with auto-fit off that the user has not resized grows
// with its text and wraps at 500 points. Measuring goes through the same font resolution and
// layout as drawing, so an unknown font measures with the fallback face it is drawn with.
// Main thread (the measurement cache is guarded, so other threads are safe too).

#include "model/Document.h"
#include "model/Geometry.h"
#include "model/Layer.h"

#include <vector>

namespace knt {

// Where auto-grown text wraps.
inline constexpr double kAutoGrowWrapWidth = 500;

// The height of the box a text is measured in: a text taller than that (a million letters in one
// layer) is measured only as far as it, so one measurement never lays out more than a box can show.
inline constexpr double kMaxMeasuredTextHeight = 10000;

// The auto-grow size of a text layer (reads only the layer): the text, with the caret "|" when the
// caret blinks, measured unwrapped; width ⌈w⌉ + 4 (at least 8) up to 500, else exactly 500 with the
// text wrapped at 500; height max(⌈text height⌉, ⌈line height⌉) + 4, at least 8.
Size autoGrowTextSize(const Layer& layer);

// The box of an auto-fit text layer: unwrapped text plus 2·textPadX and 2·textPadY.
Size autoFitTextSize(const Layer& layer);

// Refits one layer (not its children) as refitTextHelper does; false when it is no text layer that
// fits its text (its size is then left alone).
bool refitTextLayer(Layer& layer);

// Refits the text layers of `layers` and of all nested children in place: auto-fit layers take
// autoFitTextSize, auto-grow layers (auto-fit off, not resized by the user) autoGrowTextSize;
// others keep their size. Only `size` is written.
void refitTextHelper(std::vector<Layer>& layers);

// refitTextHelper over the top-level layers of every scene of the document.
void refitTextLayers(TweenDocument& document);

// The measured string of a text layer: its text, followed by "|" when it shows a blinking caret
// (textCursorBlinks, or a span with a blink range).
std::string measuredTextString(const Layer& layer);

// Drops cached measurements (after fonts were installed, for instance).
void clearTextMeasureCache();

} // namespace knt
