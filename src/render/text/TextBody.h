#pragma once

// Drawing of text layers: the background box, then the text with its font, colour, alignment,
// type-on reveal and caret. The canvas and both export paths draw text through here.

#include "model/Color.h"
#include "model/Layer.h"
#include "render/BodyContext.h"
#include "render/text/TextLayout.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace knt {

// The colour of a text layer's glyphs: with textColorHarmonize on and a fill whose alpha is above
// 0.01, a darker shade of the fill's hue; otherwise textColor.
ColorRGBA effectiveTextColor(const Layer& layer);

namespace text {

// The caret is a final "|" of the layer's text (appended by span-effect evaluation when a caret is
// wanted, or typed by the user). What is laid out: the shown characters, the caret, then the
// characters still to type, which keep their place but are transparent. Counts are in
// user-perceived characters (an emoji or a composed accent is one).
struct CaretAwareText {
    QString display;                         // the laid-out string (line breaks as separators)
    QList<QTextLayout::FormatRange> formats; // the colour of every run
    bool hasCaret = false;
    int caretIndex = -1; // UTF-16 index of the caret in `display`
    int shownLength = 0; // UTF-16 length of the leading part drawn in the text colour
};
CaretAwareText caretAwareText(const Layer& layer);

// A text layer's text laid out and placed in its box (0, 0, w, h), scene units.
struct PlacedText {
    CaretAwareText text;
    std::unique_ptr<SceneTextLayout> layout;
    QPointF origin;           // top-left corner of the laid-out block
    double opticalOffset = 0; // the vertical shift that centres a single line on its capitals
};

// Lays the text out at the box's width (wrapping, aligned by textAlignment), places the block by
// textVerticalAlignment, and, for a single line centred vertically, shifts it so the middle of the
// capitals sits at the middle of the box. Text taller than the box overflows it, unclipped.
PlacedText placeText(const Layer& layer);

// The same, laid out once on the calling thread while the layer's text, font, box and colours stay
// as they are: laying text out (shaping it) costs more than drawing it, and a picture painted in
// parts, or one painted after another, draws the same text again. Kept per thread (a layout draws
// with its thread's fonts), the least recently drawn dropped first.
std::shared_ptr<const PlacedText> placedText(const Layer& layer);

// A rectangle, in the layer's box units, that holds the box and everything its text draws (lines
// that overflow the box included), with a margin of a quarter of the font size for glyphs that
// reach past their advance (italics, accents). For sizing offscreen layers and dirty regions.
QRectF textBodyBounds(const Layer& layer);

} // namespace text

// Whether a text layer has a background box: a fill with alpha above 0, or a stroke with alpha
// above 0 that has width (strokeWidth > 0, or the four-width stroke).
bool textHasBackground(const Layer& layer);

// The drop shadow of a text layer belongs to its box when the fill shows (alpha above 0), else to
// its glyphs; a scene painter that shadows the parts separately draws them in these two steps.
bool textShadowOnBox(const Layer& layer);

// Draws only the background box of a text layer (nothing when it has none).
void paintTextBackground(QPainter& painter, const Layer& layer);

// Draws only the text of a text layer (no background box).
void paintTextContent(QPainter& painter, const Layer& layer, const BodyContext& context);

// Draws a text layer in its box (0, 0)-(w, h), scene units: the background box (fill, then the
// uniform or four-width stroke, drawn as a rectangle layer's body is), then the text. The caller
// has set the transform and opacity and draws the drop shadow.
void paintTextBody(QPainter& painter, const Layer& layer, const BodyContext& context);

} // namespace knt
