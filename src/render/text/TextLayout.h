#pragma once

// Text laid out in scene units: the one measuring helper behind text drawing and the editor's text
// auto-fit, so that measured and drawn text agree.
//
// Fonts come from FontResolver (hinting off) and are laid out on a 72-dpi device, so a font of
// size N points is N scene units tall and 1 pt = 1 scene unit; design metrics keep advances
// unrounded. Layout never depends on the painter's transform: the same text wraps the same way at
// every zoom and in every export scale.

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <limits>
#include <memory>
#include <string>
#include <string_view>

class QPaintDevice;
class QPainter;

namespace knt::text {

// A paint device of 72 dots per inch that only answers metrics; text layouts and font metrics
// made for it measure in scene units. Stateless, safe from any thread.
QPaintDevice* sceneDevice();

// A model text (UTF-8) as the layout takes it: each line break (LF, CR, CR LF, U+2028, U+2029)
// becomes one line separator, so one user-perceived character stays one break.
QString layoutString(std::string_view utf8);

// Font metrics in scene units for a font of FontResolver.
QFontMetricsF sceneMetrics(const QFont& font);

class SceneTextLayout {
public:
    // wrapWidth > 0: lines wrap at word boundaries (inside a word when one word is wider) to that
    // width, and are aligned inside it. wrapWidth ≤ 0 or not finite: lines break only at line
    // separators and are aligned inside the widest line.
    SceneTextLayout(const QString& text, const QFont& font, double wrapWidth, Qt::Alignment alignment = Qt::AlignLeft,
                    const QList<QTextLayout::FormatRange>& formats = {});
    ~SceneTextLayout();
    SceneTextLayout(const SceneTextLayout&) = delete;
    SceneTextLayout& operator=(const SceneTextLayout&) = delete;

    int lineCount() const;
    // The widest line's natural width.
    double naturalWidth() const;
    // The sum of the line heights (an empty text still has one line of the font's height).
    double height() const;
    // The width lines are aligned in: the wrap width, or naturalWidth() without wrapping.
    double lineWidth() const { return m_lineWidth; }
    // A line's ink-free box (natural width, line height) relative to the layout's top-left corner,
    // alignment applied.
    QRectF lineRect(int line) const;
    // First UTF-16 index and length of a line's text.
    int lineStart(int line) const;
    int lineLength(int line) const;
    // The x of the caret position before UTF-16 index `index` on its line, alignment applied.
    QPointF cursorPoint(int index) const;

    // Draws the text with its top-left corner at `origin`, in the painter's current pen colour for
    // runs without a colour of their own.
    void draw(QPainter& painter, QPointF origin) const;

    const QTextLayout& layout() const { return *m_layout; }

private:
    void layOut(double width, bool wrap);

    std::unique_ptr<QTextLayout> m_layout;
    double m_lineWidth = 0;
};

// Size of `utf8` set in `font`: the widest line and the total height, wrapping at wrapWidth when
// it is above 0 (see SceneTextLayout).
QSizeF measureText(std::string_view utf8, const QFont& font, double wrapWidth = 0);

// The same for a document's font name and size, through FontResolver (what a text layer draws
// with, so auto-fitting a box to this size fits the drawn text).
QSizeF measureText(std::string_view utf8, const std::string& fontName, double fontSize, double wrapWidth = 0);

// measureText, laying out lines only until their height reaches `maxHeight` or one of them is wider
// than `maxWidth`: a text far larger than that (a million letters in one box) is known to overflow
// without laying all of it out. Within both the result is measureText's; past either, that of the
// lines laid out so far (at least one line).
QSizeF measureTextWithin(std::string_view utf8, const QFont& font, double wrapWidth, double maxHeight,
                         double maxWidth = std::numeric_limits<double>::infinity());

} // namespace knt::text
