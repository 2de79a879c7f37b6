/*
 * Builds, lays out, caches and draws the text of a text layer. caretAwareText makes the display
 * string and its colour ranges: the typed part, an optional trailing caret, and the not-yet-typed
 * rest in transparent. placeText lays that string out with the layer's font and box and works out
 * the origin from the two alignments. placedText keeps the results in a per-thread LRU cache keyed
 * by placementKey. paintTextBody draws the rectangle background before the laid-out text.
 */
#include "render/text/TextBody.h"

#include "model/Text.h"
#include "render/LruCache.h"
#include "render/eval/Shades.h"
#include "render/shapes/ShapeBodies.h"
#include "render/text/FontResolver.h"

#include <QPainter>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace knt {

namespace {

QColor toQColor(const ColorRGBA& c)
{
    // NaN channels become 0 and the others are clamped to 0…1.
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(unit(c.r)), static_cast<float>(unit(c.g)), static_cast<float>(unit(c.b)),
                            static_cast<float>(unit(c.a)));
}

QTextLayout::FormatRange colourRange(int start, int length, const QColor& color)
{
    QTextLayout::FormatRange range;
    range.start = start;
    range.length = length;
    range.format.setForeground(color);
    return range;
}

double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

ColorRGBA effectiveTextColor(const Layer& layer)
{
    // The darker shade of the fill is used only when harmonizing is on and the fill is more than
    // 1% opaque.
    if (layer.textColorHarmonize && layer.fill.a > 0.01)
        return harmoniousDarkerShade(layer.fill);
    return layer.textColor;
}

namespace text {

CaretAwareText caretAwareText(const Layer& layer)
{
    CaretAwareText out;
    const std::string_view full = layer.text;
    // A trailing '|' marks the caret; it is cut from the body and put back after the typed part,
    // so the caret follows the typing.
    out.hasCaret = !full.empty() && full.back() == '|';
    const std::string_view body = out.hasCaret ? full.substr(0, full.size() - 1) : full;

    const QColor color = toQColor(effectiveTextColor(layer));
    const QColor caretColor = layer.textCursorVisible ? color : QColor(Qt::transparent);

    QString shown, hidden;
    if (!layer.textTypeOnVisible) {
        shown = layoutString(body);
    } else {
        const std::int64_t n = *layer.textTypeOnVisible;
        const std::size_t total = graphemeCount(body);
        // The count is in graphemes: a negative count shows nothing, and one past the total shows
        // everything.
        const std::size_t k = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), total);
        const std::string prefix = graphemePrefix(body, k);
        shown = layoutString(prefix);
        hidden = layoutString(body.substr(prefix.size()));
    }

    out.shownLength = static_cast<int>(shown.size());
    out.display = shown;
    if (!shown.isEmpty())
        out.formats.append(colourRange(0, static_cast<int>(shown.size()), color));
    if (out.hasCaret) {
        out.caretIndex = static_cast<int>(out.display.size());
        out.display.append(QLatin1Char('|'));
        out.formats.append(colourRange(out.caretIndex, 1, caretColor));
    }
    // The untyped rest stays in the laid-out string, only transparent, so line breaks and size
    // match those of the fully typed text. With 2 of 5 graphemes typed and a caret, the display
    // reads: the first 2, then '|', then the last 3.
    if (!hidden.isEmpty()) {
        out.formats.append(colourRange(static_cast<int>(out.display.size()), static_cast<int>(hidden.size()),
                                       QColor(Qt::transparent)));
        out.display.append(hidden);
    }
    return out;
}

PlacedText placeText(const Layer& layer)
{
    PlacedText out;
    out.text = caretAwareText(layer);
    const QFont font = FontResolver::shared().font(layer.fontName, layer.fontSize);
    const double w = finiteOrZero(layer.size.width);
    const double h = finiteOrZero(layer.size.height);

    // Any alignment other than left or right lays out as centred.
    Qt::Alignment align = Qt::AlignHCenter;
    if (layer.textAlignment == TextAlignment::left)
        align = Qt::AlignLeft;
    else if (layer.textAlignment == TextAlignment::right)
        align = Qt::AlignRight;
    out.layout = std::make_unique<SceneTextLayout>(out.text.display, font, w, align, out.text.formats);

    // The block takes the box's width when it wraps; a block of its own width (a box without
    // width) is placed by the same alignment.
    const double lw = out.layout->lineWidth();
    double x = 0;
    // With w = 200 and a line width of 120, centre gives x = 40 and right gives x = 80.
    if (layer.textAlignment == TextAlignment::center)
        x = (w - lw) / 2;
    else if (layer.textAlignment == TextAlignment::right)
        x = w - lw;

    const double th = out.layout->height();
    double y = 0;
    if (layer.textVerticalAlignment == TextVerticalAlignment::center)
        y = (h - th) / 2;
    else if (layer.textVerticalAlignment == TextVerticalAlignment::bottom)
        y = h - th;

    // A single line centred vertically is centred on its capitals rather than on its line box.
    const std::string& raw = layer.text;
    if (layer.textVerticalAlignment == TextVerticalAlignment::center &&
        raw.find_first_of("\n\r") == std::string::npos && (w <= 0 || measureText(raw, font, 0).width() <= w)) {
        const QFontMetricsF m = sceneMetrics(font);
        out.opticalOffset = (m.capHeight() + std::abs(m.descent()) - m.ascent()) / 2;
        y += out.opticalOffset;
    }
    out.origin = QPointF(x, y);
    return out;
}

namespace {

// What placeText reads of a layer, as bytes.
std::string placementKey(const Layer& layer)
{
    // Strings are length-prefixed, so ("ab", "c") and ("a", "bc") give different keys. Numbers go
    // in by their bytes, so 0.0 and −0.0 differ. Any field placeText reads but this key omits
    // would return a stale placement.
    std::string key;
    key.reserve(layer.text.size() + layer.fontName.size() + 128);
    auto add = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof(value)); };
    auto addString = [&](const std::string& text) {
        add(text.size());
        key.append(text);
    };
    addString(layer.text);
    addString(layer.fontName);
    add(layer.fontSize);
    add(layer.size.width);
    add(layer.size.height);
    add(layer.textAlignment);
    add(layer.textVerticalAlignment);
    // The presence flag keeps an absent type-on count apart from a count of 0.
    add(layer.textTypeOnVisible.has_value());
    add(layer.textTypeOnVisible.value_or(0));
    add(layer.textCursorVisible);
    // The resulting colour is keyed, not the fill and harmonize flag, so inputs that give the same
    // colour share one entry.
    const ColorRGBA color = effectiveTextColor(layer);
    add(color.r);
    add(color.g);
    add(color.b);
    add(color.a);
    return key;
}

class PlacedTextCache {
public:
    std::shared_ptr<const PlacedText> get(const Layer& layer)
    {
        std::string key = placementKey(layer);
        if (std::optional<std::shared_ptr<const PlacedText>> kept = m_entries.find(key))
            return *kept;
        // The shared pointer lets a caller keep using a placement after the cache evicts it.
        auto placed = std::make_shared<const PlacedText>(placeText(layer));
        m_entries.insert(key, placed);
        return placed;
    }

private:
    static constexpr std::int64_t kMaxEntries = 256;
    LruCache<std::string, std::shared_ptr<const PlacedText>> m_entries{kMaxEntries}; // least recently drawn out
};

} // namespace

std::shared_ptr<const PlacedText> placedText(const Layer& layer)
{
    // Each thread has its own cache, so no lock is taken and placements never cross threads.
    thread_local PlacedTextCache cache;
    return cache.get(layer);
}

QRectF textBodyBounds(const Layer& layer)
{
    const double w = std::max(finiteOrZero(layer.size.width), 0.0);
    const double h = std::max(finiteOrZero(layer.size.height), 0.0);
    QRectF bounds(0, 0, w, h);
    // This builds a fresh placement rather than using the cache. The box is joined with every line
    // rectangle at the origin, since text may overflow the box.
    const PlacedText placed = placeText(layer);
    for (int i = 0; i < placed.layout->lineCount(); ++i)
        bounds = bounds.united(placed.layout->lineRect(i).translated(placed.origin));
    // The margin is a quarter of the clamped font size: size 40 gives 10, and a NaN size counts as
    // 0, is clamped to 0.1 and gives 0.025.
    double margin =
        std::clamp(finiteOrZero(layer.fontSize), FontResolver::kMinFontSize, FontResolver::kMaxFontSize) / 4;
    if (textHasBackground(layer)) {
        double stroke = std::max(finiteOrZero(layer.strokeWidth), 0.0);
        if (layer.perSideStroke)
            stroke = std::max({finiteOrZero(layer.strokeWidthTop), finiteOrZero(layer.strokeWidthRight),
                               finiteOrZero(layer.strokeWidthBottom), finiteOrZero(layer.strokeWidthLeft), 0.0});
        // A wider stroke replaces the margin, because an outside stroke reaches out by its width.
        margin = std::max(margin, stroke);
    }
    return bounds.adjusted(-margin, -margin, margin, margin);
}

} // namespace text

void paintTextContent(QPainter& painter, const Layer& layer, const BodyContext& /*context*/)
{
    const std::shared_ptr<const text::PlacedText> placed = text::placedText(layer);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // The pen gives the default colour; the layout's format ranges carry the per-range typed,
    // caret and hidden colours.
    painter.setPen(toQColor(effectiveTextColor(layer)));
    placed->layout->draw(painter, placed->origin);
    painter.restore();
}

bool textHasBackground(const Layer& layer)
{
    const bool fillVisible = layer.fill.a > 0;
    // With per-side stroke on, the stroke counts as visible whatever its side widths.
    const bool strokeVisible = layer.stroke.a > 0 && (layer.perSideStroke || layer.strokeWidth > 0);
    return fillVisible || strokeVisible;
}

bool textShadowOnBox(const Layer& layer)
{
    return layer.fill.a > 0;
}

void paintTextBackground(QPainter& painter, const Layer& layer)
{
    if (!textHasBackground(layer))
        return;
    // The box is a rectangle's body: fill, then the uniform (inside or outside) or four-width
    // stroke, with continuous corners.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintRectangleBody(painter, layer);
    painter.restore();
}

void paintTextBody(QPainter& painter, const Layer& layer, const BodyContext& context)
{
    // The background goes first so the text lies over it.
    paintTextBackground(painter, layer);
    paintTextContent(painter, layer, context);
}

} // namespace knt
